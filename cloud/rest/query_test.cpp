#include "cloud/rest/query.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud::rest {
namespace {

const Table& customers = *find_table("customers");
constexpr const char* user = "7b0e4c2a-52c4-4f5e-9d2a-1f1c0a3b9e11";

TEST(ReadQuery, AcceptsSelectAndEqualityFilters) {
  const auto query = parse_read_query(customers, {{"select", "*"}, {"owner_user_id", std::string("eq.") + user}}, 64);
  ASSERT_TRUE(query);
  EXPECT_TRUE(query->select.empty());
  ASSERT_EQ(query->filters.size(), 1u);
  EXPECT_EQ(query->filters[0].value, user);

  const auto narrowed = parse_read_query(customers, {{"select", "id, name"}, {"is_pinned", "eq.true"}, {"hourly_rate", "eq.85.5"}}, 64);
  ASSERT_TRUE(narrowed);
  EXPECT_EQ(narrowed->select.size(), 2u);
  EXPECT_EQ(narrowed->filters[0].value, true);
  EXPECT_EQ(narrowed->filters[1].value, 85.5);
}

TEST(ReadQuery, RefusesUnknownColumnsOperatorsAndValues) {
  const struct {
    Params params;
    std::string code;
  } cases[] = {
      {{{"select", "id,secret"}}, "42703"},
      {{{"nickname", "eq.x"}}, "42703"},
      {{{"owner_user_id", std::string("like.") + user}}, "PGRST100"},
      {{{"owner_user_id", user}}, "PGRST100"},
      {{{"owner_user_id", "eq.local"}}, "22P02"},
      {{{"is_active", "eq.yes"}}, "22P02"},
      {{{"select", ""}}, "PGRST100"},
  };
  for (const auto& [params, code] : cases) {
    const auto query = parse_read_query(customers, params, 64);
    ASSERT_FALSE(query) << params[0].first << "=" << params[0].second;
    EXPECT_EQ(query.error().code, code);
    EXPECT_EQ(query.error().status, 400);
  }
}

TEST(WriteQuery, AcceptsOnlyThePrimaryKeyAsConflictTarget) {
  EXPECT_TRUE(parse_write_query(customers, {{"on_conflict", "id"}, {"columns", "id,name"}, {"select", "*"}}));
  EXPECT_EQ(parse_write_query(customers, {{"on_conflict", "name"}}).error().code, "42P10");
  EXPECT_TRUE(parse_write_query(*find_table("active_timer_states"), {{"on_conflict", "owner_user_id"}}));
  EXPECT_FALSE(parse_write_query(customers, {{"owner_user_id", "eq.x"}}));
}

TEST(Preferences, ReadResolutionAndReturn) {
  const auto merge = parse_preferences("resolution=merge-duplicates, return=representation");
  EXPECT_EQ(merge.resolution, Resolution::merge_duplicates);
  EXPECT_TRUE(merge.return_representation);
  const auto plain = parse_preferences("return=minimal");
  EXPECT_EQ(plain.resolution, Resolution::none);
  EXPECT_FALSE(plain.return_representation);
}

TEST(ColumnValue, KeepsJsonTypesAndConvertsLikeTheDatabase) {
  const Table& sessions = *find_table("sessions");
  EXPECT_EQ(column_value(sessions, *sessions.column("hourly_rate_snapshot"), "85.50").value(), 85.5);
  EXPECT_EQ(column_value(sessions, *sessions.column("id"), "7B0E4C2A-52C4-4F5E-9D2A-1F1C0A3B9E11").value(),
            "7b0e4c2a-52c4-4f5e-9d2a-1f1c0a3b9e11");
  EXPECT_TRUE(column_value(sessions, *sessions.column("started_at"), "2025-03-01T10:00:00+02:00"));
  EXPECT_TRUE(column_value(sessions, *sessions.column("ended_at"), nullptr));
  EXPECT_FALSE(column_value(sessions, *sessions.column("started_at"), "yesterday"));
  EXPECT_FALSE(column_value(sessions, *sessions.column("description"), 5));
  EXPECT_EQ(column_value(sessions, *sessions.column("customer_id"), nullptr).error().code, "23502");
  const Table& timers = *find_table("active_timer_states");
  const nlohmann::json state = {{"kind", "running"}, {"elapsedMs", 5}};
  EXPECT_EQ(column_value(timers, *timers.column("state"), state).value(), state);
}

}  // namespace
}  // namespace zentimo::cloud::rest
