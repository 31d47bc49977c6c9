-- The time-tracking tables. Every row belongs to one user (owner_user_id) and only that user
-- reads or writes it; rows are never deleted (deletions travel as rows with deleted_at set).

create table public.customers (
  id uuid primary key,
  owner_user_id uuid not null,
  name text not null,
  hourly_rate numeric not null default 0,
  currency text not null,
  is_active boolean not null default true,
  is_pinned boolean not null default false,
  deleted_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index customers_owner_user_id on public.customers (owner_user_id);

create table public.sessions (
  id uuid primary key,
  owner_user_id uuid not null,
  customer_id uuid not null,
  started_at timestamptz not null,
  ended_at timestamptz,
  description text not null default '',
  source text not null,
  hourly_rate_snapshot numeric not null default 0,
  currency_snapshot text not null,
  client_created_id text not null,
  deleted_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index sessions_owner_user_id on public.sessions (owner_user_id);

-- One timer per user; state is the page's timer record as JSON.
create table public.active_timer_states (
  owner_user_id uuid primary key,
  state jsonb not null,
  updated_at timestamptz not null default now()
);

-- Row rules: select, insert and update of one's own rows; no delete for anyone.
alter table public.customers enable row level security;
alter table public.sessions enable row level security;
alter table public.active_timer_states enable row level security;

create policy "owners read their customers" on public.customers
  for select to authenticated using (owner_user_id = auth.uid());
create policy "owners add their customers" on public.customers
  for insert to authenticated with check (owner_user_id = auth.uid());
create policy "owners change their customers" on public.customers
  for update to authenticated using (owner_user_id = auth.uid()) with check (owner_user_id = auth.uid());

create policy "owners read their sessions" on public.sessions
  for select to authenticated using (owner_user_id = auth.uid());
create policy "owners add their sessions" on public.sessions
  for insert to authenticated with check (owner_user_id = auth.uid());
create policy "owners change their sessions" on public.sessions
  for update to authenticated using (owner_user_id = auth.uid()) with check (owner_user_id = auth.uid());

create policy "owners read their timer" on public.active_timer_states
  for select to authenticated using (owner_user_id = auth.uid());
create policy "owners add their timer" on public.active_timer_states
  for insert to authenticated with check (owner_user_id = auth.uid());
create policy "owners change their timer" on public.active_timer_states
  for update to authenticated using (owner_user_id = auth.uid()) with check (owner_user_id = auth.uid());

revoke all on public.customers, public.sessions, public.active_timer_states from anon, authenticated;
grant select, insert, update on public.customers, public.sessions, public.active_timer_states to authenticated;

-- Change notices for the realtime feed. A hosted project has the publication already.
do $$
begin
  if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
end
$$;
alter publication supabase_realtime add table public.customers, public.sessions, public.active_timer_states;
