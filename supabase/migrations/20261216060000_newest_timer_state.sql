-- Devices push changes of a user's one timer row in any order: a device that was offline pushes
-- its change late, after another device's newer one. An update carrying an older change than the
-- stored row (compared as instants) keeps the stored row, and still succeeds, so the late device's
-- queue moves on; that device then pulls the newer row. On equal instants the update applies.
create function public.keep_newer_active_timer_state() returns trigger
language plpgsql set search_path = '' as $$
begin
  if new.updated_at < old.updated_at then
    return old;
  end if;
  return new;
end
$$;

create trigger keep_newer_active_timer_state
  before update on public.active_timer_states
  for each row execute function public.keep_newer_active_timer_state();
