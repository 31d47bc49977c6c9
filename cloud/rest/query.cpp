#include "cloud/rest/query.hpp"

#include <fmt/core.h>

#include <charconv>

namespace zentimo::cloud::rest {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

ApiError unknown_column(const Table& table, std::string_view name) {
  return {400, "42703", fmt::format("column {}.{} does not exist", table.name, name)};
}

// Names separated by commas, each bare or in double quotes (the client library quotes `columns`).
std::expected<std::vector<const Column*>, ApiError> column_list(const Table& table, std::string_view text) {
  std::vector<const Column*> columns;
  while (!text.empty()) {
    const auto comma = text.find(',');
    auto name = trim(text.substr(0, comma));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    const Column* column = table.column(name);
    if (!column) return std::unexpected(unknown_column(table, name));
    columns.push_back(column);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return columns;
}

std::expected<Selection, ApiError> parse_select(const Table& table, std::string_view text) {
  if (trim(text) == "*") return Selection{};
  auto columns = column_list(table, text);
  if (columns && columns->empty()) return std::unexpected(ApiError{400, "PGRST100", "\"failed to parse select parameter ()\""});
  return columns;
}

std::expected<std::size_t, ApiError> parse_count(std::string_view name, std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::unexpected(ApiError{400, "PGRST100", fmt::format("\"failed to parse {} parameter ({})\"", name, text)});
  return value;
}

// `key`, `key.asc` or `key.desc`, optionally with a nulls position (a key is never null).
std::expected<Order, ApiError> parse_order(const Table& table, std::string_view text) {
  std::string_view rest = text;
  const auto dot = rest.find('.');
  const std::string_view name = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  Order order = Order::key_ascending;
  if (rest.starts_with("asc")) {
    rest.remove_prefix(3);
  } else if (rest.starts_with("desc")) {
    order = Order::key_descending;
    rest.remove_prefix(4);
  }
  if (rest.starts_with(".")) rest.remove_prefix(1);
  if (!rest.empty() && rest != "nullsfirst" && rest != "nullslast")
    return std::unexpected(ApiError{400, "PGRST100", fmt::format("\"failed to parse order ({})\"", text)});
  if (name != table.primary_key)
    return std::unexpected(ApiError{400, "PGRST100", fmt::format("\"failed to parse order ({})\"", text),
                                    fmt::format("rows are ordered only by the primary key {}", table.primary_key)});
  return order;
}

}  // namespace

std::expected<ReadQuery, ApiError> parse_read_query(const Table& table, const Params& params, std::size_t json_depth) {
  ReadQuery query;
  for (const auto& [key, value] : params) {
    if (key == "select") {
      auto select = parse_select(table, value);
      if (!select) return std::unexpected(select.error());
      query.select = std::move(*select);
      continue;
    }
    if (key == "limit" || key == "offset") {
      const auto count = parse_count(key, value);
      if (!count) return std::unexpected(count.error());
      if (key == "limit") query.limit = *count;
      else query.offset = *count;
      continue;
    }
    if (key == "order") {
      const auto order = parse_order(table, value);
      if (!order) return std::unexpected(order.error());
      query.order = *order;
      continue;
    }
    const Column* column = table.column(key);
    if (!column) return std::unexpected(unknown_column(table, key));
    if (!value.starts_with("eq."))
      return std::unexpected(ApiError{400, "PGRST100", fmt::format("\"failed to parse filter ({})\"", value),
                                      "unexpected operator: only eq is supported"});
    auto typed = column_value_from_text(table, *column, std::string_view(value).substr(3), json_depth);
    if (!typed) return std::unexpected(typed.error());
    query.filters.push_back({column, std::move(*typed)});
  }
  return query;
}

std::expected<WriteQuery, ApiError> parse_write_query(const Table& table, const Params& params) {
  WriteQuery query;
  for (const auto& [key, value] : params) {
    if (key == "select") {
      auto select = parse_select(table, value);
      if (!select) return std::unexpected(select.error());
      query.select = std::move(*select);
    } else if (key == "columns") {
      auto columns = column_list(table, value);
      if (!columns) return std::unexpected(columns.error());
      query.columns = std::move(*columns);
    } else if (key == "on_conflict") {
      const auto target = column_list(table, value);
      if (!target) return std::unexpected(target.error());
      if (target->size() != 1 || target->front()->name != table.primary_key)
        return std::unexpected(ApiError{
            400, "42P10", "there is no unique or exclusion constraint matching the ON CONFLICT columns"});
    } else {
      return std::unexpected(ApiError{400, "PGRST100", fmt::format("\"failed to parse query parameter ({})\"", key),
                                      "writes take only select, columns and on_conflict"});
    }
  }
  return query;
}

Preferences parse_preferences(std::string_view header) {
  Preferences preferences;
  while (!header.empty()) {
    const auto comma = header.find(',');
    const auto item = trim(header.substr(0, comma));
    if (item == "resolution=merge-duplicates") preferences.resolution = Resolution::merge_duplicates;
    if (item == "resolution=ignore-duplicates") preferences.resolution = Resolution::ignore_duplicates;
    if (item == "return=representation") preferences.return_representation = true;
    // This store counts exactly whichever count is asked for.
    if (item == "count=exact" || item == "count=planned" || item == "count=estimated") preferences.count_exact = true;
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
  }
  return preferences;
}

nlohmann::json project(const nlohmann::json& row, const Selection& select) {
  if (select.empty()) return row;
  nlohmann::json narrowed = nlohmann::json::object();
  for (const Column* column : select) {
    const auto found = row.find(column->name);
    narrowed[std::string(column->name)] = found == row.end() ? nlohmann::json(nullptr) : *found;
  }
  return narrowed;
}

bool matches(const nlohmann::json& row, const std::vector<Filter>& filters) {
  for (const auto& filter : filters) {
    const auto found = row.find(filter.column->name);
    if (found == row.end() || found->is_null() || *found != filter.value) return false;
  }
  return true;
}

}  // namespace zentimo::cloud::rest
