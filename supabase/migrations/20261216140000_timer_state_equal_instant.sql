-- The timer row takes only a strictly newer change, as zentimo-cloud does: on equal instants the
-- stored state stays (a change another device already pulled is never swapped for one stamped the
-- same millisecond), and a write that leaves updated_at out keeps the stored instant, so it is not
-- newer either. A write that is not newer is skipped instead of rewriting the row with its stored
-- values: the row is not written again, so no change notice wakes every device's sync for
-- nothing. The upsert still succeeds, so the writing device's queue moves on.
create or replace function public.keep_newer_active_timer_state() returns trigger
language plpgsql set search_path = '' as $$
begin
  if new.updated_at <= old.updated_at then
    return null;
  end if;
  return new;
end
$$;
