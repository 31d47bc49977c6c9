/*
 * Checks the query parsers against the customers, sessions and active_timer_states tables.
 * parse_read_query turns select, eq filters, limit, offset and order into a ReadQuery, or into a
 * 400 ApiError carrying a PostgreSQL or PostgREST code. parse_write_query accepts only the primary
 * key as the on_conflict target and takes quoted names in `columns`. parse_preferences reads the
 * Prefer header, and column_value converts JSON values by column type. The timestamp table pins
 * which calendar and offset limits give 22008, 22009 or 22007.
 */
#include "cloud/rest/query.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud::rest {
namespace {

// Shared by the read and write tests below; the eq values given for its columns are typed by the
// column they filter.
const Table& customers = *find_table("customers");
// An owner_user_id filter value; it is passed as text and must come back unchanged in the parsed
// filter.
constexpr const char* user = "7b0e4c2a-52c4-4f5e-9d2a-1f1c0a3b9e11";

TEST(ReadQuery, AcceptsSelectAndEqualityFilters) {
  // The json_depth of 64 caps how deeply a JSON filter value may nest; `*` yields an empty
  // Selection, which means every column.
  const auto query = parse_read_query(customers, {{"select", "*"}, {"owner_user_id", std::string("eq.") + user}}, 64);
  ASSERT_TRUE(query);
  EXPECT_TRUE(query->select.empty());
  ASSERT_EQ(query->filters.size(), 1u);
  EXPECT_EQ(query->filters[0].value, user);

  // Text after `eq.` is converted by the column's type, so `true` becomes a JSON boolean and
  // `85.5` a number; spaces inside the select list are accepted.
  const auto narrowed = parse_read_query(customers, {{"select", "id, name"}, {"is_pinned", "eq.true"}, {"hourly_rate", "eq.85.5"}}, 64);
  ASSERT_TRUE(narrowed);
  EXPECT_EQ(narrowed->select.size(), 2u);
  EXPECT_EQ(narrowed->filters[0].value, true);
  EXPECT_EQ(narrowed->filters[1].value, 85.5);
}

// Every case gives status 400, and the code tells the kind: 42703 for an unknown column; PGRST100
// for bad syntax (unknown or missing operator, empty select, non-numeric or negative limit, an
// offset past the integer range, ordering by a non-key column or an unknown direction); 22P02 for
// a value that does not fit the column's type.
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
      {{{"limit", "-1"}}, "PGRST100"},
      {{{"limit", "ten"}}, "PGRST100"},
      {{{"offset", "99999999999999999999999"}}, "PGRST100"},
      {{{"order", "name.asc"}}, "PGRST100"},
      {{{"order", "id.sideways"}}, "PGRST100"},
  };
  for (const auto& [params, code] : cases) {
    const auto query = parse_read_query(customers, params, 64);
    // Streams the first parameter so that a failing case names itself.
    ASSERT_FALSE(query) << params[0].first << "=" << params[0].second;
    EXPECT_EQ(query.error().code, code);
    EXPECT_EQ(query.error().status, 400);
  }
}

// Ordering is accepted only on the primary key id. `id` alone and `id.asc` both mean ascending, a
// nullslast suffix is tolerated, and with no limit parameter the limit stays unset rather than
// zero.
TEST(ReadQuery, PagesByThePrimaryKey) {
  const auto page = parse_read_query(customers, {{"order", "id.desc.nullslast"}, {"limit", "1000"}, {"offset", "2000"}}, 64);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->order, Order::key_descending);
  EXPECT_EQ(page->limit, 1000u);
  EXPECT_EQ(page->offset, 2000u);
  EXPECT_EQ(parse_read_query(customers, {{"order", "id"}}, 64)->order, Order::key_ascending);
  EXPECT_EQ(parse_read_query(customers, {{"order", "id.asc"}}, 64)->order, Order::key_ascending);
  EXPECT_EQ(parse_read_query(customers, {}, 64)->limit, std::nullopt);
  // count_exact is set only by count=exact; other Prefer values leave it false.
  EXPECT_TRUE(parse_preferences("count=exact").count_exact);
  EXPECT_FALSE(parse_preferences("return=minimal").count_exact);
}

// on_conflict may name only the table's primary key: `name` on customers gives 42P10, while
// owner_user_id is accepted on active_timer_states, whose key it is. A filter parameter on a write
// is refused.
TEST(WriteQuery, AcceptsOnlyThePrimaryKeyAsConflictTarget) {
  EXPECT_TRUE(parse_write_query(customers, {{"on_conflict", "id"}, {"columns", "id,name"}, {"select", "*"}}));
  // The client library quotes the names in `columns`.
  const auto quoted = parse_write_query(customers, {{"on_conflict", "\"id\""}, {"columns", "\"id\",\"name\""}});
  ASSERT_TRUE(quoted);
  ASSERT_EQ(quoted->columns.size(), 2u);
  EXPECT_EQ(quoted->columns[1]->name, "name");
  // Quoting does not get past the column check: an unknown quoted name still gives 42703.
  EXPECT_EQ(parse_write_query(customers, {{"columns", "\"id\",\"colour\""}}).error().code, "42703");
  EXPECT_EQ(parse_write_query(customers, {{"on_conflict", "name"}}).error().code, "42P10");
  EXPECT_TRUE(parse_write_query(*find_table("active_timer_states"), {{"on_conflict", "owner_user_id"}}));
  EXPECT_FALSE(parse_write_query(customers, {{"owner_user_id", "eq.x"}}));
}

// Prefer entries are comma-separated with optional spaces, and resolution and return are read
// independently; when absent they stay none and false.
TEST(Preferences, ReadResolutionAndReturn) {
  const auto merge = parse_preferences("resolution=merge-duplicates, return=representation");
  EXPECT_EQ(merge.resolution, Resolution::merge_duplicates);
  EXPECT_TRUE(merge.return_representation);
  const auto plain = parse_preferences("return=minimal");
  EXPECT_EQ(plain.resolution, Resolution::none);
  EXPECT_FALSE(plain.return_representation);
}

// column_value converts as the database would. Numeric text becomes a number (85.50 to 85.5),
// UUIDs are lowercased and offset timestamps pass. A null is accepted for ended_at but refused
// with 23502 for customer_id, a number given for a timestamp fails with 22007, and JSON objects
// are kept as sent.
TEST(ColumnValue, KeepsJsonTypesAndConvertsLikeTheDatabase) {
  const Table& sessions = *find_table("sessions");
  EXPECT_EQ(column_value(sessions, *sessions.column("hourly_rate_snapshot"), "85.50").value(), 85.5);
  EXPECT_EQ(column_value(sessions, *sessions.column("id"), "7B0E4C2A-52C4-4F5E-9D2A-1F1C0A3B9E11").value(),
            "7b0e4c2a-52c4-4f5e-9d2a-1f1c0a3b9e11");
  EXPECT_TRUE(column_value(sessions, *sessions.column("started_at"), "2025-03-01T10:00:00+02:00"));
  EXPECT_TRUE(column_value(sessions, *sessions.column("ended_at"), nullptr));
  EXPECT_FALSE(column_value(sessions, *sessions.column("started_at"), "yesterday"));
  EXPECT_EQ(column_value(sessions, *sessions.column("started_at"), 5).error().code, "22007");
  EXPECT_FALSE(column_value(sessions, *sessions.column("description"), 5));
  EXPECT_EQ(column_value(sessions, *sessions.column("customer_id"), nullptr).error().code, "23502");
  const Table& timers = *find_table("active_timer_states");
  const nlohmann::json state = {{"kind", "running"}, {"elapsedMs", 5}};
  EXPECT_EQ(column_value(timers, *timers.column("state"), state).value(), state);
}

// Accepted: T or a space as separator, six fraction digits, exactly 24:00:00, a :60 leap second
// and a time with no offset. An impossible date or time gives 22008: 2025 is not a leap year, and
// neither is 2100, a century not divisible by 400. An offset out of range gives 22009, and
// malformed text, including a bare date, gives 22007.
TEST(ColumnValue, TimestampsFollowTheDatabasesCalendar) {
  const Table& sessions = *find_table("sessions");
  const Column& started_at = *sessions.column("started_at");
  const struct {
    const char* text;
    const char* code;  // empty: accepted
  } cases[] = {
      {"2025-03-01T09:30:00.000Z", ""},
      {"2024-02-29 23:59:59.999999+14:00", ""},
      {"2025-03-01T24:00:00Z", ""},  // the next midnight
      {"2016-12-31T23:59:60Z", ""},  // a leap second
      {"2025-03-01T09:30", ""},
      {"2025-02-29T09:30:00Z", "22008"},
      {"2100-02-29T09:30:00Z", "22008"},
      {"2025-04-31T09:30:00Z", "22008"},
      {"2025-13-01T09:30:00Z", "22008"},
      {"2025-00-10T09:30:00Z", "22008"},
      {"2025-03-00T09:30:00Z", "22008"},
      {"0000-03-01T09:30:00Z", "22008"},
      {"2025-03-01T25:00:00Z", "22008"},
      {"2025-03-01T24:00:01Z", "22008"},
      {"2025-03-01T09:60:00Z", "22008"},
      {"2025-03-01T09:30:61Z", "22008"},
      {"2025-03-01T09:30:00+16:00", "22009"},
      {"2025-03-01T09:30:00+02:60", "22009"},
      {"2025-03-01", "22007"},
      {"2025-03-01T09:30:00.Z", "22007"},
      {"2025-03-01T09:30:00+2", "22007"},
      {"yesterday", "22007"},
  };
  for (const auto& [text, code] : cases) {
    const auto value = column_value(sessions, started_at, text);
    // An empty code marks a case that must succeed; the error message is printed only when it does
    // not.
    if (*code == '\0') {
      EXPECT_TRUE(value) << text << ": " << value.error().message;
    } else {
      ASSERT_FALSE(value) << text;
      EXPECT_EQ(value.error().code, code) << text;
      EXPECT_EQ(value.error().status, 400);
    }
  }
}

}  // namespace
}  // namespace zentimo::cloud::rest
