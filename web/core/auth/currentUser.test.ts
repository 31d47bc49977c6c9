import { AuthApiError, AuthRetryableFetchError, AuthSessionMissingError } from "@supabase/supabase-js";
import { expect, it } from "vitest";
import { currentAuthUser } from "./currentUser";

const user = { id: "u1", email: "ada@example.com" };
const auth = (answer: { user?: typeof user; error?: Error }, stored = user) => ({
  getUser: async () => ({ data: { user: answer.user ?? null }, error: answer.error ?? null }),
  getSession: async () => ({ data: { session: stored ? { user: stored } : null }, error: null }),
});

it.each([
  ["the cloud confirms the user", { user }, user],
  ["nobody is signed in", { error: new AuthSessionMissingError() }, null],
  ["the cloud refuses the stored session", { error: new AuthApiError("Session not found", 403, "session_not_found") }, null],
  ["the cloud cannot be reached: the stored session stands", { error: new AuthRetryableFetchError("Failed to fetch", 0) }, user],
])("when %s", async (_, answer, expected) => {
  expect(await currentAuthUser(auth(answer) as never)).toEqual(expected);
});

it("offline without a stored session is nobody", async () => {
  const offline = auth({ error: new AuthRetryableFetchError("Failed to fetch", 0) }, null as never);
  expect(await currentAuthUser(offline as never)).toBeNull();
});

it("keeps only the id and the address", async () => {
  const full = { ...user, email: undefined, aud: "authenticated", role: "authenticated" };
  expect(await currentAuthUser(auth({ user: full as never }) as never)).toEqual({ id: "u1", email: null });
});
