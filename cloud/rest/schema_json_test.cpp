/*
 * Checks that schema_json lists the tables in declaration order, and that it renders one whole
 * table and one nullable column exactly.
 */
#include "cloud/rest/schema_json.hpp"

#include <gtest/gtest.h>

#include "cloud/rest/tables.hpp"

namespace zentimo::cloud::rest {
namespace {

using nlohmann::json;

TEST(SchemaJson, ListsEveryTableWithItsKeyAndColumnsInOrder) {
  const auto schema = schema_json();
  ASSERT_EQ(schema.size(), all_tables().size());
  std::vector<std::string> names;
  for (const auto& table : schema) names.push_back(table["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"customers", "sessions", "active_timer_states"}));

  // The timer table is compared whole, so its key, its column order, its type names and its one
  // nullable column must all match.
  EXPECT_EQ(schema[2], json::parse(R"({"name": "active_timer_states", "primary_key": "owner_user_id", "columns": [
      {"name": "owner_user_id", "type": "uuid", "nullable": false},
      {"name": "state", "type": "jsonb", "nullable": false},
      {"name": "updated_at", "type": "timestamp with time zone", "nullable": false},
      {"name": "away", "type": "jsonb", "nullable": true}]})"));
  // Index 4 is the fifth sessions column, the first nullable one in that table.
  EXPECT_EQ(schema[1]["columns"][4], json::parse(R"({"name": "ended_at", "type": "timestamp with time zone", "nullable": true})"));
}

}  // namespace
}  // namespace zentimo::cloud::rest
