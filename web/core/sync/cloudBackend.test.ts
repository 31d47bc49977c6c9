import { describe, expect, it, vi } from "vitest";
import { cloudBackend } from "./cloudBackend";

/** A backend client whose stored session is `session`; every table call answers `answer`. */
function client(session: object | null, answer: object) {
  const read = { eq: () => read, order: () => read, range: async () => answer };
  const query = { upsert: vi.fn(async () => answer), select: vi.fn(() => read) };
  const from = vi.fn(() => query);
  return { client: { auth: { getSession: async () => ({ data: { session }, error: null }) }, from } as never, from };
}

describe("the sync's cloud calls", () => {
  it("send nothing without a session, as a call that got no answer", async () => {
    const { client: offline, from } = client(null, { data: [], error: null, status: 200 });
    const backend = cloudBackend(offline);
    expect(await backend.upsert("customers", [{ id: "c1" }])).toMatchObject({ status: 0, error: { message: expect.any(String) } });
    expect(await backend.select("customers", "u1", { offset: 0, limit: 1000 })).toMatchObject({ data: null, status: 0, error: { message: expect.any(String) } });
    expect(from).not.toHaveBeenCalled();
  });

  it("pass the cloud's answer and its status on with a session", async () => {
    const refused = { data: null, error: { message: "boom" }, status: 500 };
    const { client: signedIn, from } = client({ access_token: "t" }, refused);
    const backend = cloudBackend(signedIn);
    expect(await backend.upsert("sessions", [{ id: "s1" }])).toEqual({ error: refused.error, status: 500 });
    expect(await backend.select("sessions", "u1", { offset: 0, limit: 1000 })).toEqual(refused);
    expect(from).toHaveBeenCalledWith("sessions");
  });
});
