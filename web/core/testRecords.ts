import type { Customer, RunningTimerState, Session } from "./records";

/** Valid records for tests; override what the test is about. */
export function testCustomer(fields: Partial<Customer> = {}): Customer {
  return {
    id: "c1",
    ownerUserId: "u1",
    name: "Acme",
    hourlyRate: 80,
    currency: "EUR",
    isActive: true,
    isPinned: false,
    deletedAt: null,
    createdAt: "2025-03-01T08:00:00.000Z",
    updatedAt: "2025-03-01T08:00:00.000Z",
    ...fields,
  };
}

export function testSession(fields: Partial<Session> = {}): Session {
  return {
    id: "s1",
    ownerUserId: "u1",
    customerId: "c1",
    startedAt: "2025-03-01T09:00:00.000Z",
    endedAt: "2025-03-01T10:00:00.000Z",
    description: "",
    source: "manual",
    hourlyRateSnapshot: 80,
    currencySnapshot: "EUR",
    clientCreatedId: "s1",
    createdAt: "2025-03-01T10:00:00.000Z",
    updatedAt: "2025-03-01T10:00:00.000Z",
    deletedAt: null,
    ...fields,
  };
}

/** A timer running for customer c1 since 09:00; override what the test is about. */
export function testRunningTimer(fields: Partial<RunningTimerState> = {}): RunningTimerState {
  return {
    kind: "running",
    customerId: "c1",
    startedAt: "2025-03-01T09:00:00.000Z",
    description: "",
    hourlyRateSnapshot: 80,
    currencySnapshot: "EUR",
    clientCreatedId: "t1",
    ...fields,
  };
}
