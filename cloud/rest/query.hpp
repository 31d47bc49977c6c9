#pragma once
// The part of the PostgREST query dialect that the pages use: `select` (all or a column list),
// `column=eq.value` filters, `limit`, `offset` and `order` on the primary key for paging, and
// `on_conflict` / `columns` on writes; plus the Prefer header.
// Column lists take bare or double-quoted names.
#include "cloud/rest/tables.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zentimo::cloud::rest {

using Params = std::vector<std::pair<std::string, std::string>>;

struct Filter {
  const Column* column;
  nlohmann::json value;
};

// Empty means every column.
using Selection = std::vector<const Column*>;

// Without `order` rows come in the order they were first written.
enum class Order { written, key_ascending, key_descending };

struct ReadQuery {
  Selection select;
  std::vector<Filter> filters;
  Order order = Order::written;
  std::optional<std::size_t> limit;
  std::size_t offset = 0;
  bool count_total = false;  // also count every matching row (Prefer: count=exact)
};

struct WriteQuery {
  Selection select;
  // The columns taken from each row of the body; empty means the body's own keys.
  std::vector<const Column*> columns;
};

enum class Resolution { none, merge_duplicates, ignore_duplicates };

struct Preferences {
  Resolution resolution = Resolution::none;
  bool return_representation = false;
  bool count_exact = false;
};

// A JSON filter value nests at most `json_depth` deep.
std::expected<ReadQuery, ApiError> parse_read_query(const Table& table, const Params& params, std::size_t json_depth);
std::expected<WriteQuery, ApiError> parse_write_query(const Table& table, const Params& params);
Preferences parse_preferences(std::string_view prefer_header);

// The row narrowed to the selected columns.
nlohmann::json project(const nlohmann::json& row, const Selection& select);
bool matches(const nlohmann::json& row, const std::vector<Filter>& filters);

}  // namespace zentimo::cloud::rest
