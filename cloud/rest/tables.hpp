#pragma once
// The allow-list of public tables and their columns, mirroring supabase/migrations. Table and
// column names reach SQL and JSON only from here.
#include "cloud/error.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <span>
#include <string_view>

namespace zentimo::cloud::rest {

enum class ColumnType { uuid, text, numeric, boolean, timestamptz, jsonb };

// What a column holds when an inserted row leaves it out.
enum class Default { none, null, zero, truth, falsity, empty_text, now };

struct Column {
  std::string_view name;
  ColumnType type;
  bool nullable;
  Default fallback;
};

struct Table {
  std::string_view name;
  std::string_view primary_key;
  std::span<const Column> columns;
  // Several devices write the one row (the timer): an update whose `updated_at` is not newer, as
  // an instant, leaves the stored row as it is and still succeeds.
  bool keeps_newest = false;

  const Column* column(std::string_view name) const;
};

const Table* find_table(std::string_view name);
std::span<const Table> all_tables();

std::string_view type_name(ColumnType type);

// A JSON value checked and converted for the column, as the database would store it (numeric
// text becomes a number, uuids are lower-cased). Errors carry the database's codes.
std::expected<nlohmann::json, ApiError> column_value(const Table& table, const Column& column,
                                                     const nlohmann::json& value);
// The same for a value written as text in a query string; a JSON value nests at most `json_depth` deep.
std::expected<nlohmann::json, ApiError> column_value_from_text(const Table& table, const Column& column,
                                                               std::string_view text, std::size_t json_depth);
// The value an inserted row gets for a column it leaves out; an error when the column needs one.
std::expected<nlohmann::json, ApiError> column_default(const Table& table, const Column& column,
                                                       const std::string& now);

}  // namespace zentimo::cloud::rest
