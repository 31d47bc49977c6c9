-- The row rules seen by two signed-in users, Ada and Eve, and by an anonymous caller.
-- Each check says PASS or raises FAIL.
\set ada '11111111-1111-4111-8111-111111111111'
\set eve '22222222-2222-4222-8222-222222222222'

create function pg_temp.expect(ok boolean, name text) returns void language plpgsql as $$
begin
  if ok then raise notice 'PASS: %', name; else raise exception 'FAIL: %', name; end if;
end $$;

-- Runs a statement that the rules must refuse.
create function pg_temp.expect_refused(statement text, name text) returns void language plpgsql as $$
begin
  execute statement;
  raise exception 'FAIL: % (allowed)', name;
exception when insufficient_privilege then
  raise notice 'PASS: %', name;
end $$;

create function pg_temp.act_as(user_id text) returns void language sql as $$
  select set_config('request.jwt.claims', json_build_object('sub', user_id, 'role', 'authenticated')::text, false)
$$;

-- Rows of both users, written by the owner of the tables.
insert into public.customers (id, owner_user_id, name, hourly_rate, currency)
values ('a0000000-0000-4000-8000-000000000001', :'ada', 'Ada Ltd', 85.5, 'EUR'),
       ('e0000000-0000-4000-8000-000000000001', :'eve', 'Eve Inc', 90, 'USD');
insert into public.sessions (id, owner_user_id, customer_id, started_at, ended_at, source, currency_snapshot, client_created_id)
values ('a0000000-0000-4000-8000-000000000002', :'ada', 'a0000000-0000-4000-8000-000000000001',
        '2025-03-01T09:30:00Z', '2025-03-01T10:30:00Z', 'timer', 'EUR', 'a0000000-0000-4000-8000-000000000002'),
       ('e0000000-0000-4000-8000-000000000002', :'eve', 'e0000000-0000-4000-8000-000000000001',
        '2025-03-01T09:30:00Z', null, 'manual', 'USD', 'e0000000-0000-4000-8000-000000000002');
insert into public.active_timer_states (owner_user_id, state)
values (:'ada', '{"kind":"idle"}'), (:'eve', '{"kind":"idle"}');

set role authenticated;
select pg_temp.act_as(:'ada');

select pg_temp.expect((select count(*) = 1 and bool_and(owner_user_id = :'ada') from public.customers),
                      'Ada reads only her customers');
select pg_temp.expect((select count(*) = 1 and bool_and(owner_user_id = :'ada') from public.sessions),
                      'Ada reads only her sessions');
select pg_temp.expect((select count(*) = 1 and bool_and(owner_user_id = :'ada') from public.active_timer_states),
                      'Ada reads only her timer');
select pg_temp.expect((select count(*) = 0 from public.customers where owner_user_id = :'eve'),
                      'filtering on Eve finds nothing');

insert into public.customers (id, owner_user_id, name, currency)
values ('a0000000-0000-4000-8000-000000000003', :'ada', 'Ada GmbH', 'EUR')
on conflict (id) do update set name = excluded.name;
insert into public.customers (id, owner_user_id, name, currency, is_pinned)
values ('a0000000-0000-4000-8000-000000000003', :'ada', 'Ada GmbH', 'EUR', true)
on conflict (id) do update set is_pinned = excluded.is_pinned;
select pg_temp.expect((select is_pinned from public.customers where id = 'a0000000-0000-4000-8000-000000000003'),
                      'Ada inserts and updates her own rows');
insert into public.active_timer_states (owner_user_id, state, updated_at) values (:'ada', '{"kind":"running"}', '2099-01-01T00:00:00Z')
on conflict (owner_user_id) do update set state = excluded.state, updated_at = excluded.updated_at;
select pg_temp.expect((select state ->> 'kind' = 'running' from public.active_timer_states),
                      'Ada updates her timer');
insert into public.active_timer_states (owner_user_id, state, away, updated_at)
values (:'ada', '{"kind":"idle"}', '{"signal":"sleep"}', '2099-01-02T00:00:00Z')
on conflict (owner_user_id) do update set state = excluded.state, away = excluded.away, updated_at = excluded.updated_at;
select pg_temp.expect((select away ->> 'signal' = 'sleep' from public.active_timer_states),
                      'Ada keeps an away decision beside her timer');

-- The timer row keeps the newest change (its row above was made now, hence the far dates); each
-- write is the pages' upsert of all three columns.
create function pg_temp.push_timer(owner uuid, kind text, updated_at timestamptz) returns void language sql as $$
  insert into public.active_timer_states (owner_user_id, state, updated_at) values (owner, json_build_object('kind', kind), updated_at)
  on conflict (owner_user_id) do update set state = excluded.state, updated_at = excluded.updated_at
$$;
select pg_temp.push_timer(:'ada', 'paused', '2099-03-01T10:00:00.000Z');
select pg_temp.expect((select state ->> 'kind' = 'paused' and updated_at = '2099-03-01T10:00:00Z'
                       from public.active_timer_states), 'a newer change of the timer replaces the row');
-- A write that is not newer leaves the row as it was, not even written again (its version stays),
-- so it sends no change notice.
select xmin::text as timer_version from public.active_timer_states \gset
select pg_temp.push_timer(:'ada', 'idle', '2099-03-01T10:30:00.5+01:00');
select pg_temp.expect((select state ->> 'kind' = 'paused' and updated_at = '2099-03-01T10:00:00Z'
                              and xmin::text = :'timer_version'
                       from public.active_timer_states), 'an older change is accepted without rolling the row back');
select pg_temp.push_timer(:'ada', 'running', '2099-03-01T11:00:00+01:00');
select pg_temp.expect((select state ->> 'kind' = 'paused' and xmin::text = :'timer_version'
                       from public.active_timer_states), 'a change at the same instant, written otherwise, keeps the stored row');
insert into public.active_timer_states (owner_user_id, state) values (:'ada', '{"kind":"idle"}')
on conflict (owner_user_id) do update set state = excluded.state;
select pg_temp.expect((select state ->> 'kind' = 'paused' and xmin::text = :'timer_version'
                       from public.active_timer_states), 'a change without its instant keeps the stored row');
select pg_temp.push_timer(:'ada', 'running', '2099-03-01T10:00:00.001Z');
select pg_temp.expect((select state ->> 'kind' = 'running' from public.active_timer_states),
                      'a change one millisecond newer replaces the row');

select pg_temp.expect_refused(format($$insert into public.customers (id, owner_user_id, name, currency)
  values ('a0000000-0000-4000-8000-000000000009', %L, 'Planted', 'EUR')$$, :'eve'),
  'Ada cannot insert a row owned by Eve');
select pg_temp.expect_refused(format($$insert into public.customers (id, owner_user_id, name, currency)
  values ('e0000000-0000-4000-8000-000000000001', %L, 'Taken', 'EUR')
  on conflict (id) do update set name = excluded.name, owner_user_id = excluded.owner_user_id$$, :'ada'),
  'Ada cannot take over Eve''s customer by its id');
select pg_temp.expect_refused(format($$insert into public.sessions (id, owner_user_id, customer_id, started_at, source,
  currency_snapshot, client_created_id) values ('e0000000-0000-4000-8000-000000000002', %L,
  'a0000000-0000-4000-8000-000000000001', now(), 'manual', 'EUR', 'x')
  on conflict (id) do update set description = 'mine'$$, :'ada'),
  'Ada cannot take over Eve''s session by its id');
select pg_temp.expect_refused(format($$insert into public.active_timer_states (owner_user_id, state)
  values (%L, '{"kind":"idle"}') on conflict (owner_user_id) do update set state = excluded.state$$, :'eve'),
  'Ada cannot write Eve''s timer');
select pg_temp.expect_refused(format($$update public.customers set owner_user_id = %L
  where id = 'a0000000-0000-4000-8000-000000000001'$$, :'eve'),
  'Ada cannot give her row to Eve');
select pg_temp.expect_refused($$delete from public.customers where id = 'a0000000-0000-4000-8000-000000000001'$$,
  'nobody deletes rows');

with changed as (update public.customers set name = 'Renamed' where owner_user_id = :'eve' returning 1)
select pg_temp.expect((select count(*) = 0 from changed), 'Ada''s updates never reach Eve''s rows');

select pg_temp.act_as(:'eve');
select pg_temp.expect((select count(*) = 1 and bool_and(name = 'Eve Inc') from public.customers),
                      'Eve sees her customer, unchanged, and none of Ada''s');
select pg_temp.expect((select state ->> 'kind' = 'idle' from public.active_timer_states),
                      'Eve''s timer is untouched');

reset role;
set role anon;
select pg_temp.expect_refused('select * from public.customers', 'anonymous callers read nothing');
reset role;

select pg_temp.expect((select count(*) = 3 from pg_publication_tables
                       where pubname = 'supabase_realtime' and schemaname = 'public'
                         and tablename in ('customers', 'sessions', 'active_timer_states')),
                      'the three tables feed the realtime publication');
select pg_temp.expect((select bool_and(relrowsecurity) from pg_class
                       where oid in ('public.customers'::regclass, 'public.sessions'::regclass,
                                     'public.active_timer_states'::regclass)),
                      'row-level security is on for the three tables');
