-- A timer stopped because the user was away waits for the user's choice: keep or discard the away
-- time. The pending decision sits beside the timer state, not inside it, so pages that know
-- nothing of it still read the state. It holds only while its "stateUpdatedAt" names the row's
-- updated_at: a state written without it (by such a page) retires it.
alter table public.active_timer_states add column away jsonb;
