/*
 * Exercises RowStore through a testing::Store, whose rows member is the store under test, with two
 * users and one fixed customer id. Most writes go through upsert, which sends an empty WriteQuery
 * with merge_duplicates, and reads go through read, which selects everything the user owns and
 * parses the array. The tests cover the ownership rules, merging of sent columns, defaults and
 * type conversion, refusal without writing, and each conflict resolution. They also cover
 * filtering and projection, paging with Content-Range, and the newest-wins rule of
 * active_timer_states.
 */
#include "cloud/rest/row_store.hpp"

#include "cloud/test_support.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud::rest {
namespace {

using nlohmann::json;

// Two distinct users and one customer id, reused as the key in most customers tests.
constexpr const char* ada = "11111111-1111-4111-8111-111111111111";
constexpr const char* eve = "22222222-2222-4222-8222-222222222222";
constexpr const char* customer_id = "33333333-3333-4333-8333-333333333333";

class RowStoreTest : public ::testing::Test {
 protected:
  // An empty WriteQuery means the columns come from the body's own keys and the returned rows are
  // not narrowed.
  std::expected<WriteResult, ApiError> upsert(const char* table, const char* user, json body) {
    return store.rows.write(*find_table(table), user, body, {}, Resolution::merge_duplicates);
  }
  json read(const char* table, const char* user) {
    return json::parse(store.rows.select(*find_table(table), std::string(user), {}).json);
  }
  // A customers row owned by owner, with its flags, rate, currency and timestamps given
  // explicitly.
  static json customer(const char* owner, const char* name = "Acme") {
    return {{"id", customer_id}, {"owner_user_id", owner}, {"name", name},       {"hourly_rate", 85.5},
            {"currency", "EUR"}, {"is_active", true},     {"is_pinned", false}, {"deleted_at", nullptr},
            {"created_at", "2025-03-01T09:30:00.000Z"},   {"updated_at", "2025-03-01T09:30:00.000Z"}};
  }
  testing::Store store;
};

// An anonymous select yields the literal "[]" rather than an error.
TEST_F(RowStoreTest, UsersSeeOnlyTheirOwnRows) {
  ASSERT_TRUE(upsert("customers", ada, customer(ada)));
  EXPECT_EQ(read("customers", ada).size(), 1u);
  EXPECT_EQ(read("customers", eve), json::array());
  EXPECT_EQ(store.rows.select(*find_table("customers"), std::nullopt, {}).json, "[]");
}

// Three refusals, all 42501: inserting a row owned by another user, overwriting an existing key as
// another user, and changing the owner of one's own row. The stored name stays Acme afterwards.
TEST_F(RowStoreTest, WritesCannotGiveAwayOrTakeOverRows) {
  const auto foreign = upsert("customers", ada, customer(eve));
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().status, 403);
  EXPECT_EQ(foreign.error().code, "42501");
  EXPECT_EQ(foreign.error().message, "new row violates row-level security policy for table \"customers\"");

  ASSERT_TRUE(upsert("customers", ada, customer(ada)));
  const auto takeover = upsert("customers", eve, customer(eve, "Mine now"));
  ASSERT_FALSE(takeover);
  EXPECT_EQ(takeover.error().code, "42501");
  const auto give_away = upsert("customers", ada, {{"id", customer_id}, {"owner_user_id", eve}});
  ASSERT_FALSE(give_away);
  EXPECT_EQ(give_away.error().code, "42501");
  EXPECT_EQ(read("customers", ada)[0]["name"], "Acme");

  // One timer row per user, keyed by the owner: nobody writes another's.
  EXPECT_EQ(upsert("active_timer_states", ada, {{"owner_user_id", eve}, {"state", {{"kind", "idle"}}}}).error().code,
            "42501");
}

// A merge that sends only id, owner and is_pinned keeps the other stored columns, and the reported
// Change record equals the whole row as read back.
TEST_F(RowStoreTest, MergeUpdatesOnlyTheSentColumnsAndReportsTheChange) {
  const auto inserted = upsert("customers", ada, customer(ada));
  ASSERT_TRUE(inserted);
  EXPECT_EQ(inserted->changes.at(0).type, "INSERT");
  const auto updated = upsert("customers", ada, {{"id", customer_id}, {"owner_user_id", ada}, {"is_pinned", true}});
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->changes.at(0).type, "UPDATE");
  const json row = read("customers", ada).at(0);
  EXPECT_EQ(row["is_pinned"], true);
  EXPECT_EQ(row["name"], "Acme");
  EXPECT_EQ(row["hourly_rate"], 85.5);
  EXPECT_EQ(updated->changes.at(0).record, row);
}

// Columns left out get defaults: updated_at becomes a timestamp string, away null, is_active true
// and deleted_at null, while numeric text 85.50 is stored as 85.5. A sessions row lacking a
// required column fails with 23502.
TEST_F(RowStoreTest, InsertsFillDefaultsAndKeepJsonValues) {
  const json state = {{"kind", "paused"}, {"customerId", customer_id}, {"elapsedMs", 1200}};
  ASSERT_TRUE(upsert("active_timer_states", ada, {{"owner_user_id", ada}, {"state", state}}));
  const json row = read("active_timer_states", ada).at(0);
  EXPECT_EQ(row["state"], state);
  EXPECT_TRUE(row["updated_at"].is_string());
  EXPECT_EQ(row["away"], nullptr);

  ASSERT_TRUE(upsert("customers", ada, {{"id", customer_id}, {"owner_user_id", ada}, {"name", "Acme"},
                                        {"currency", "EUR"}, {"hourly_rate", "85.50"}}));
  const json customer_row = read("customers", ada).at(0);
  EXPECT_EQ(customer_row["hourly_rate"], 85.5);
  EXPECT_EQ(customer_row["is_active"], true);
  EXPECT_EQ(customer_row["deleted_at"], nullptr);

  const auto missing = upsert("sessions", ada, {{"id", customer_id}, {"owner_user_id", ada}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "23502");
}

TEST_F(RowStoreTest, KeepsTheAwayDecisionBesideTheTimerUntilAWriteSendsIt) {
  const json away = {{"stateUpdatedAt", "2025-03-01T10:42:00.000Z"}, {"signal", "sleep"}};
  ASSERT_TRUE(upsert("active_timer_states", ada,
                     {{"owner_user_id", ada}, {"state", {{"kind", "idle"}}}, {"updated_at", "2025-03-01T10:42:00.000Z"},
                      {"away", away}}));
  EXPECT_EQ(read("active_timer_states", ada).at(0)["away"], away);
  // A page that knows no away decisions sends the state alone: the decision stays but no longer
  // names the row's updated_at, which is what retires it.
  ASSERT_TRUE(upsert("active_timer_states", ada,
                     {{"owner_user_id", ada}, {"state", {{"kind", "idle"}}}, {"updated_at", "2025-03-01T10:50:00.000Z"}}));
  EXPECT_EQ(read("active_timer_states", ada).at(0)["away"], away);
  // Sending away as null is what clears it; leaving the key out never does.
  ASSERT_TRUE(upsert("active_timer_states", ada,
                     {{"owner_user_id", ada}, {"updated_at", "2025-03-01T11:00:00.000Z"}, {"away", nullptr}}));
  EXPECT_EQ(read("active_timer_states", ada).at(0)["away"], nullptr);
}

// Each refused body leaves the table empty: an unknown key (PGRST204), rows with differing key
// counts or a non-object body (PGRST102), and a wrongly typed value (22P02).
TEST_F(RowStoreTest, RefusesUnknownColumnsAndBadBodiesWithoutWriting) {
  json unknown = customer(ada);
  unknown["secret"] = 1;
  EXPECT_EQ(upsert("customers", ada, unknown).error().code, "PGRST204");
  EXPECT_EQ(upsert("customers", ada, json::array({customer(ada), {{"id", ada}}})).error().code, "PGRST102");
  EXPECT_EQ(upsert("customers", ada, "text").error().code, "PGRST102");
  json bad_type = customer(ada);
  bad_type["is_active"] = "yes";
  EXPECT_EQ(upsert("customers", ada, bad_type).error().code, "22P02");
  EXPECT_EQ(read("customers", ada), json::array());
}

// With none, a second insert of the same key fails with 409; with ignore_duplicates it succeeds
// without a change, and the stored name stays.
TEST_F(RowStoreTest, ConflictHandlingFollowsTheResolution) {
  const Table& customers = *find_table("customers");
  ASSERT_TRUE(store.rows.write(customers, ada, customer(ada), {}, Resolution::none));
  const auto duplicate = store.rows.write(customers, ada, customer(ada, "Again"), {}, Resolution::none);
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().status, 409);
  const auto ignored = store.rows.write(customers, ada, customer(ada, "Again"), {}, Resolution::ignore_duplicates);
  ASSERT_TRUE(ignored);
  EXPECT_TRUE(ignored->changes.empty());
  EXPECT_EQ(read("customers", ada)[0]["name"], "Acme");
}

// A name filter and a column list force the parsed path, and the output holds only id and name; a
// filter on another user's id yields zero rows.
TEST_F(RowStoreTest, FiltersAndSelectionNarrowTheRead) {
  ASSERT_TRUE(upsert("customers", ada, customer(ada)));
  const Table& customers = *find_table("customers");
  const auto query = parse_read_query(customers, {{"select", "id,name"}, {"name", "eq.Acme"}}, 64).value();
  EXPECT_EQ(json::parse(store.rows.select(customers, std::string(ada), query).json),
            json::parse(std::string(R"([{"id":")") + customer_id + R"(","name":"Acme"}])"));
  const auto other = parse_read_query(customers, {{"owner_user_id", std::string("eq.") + eve}}, 64).value();
  EXPECT_EQ(store.rows.select(customers, std::string(ada), other).count, 0u);
}

TEST_F(RowStoreTest, ReadsComeInPagesOrderedByTheKey) {
  // Written out of key order, so the written order and the key order differ.
  const char* ids[] = {"00000000-0000-4000-8000-000000000003", "00000000-0000-4000-8000-000000000001",
                       "00000000-0000-4000-8000-000000000005", "00000000-0000-4000-8000-000000000002",
                       "00000000-0000-4000-8000-000000000004"};
  for (const char* id : ids) {
    json row = customer(ada);
    row["id"] = id;
    ASSERT_TRUE(upsert("customers", ada, row));
  }
  // Eve's row has the smallest key, so it would lead every ascending page if rows were not kept
  // apart by owner.
  ASSERT_TRUE(upsert("customers", eve, {{"id", "00000000-0000-4000-8000-000000000000"}, {"owner_user_id", eve},
                                        {"name", "Eve's"}, {"currency", "EUR"}}));
  const Table& customers = *find_table("customers");
  // page returns the last digit of each id in order plus the Content-Range, so "31524" is the
  // written order and "12345" the key order.
  const auto page = [&](Params params, bool count) {
    auto query = parse_read_query(customers, params, 64).value();
    query.count_total = count;
    const Selected selected = store.rows.select(customers, std::string(ada), query);
    std::string last_digits;
    for (const auto& row : json::parse(selected.json)) last_digits += row["id"].get<std::string>().back();
    return std::pair(last_digits, content_range(selected));
  };
  const struct {
    Params params;
    bool count;
    std::string digits;
    std::string range;
  } cases[] = {
      {{}, false, "31524", "0-4/*"},
      {{}, true, "31524", "0-4/5"},
      {{{"order", "id.asc"}, {"limit", "2"}}, true, "12", "0-1/5"},
      {{{"order", "id.asc"}, {"limit", "2"}, {"offset", "2"}}, false, "34", "2-3/*"},
      {{{"order", "id.asc"}, {"limit", "2"}, {"offset", "4"}}, true, "5", "4-4/5"},
      {{{"order", "id.asc"}, {"offset", "5"}}, true, "", "*/5"},
      {{{"order", "id.desc"}, {"limit", "3"}}, false, "543", "0-2/*"},
      {{{"limit", "0"}}, true, "", "*/5"},
      {{{"order", "id.asc"}, {"name", "eq.Acme"}, {"limit", "1"}, {"offset", "1"}}, true, "2", "1-1/5"},
      {{{"name", "eq.Nobody"}}, true, "", "*/0"},
  };
  for (const auto& [params, count, digits, range] : cases) {
    const auto [got_digits, got_range] = page(params, count);
    EXPECT_EQ(got_digits, digits) << range;
    EXPECT_EQ(got_range, range) << digits;
  }
}

// Only active_timer_states keeps the newest row: a write whose updated_at is not strictly later
// leaves the stored row, records no change, and echoes the stored row with away defaulted to null.
TEST_F(RowStoreTest, TheTimerRowKeepsTheNewestState) {
  const auto timer = [](const char* kind, const char* updated_at) {
    return json{{"owner_user_id", ada}, {"state", {{"kind", kind}}}, {"updated_at", updated_at}};
  };
  // Stored as the hosted service writes it: "+00:00", trailing zeros of the fraction trimmed.
  ASSERT_TRUE(upsert("active_timer_states", ada, timer("running", "2025-03-01T09:30:00.5+00:00")));
  // Each of these is equal or earlier once parsed: the same instant in another notation or offset,
  // a microsecond earlier, a seventh fraction digit that does not raise it, or a plainly earlier
  // time.
  for (const char* not_newer : {"2025-03-01T09:30:00.500Z", "2025-03-01T09:30:00.499999Z", "2025-03-01T10:29:59+01:00",
                                "2025-03-01T09:30:00.5000004Z", "2025-03-01T09:30:00+00:00"}) {
    const auto written = upsert("active_timer_states", ada, timer("idle", not_newer));
    ASSERT_TRUE(written) << not_newer;
    EXPECT_TRUE(written->changes.empty()) << not_newer;
    json kept = timer("running", "2025-03-01T09:30:00.5+00:00");
    kept["away"] = nullptr;
    EXPECT_EQ(written->rows, json::array({kept})) << not_newer;
    EXPECT_EQ(read("active_timer_states", ada).at(0)["state"]["kind"], "running") << not_newer;
  }
  // A write that leaves `updated_at` out keeps the stored instant, so it is not newer either.
  EXPECT_TRUE(upsert("active_timer_states", ada, {{"owner_user_id", ada}, {"state", {{"kind", "idle"}}}})->changes.empty());

  // One microsecond later is enough to be stored, and the text is stored exactly as sent.
  const auto newer = upsert("active_timer_states", ada, timer("paused", "2025-03-01T09:30:00.500001Z"));
  ASSERT_TRUE(newer);
  ASSERT_EQ(newer->changes.size(), 1u);
  EXPECT_EQ(newer->changes[0].record["state"]["kind"], "paused");
  EXPECT_EQ(read("active_timer_states", ada).at(0)["updated_at"], "2025-03-01T09:30:00.500001Z");

  // Other tables take the last write, as before.
  json older = customer(ada);
  ASSERT_TRUE(upsert("customers", ada, older));
  older["name"] = "Renamed";
  older["updated_at"] = "2025-02-01T09:30:00.000Z";
  EXPECT_EQ(upsert("customers", ada, older)->changes.size(), 1u);
}

}  // namespace
}  // namespace zentimo::cloud::rest
