-- wrk script: reads (BENCH_MODE=read) or upserts of fresh customer rows (BENCH_MODE=upsert),
-- signed in as BENCH_OWNER with BENCH_TOKEN.
local mode = os.getenv("BENCH_MODE")
local owner = os.getenv("BENCH_OWNER")
local table_name = os.getenv("BENCH_TABLE") or "customers"
local counter = 0

function setup(thread)
  thread:set("thread_id", math.random(0, 0xffff))
end

function init(args)
  wrk.headers["apikey"] = os.getenv("BENCH_KEY")
  wrk.headers["Authorization"] = "Bearer " .. os.getenv("BENCH_TOKEN")
  if mode == "upsert" then
    wrk.headers["Content-Type"] = "application/json"
    wrk.headers["Prefer"] = "resolution=merge-duplicates,return=minimal"
  end
end

function request()
  if mode == "read" then
    return wrk.format("GET", "/rest/v1/" .. table_name .. "?select=*&owner_user_id=eq." .. owner)
  end
  counter = counter + 1
  local id = string.format("%08x-%04x-4000-8000-%012x", math.random(0, 0x7fffffff), thread_id or 0, counter)
  local body = string.format(
    '{"id":"%s","owner_user_id":"%s","name":"Customer %d","hourly_rate":85.5,"currency":"EUR",' ..
    '"is_active":true,"is_pinned":false,"deleted_at":null,' ..
    '"created_at":"2025-03-01T09:30:00.000Z","updated_at":"2025-03-01T09:30:00.000Z"}', id, owner, counter)
  return wrk.format("POST", "/rest/v1/customers?on_conflict=id", nil, body)
end

function done(summary, latency, requests)
  io.write(string.format("RESULT requests=%d errors=%d seconds=%.3f p50=%.3f p99=%.3f\n",
    summary.requests, summary.errors.status + summary.errors.connect + summary.errors.read + summary.errors.write +
    summary.errors.timeout, summary.duration / 1e6, latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
