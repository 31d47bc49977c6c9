#include "cloud/rest/row_store.hpp"

#include "cloud/test_support.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud::rest {
namespace {

using nlohmann::json;

constexpr const char* ada = "11111111-1111-4111-8111-111111111111";
constexpr const char* eve = "22222222-2222-4222-8222-222222222222";
constexpr const char* customer_id = "33333333-3333-4333-8333-333333333333";

class RowStoreTest : public ::testing::Test {
 protected:
  std::expected<WriteResult, ApiError> upsert(const char* table, const char* user, json body) {
    return store.rows.write(*find_table(table), user, body, {}, Resolution::merge_duplicates);
  }
  json read(const char* table, const char* user) {
    return json::parse(store.rows.select(*find_table(table), std::string(user), {}).json);
  }
  static json customer(const char* owner, const char* name = "Acme") {
    return {{"id", customer_id}, {"owner_user_id", owner}, {"name", name},       {"hourly_rate", 85.5},
            {"currency", "EUR"}, {"is_active", true},     {"is_pinned", false}, {"deleted_at", nullptr},
            {"created_at", "2025-03-01T09:30:00.000Z"},   {"updated_at", "2025-03-01T09:30:00.000Z"}};
  }
  testing::Store store;
};

TEST_F(RowStoreTest, UsersSeeOnlyTheirOwnRows) {
  ASSERT_TRUE(upsert("customers", ada, customer(ada)));
  EXPECT_EQ(read("customers", ada).size(), 1u);
  EXPECT_EQ(read("customers", eve), json::array());
  EXPECT_EQ(store.rows.select(*find_table("customers"), std::nullopt, {}).json, "[]");
}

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

TEST_F(RowStoreTest, InsertsFillDefaultsAndKeepJsonValues) {
  const json state = {{"kind", "paused"}, {"customerId", customer_id}, {"elapsedMs", 1200}};
  ASSERT_TRUE(upsert("active_timer_states", ada, {{"owner_user_id", ada}, {"state", state}}));
  const json row = read("active_timer_states", ada).at(0);
  EXPECT_EQ(row["state"], state);
  EXPECT_TRUE(row["updated_at"].is_string());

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

TEST_F(RowStoreTest, FiltersAndSelectionNarrowTheRead) {
  ASSERT_TRUE(upsert("customers", ada, customer(ada)));
  const Table& customers = *find_table("customers");
  const auto query = parse_read_query(customers, {{"select", "id,name"}, {"name", "eq.Acme"}}, 64).value();
  EXPECT_EQ(json::parse(store.rows.select(customers, std::string(ada), query).json),
            json::parse(std::string(R"([{"id":")") + customer_id + R"(","name":"Acme"}])"));
  const auto other = parse_read_query(customers, {{"owner_user_id", std::string("eq.") + eve}}, 64).value();
  EXPECT_EQ(store.rows.select(customers, std::string(ada), other).count, 0u);
}

}  // namespace
}  // namespace zentimo::cloud::rest
