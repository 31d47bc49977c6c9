/*
 * Builds the schema listing by walking all_tables() in declared order, giving each column its
 * name, its PostgreSQL type name from type_name and its nullable flag.
 */
#include "cloud/rest/schema_json.hpp"

#include "cloud/rest/tables.hpp"

namespace zentimo::cloud::rest {

nlohmann::json schema_json() {
  auto tables = nlohmann::json::array();
  for (const auto& table : all_tables()) {
    auto columns = nlohmann::json::array();
    for (const auto& column : table.columns)
      columns.push_back({{"name", column.name}, {"type", type_name(column.type)}, {"nullable", column.nullable}});
    tables.push_back({{"name", table.name}, {"primary_key", table.primary_key}, {"columns", std::move(columns)}});
  }
  return tables;
}

}  // namespace zentimo::cloud::rest
