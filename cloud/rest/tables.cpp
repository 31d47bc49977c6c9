/*
 * Holds the fixed tables and columns in static arrays and checks client values against a column
 * the way the database would. find_table and Table::column return pointers into those arrays, or
 * null for an unknown name. column_value checks null against nullability first, then applies a
 * rule for each type. column_value_from_text parses query text for jsonb and boolean and hands the
 * rest to column_value as a JSON string. column_default resolves an omitted column, sending
 * Default::none through column_value as a null; refusals are HTTP 400 with a PostgreSQL error
 * code.
 */
#include "cloud/rest/tables.hpp"

#include "cloud/untrusted_json.hpp"

#include <fmt/core.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace zentimo::cloud::rest {

namespace {

using enum ColumnType;

// Column order here is the order schema_json prints and the test checks; every Default::none
// column is not nullable, so an insert that leaves one out is refused.
constexpr std::array customers_columns{
    Column{"id", uuid, false, Default::none},
    Column{"owner_user_id", uuid, false, Default::none},
    Column{"name", text, false, Default::none},
    Column{"hourly_rate", numeric, false, Default::zero},
    Column{"currency", text, false, Default::none},
    Column{"is_active", boolean, false, Default::truth},
    Column{"is_pinned", boolean, false, Default::falsity},
    Column{"deleted_at", timestamptz, true, Default::null},
    Column{"created_at", timestamptz, false, Default::now},
    Column{"updated_at", timestamptz, false, Default::now},
};

constexpr std::array sessions_columns{
    Column{"id", uuid, false, Default::none},
    Column{"owner_user_id", uuid, false, Default::none},
    Column{"customer_id", uuid, false, Default::none},
    Column{"started_at", timestamptz, false, Default::none},
    Column{"ended_at", timestamptz, true, Default::null},
    Column{"description", text, false, Default::empty_text},
    Column{"source", text, false, Default::none},
    Column{"hourly_rate_snapshot", numeric, false, Default::zero},
    Column{"currency_snapshot", text, false, Default::none},
    Column{"client_created_id", text, false, Default::none},
    Column{"deleted_at", timestamptz, true, Default::null},
    Column{"created_at", timestamptz, false, Default::now},
    Column{"updated_at", timestamptz, false, Default::now},
};

constexpr std::array active_timer_states_columns{
    Column{"owner_user_id", uuid, false, Default::none},
    Column{"state", jsonb, false, Default::none},
    Column{"updated_at", timestamptz, false, Default::now},
    Column{"away", jsonb, true, Default::null},
};

// Order here is the order all_tables and schema_json report; only the timer table sets
// keeps_newest, and its key is owner_user_id, so each owner has at most one row.
const std::array tables{
    Table{"customers", "id", customers_columns},
    Table{"sessions", "id", sessions_columns},
    Table{"active_timer_states", "owner_user_id", active_timer_states_columns, true},
};

// Quotes the raw string, or the JSON dump of a non-string, so true sent to a text column is shown
// as true.
ApiError invalid_input(const Column& column, std::string_view shown) {
  return {400, "22P02", fmt::format("invalid input syntax for type {}: \"{}\"", type_name(column.type), shown)};
}

// Accepts exactly 36 characters in the 8-4-4-4-12 layout: dashes at 8, 13, 18 and 23, and hex
// digits of either case elsewhere; braces or a missing dash fail.
bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

bool digits(std::string_view text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int number_at(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// ISO 8601 date-time: YYYY-MM-DD, "T" or a space, HH:MM, optional :SS and fraction, optional zone;
// refused with the database's codes: bad syntax, a field out of range, a zone out of range.
std::optional<ApiError> timestamp_problem(std::string_view text) {
  // Most refusals share this syntax error; the prefix checks need at least 16 characters, enough
  // for the date, the separator, the hour and the minute.
  const ApiError syntax{400, "22007", fmt::format("invalid input syntax for type timestamp with time zone: \"{}\"", text)};
  if (!digits(text, 0, 4) || text.size() < 16 || text[4] != '-' || !digits(text, 5, 2) || text[7] != '-' ||
      !digits(text, 8, 2) || (text[10] != 'T' && text[10] != ' ') || !digits(text, 11, 2) || text[13] != ':' ||
      !digits(text, 14, 2))
    return syntax;
  int second = 0;
  bool fraction = false;
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!digits(text, at + 1, 2)) return syntax;
    second = number_at(text, at + 1, 2);
    at += 3;
    if (at < text.size() && text[at] == '.') {
      const std::size_t start = ++at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // Only a nonzero digit counts, so 24:00:00.000 stays a valid midnight while 24:00:00.5 is
        // out of range.
        fraction = fraction || text[at] != '0';
        ++at;
      }
      if (at == start) return syntax;
    }
  }
  // The rest is the zone: empty or Z leaves the offset at zero, otherwise a sign with HH, HHMM or
  // HH:MM, so +0530 gives 5 hours 30 minutes; anything else, a trailing space included, is a
  // syntax error.
  const std::string_view zone = text.substr(at);
  int zone_hours = 0;
  int zone_minutes = 0;
  if (!zone.empty() && zone != "Z") {
    if (zone[0] != '+' && zone[0] != '-') return syntax;
    if (zone.size() == 3 && digits(zone, 1, 2)) {
      zone_hours = number_at(zone, 1, 2);
    } else if ((zone.size() == 5 && digits(zone, 1, 4)) || (zone.size() == 6 && digits(zone, 1, 2) && zone[3] == ':' && digits(zone, 4, 2))) {
      zone_hours = number_at(zone, 1, 2);
      zone_minutes = number_at(zone, zone.size() - 2, 2);
    } else {
      return syntax;
    }
  }

  const int year = number_at(text, 0, 4);
  const int month = number_at(text, 5, 2);
  const int day = number_at(text, 8, 2);
  const int hour = number_at(text, 11, 2);
  const int minute = number_at(text, 14, 2);
  // February allows 29 here and the leap-year test below trims it; range is judged only after
  // syntax, so malformed text is always 22007, never 22008.
  constexpr std::array<int, 12> month_days{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Like the database: 24:00:00 is the next midnight and a 60th second is a leap second.
  const bool in_range = year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= month_days[month - 1] &&
                        (month != 2 || day < 29 || leap_year(year)) && minute <= 59 && second <= 60 &&
                        (hour < 24 || (hour == 24 && minute == 0 && second == 0 && !fraction));
  if (!in_range) return ApiError{400, "22008", fmt::format("date/time field value out of range: \"{}\"", text)};
  // Zone limits come last: +16 or +05:60 gives 22009, but only when the date and time are in
  // range.
  if (zone_hours > 15 || zone_minutes > 59)
    return ApiError{400, "22009", fmt::format("time zone displacement out of range: \"{}\"", text)};
  return std::nullopt;
}

// Requires the whole string to be consumed and the result to be finite: "12.50" gives 12.5, while
// "12a", " 1" or "inf" give nothing.
std::optional<double> parse_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

const Column* Table::column(std::string_view wanted) const {
  for (const auto& candidate : columns)
    if (candidate.name == wanted) return &candidate;
  return nullptr;
}

const Table* find_table(std::string_view name) {
  for (const auto& table : tables)
    if (table.name == name) return &table;
  return nullptr;
}

std::span<const Table> all_tables() { return tables; }

std::string_view type_name(ColumnType type) {
  switch (type) {
    case uuid: return "uuid";
    case text: return "text";
    case numeric: return "numeric";
    case boolean: return "boolean";
    case timestamptz: return "timestamp with time zone";
    case jsonb: return "jsonb";
  }
  return "text";
}

std::expected<nlohmann::json, ApiError> column_value(const Table& table, const Column& column,
                                                     const nlohmann::json& value) {
  // Null is decided before the type, so a nullable column of any type accepts null, and a not-null
  // one answers 23502, naming the column and the table.
  if (value.is_null()) {
    if (column.nullable) return value;
    return std::unexpected(ApiError{400, "23502",
                                    fmt::format("null value in column \"{}\" of relation \"{}\" violates not-null constraint",
                                                column.name, table.name)});
  }
  switch (column.type) {
    case jsonb: return value;
    case numeric:
      // A JSON number passes unchecked; a string is accepted only if parse_number reads all of it,
      // otherwise the switch falls through to the 22P02 error.
      if (value.is_number()) return value;
      if (value.is_string()) {
        if (auto number = parse_number(value.get_ref<const std::string&>())) return *number;
      }
      break;
    case boolean:
      if (value.is_boolean()) return value;
      break;
    case uuid:
      if (value.is_string() && is_uuid(value.get_ref<const std::string&>())) {
        std::string lower = value.get<std::string>();
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
      }
      break;
    case timestamptz: {
      // A non-string is checked as its JSON dump, so a number fails as syntax; an accepted string
      // is returned unchanged, not normalized.
      const auto problem = timestamp_problem(value.is_string() ? value.get<std::string>() : value.dump());
      if (problem) return std::unexpected(*problem);
      return value;
    }
    case text:
      if (value.is_string()) return value;
      break;
  }
  return std::unexpected(invalid_input(column, value.is_string() ? value.get<std::string>() : value.dump()));
}

std::expected<nlohmann::json, ApiError> column_value_from_text(const Table& table, const Column& column,
                                                               std::string_view text, std::size_t json_depth) {
  switch (column.type) {
    case jsonb: {
      // Invalid text and text nested too deep are both reported as the same 22P02 input error.
      auto parsed = parse_untrusted(text, json_depth);
      if (!parsed) return std::unexpected(invalid_input(column, text));
      return std::move(*parsed);
    }
    case boolean:
      if (text == "true") return true;
      if (text == "false") return false;
      return std::unexpected(invalid_input(column, text));
    // Other types reach column_value as a JSON string; a string is never null, so query text
    // cannot produce null here, and numeric text such as 3.5 is converted.
    default: return column_value(table, column, std::string(text));
  }
}

std::expected<nlohmann::json, ApiError> column_default(const Table& table, const Column& column,
                                                       const std::string& now) {
  switch (column.fallback) {
    // A column with no fallback is checked as if null were sent: a nullable one would pass as
    // null, and a not-null one fails with 23502.
    case Default::none: return column_value(table, column, nullptr);
    case Default::null: return nullptr;
    case Default::zero: return 0;
    case Default::truth: return true;
    case Default::falsity: return false;
    case Default::empty_text: return "";
    case Default::now: return now;
  }
  return nullptr;
}

}  // namespace zentimo::cloud::rest
