#include "shell/bridge/args.hpp"

#include <fmt/core.h>

#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace zentimo::shell::bridge {

namespace {

std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::string: return "string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "value";
  }
}

Failure invalid_type(const json& value, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

// Prefixes a nested message with where it happened: "… at `customers[0].id`".
Failure nested(std::string_view where, const std::string& message) {
  if (auto at = message.rfind(" at `"); at != std::string::npos && message.ends_with('`')) {
    std::string inner = message.substr(at + 5, message.size() - at - 6);
    const char* joint = inner.starts_with('[') ? "" : ".";
    return fail(fmt::format("{} at `{}{}{}`", message.substr(0, at), where, joint, inner));
  }
  return fail(fmt::format("{} at `{}`", message, where));
}

}  // namespace

template <class T>
Result<> read_value(const json& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto read = read_value(value, inner); !read) return read;
  out = std::move(inner);
  return {};
}

template <class T>
Result<> read_value(const json& value, std::vector<T>& out) {
  if (!value.is_array()) return invalid_type(value, "an array");
  out.clear();
  for (std::size_t i = 0; i < value.size(); ++i) {
    T item{};
    if (auto read = read_value(value[i], item); !read) return nested(fmt::format("[{}]", i), read.error());
    out.push_back(std::move(item));
  }
  return {};
}

namespace {

// One row of a record's table: the JSON key, whether it must be present, and how it is read.
template <class Record>
struct Field {
  std::string_view key;
  bool required;
  Result<> (*read)(const json&, Record&);
};

template <class Record, class Member>
Record record_of(Member Record::*);

template <auto Member>
constexpr auto field(std::string_view key, bool required) {
  using Record = decltype(record_of(Member));
  // Read into a fresh value, so a present record starts from its own defaults, not the parent's.
  return Field<Record>{key, required, [](const json& value, Record& record) {
                         std::remove_cvref_t<decltype(record.*Member)> read{};
                         if (auto result = read_value(value, read); !result) return result;
                         record.*Member = std::move(read);
                         return Result<>{};
                       }};
}

constexpr bool kRequired = true;
constexpr bool kOptional = false;

// Reads the listed keys of an object into `out`, which holds the defaults of absent optional keys.
template <class Record, std::size_t N>
Result<> read_record(const json& value, Record& out, const Field<Record> (&fields)[N]) {
  if (!value.is_object()) return invalid_type(value, "an object");
  for (const auto& row : fields) {
    auto found = value.find(row.key);
    if (found == value.end()) {
      if (row.required) return fail(fmt::format("missing field `{}`", row.key));
      continue;
    }
    if (auto read = row.read(*found, out); !read) return nested(row.key, read.error());
  }
  return {};
}

constexpr Field<tray::TrayCustomer> kCustomerFields[] = {
    field<&tray::TrayCustomer::id>("id", kRequired),
    field<&tray::TrayCustomer::name>("name", kRequired),
    field<&tray::TrayCustomer::is_pinned>("isPinned", kOptional),
};

constexpr Field<tray::NativeReminderState> kReminderFields[] = {
    field<&tray::NativeReminderState::enabled>("enabled", kOptional),
    field<&tray::NativeReminderState::system_notifications>("systemNotifications", kOptional),
    field<&tray::NativeReminderState::notification_permission>("notificationPermission", kOptional),
    field<&tray::NativeReminderState::after_minutes>("afterMinutes", kOptional),
    field<&tray::NativeReminderState::repeat_minutes>("repeatMinutes", kOptional),
};

constexpr Field<tray::TrayState> kTrayStateFields[] = {
    field<&tray::TrayState::timer_kind>("timerKind", kRequired),
    field<&tray::TrayState::customers>("customers", kRequired),
    field<&tray::TrayState::active_customer_id>("activeCustomerId", kOptional),
    field<&tray::TrayState::reminder>("reminder", kOptional),
    field<&tray::TrayState::started_at_ms>("startedAtMs", kOptional),
    field<&tray::TrayState::accumulated_ms>("accumulatedMs", kRequired),
    field<&tray::TrayState::idle_threshold_minutes>("idleThresholdMinutes", kOptional),
    field<&tray::TrayState::input_idle>("inputIdle", kOptional),
    field<&tray::TrayState::away_pending>("awayPending", kOptional),
};

}  // namespace

Result<> read_value(const json& value, std::string& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  out = value.get<std::string>();
  return {};
}

Result<> read_value(const json& value, bool& out) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  out = value.get<bool>();
  return {};
}

// Integers must be written as integers: no fraction, no exponent, within the signed 64-bit range.
Result<> read_value(const json& value, std::int64_t& out) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return fail(fmt::format("invalid value: integer `{}`, expected a signed 64-bit integer", number));
    out = static_cast<std::int64_t>(number);
    return {};
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return {};
  }
  return invalid_type(value, "a signed 64-bit integer");
}

Result<> read_value(const json& value, tray::TimerKind& out) {
  std::string name;
  if (auto read = read_value(value, name); !read) return read;
  out = reminders::parse_timer_kind(name);
  return {};
}

Result<> read_value(const json& value, tray::TrayCustomer& out) { return read_record(value, out, kCustomerFields); }

Result<> read_value(const json& value, tray::NativeReminderState& out) {
  return read_record(value, out, kReminderFields);
}

Result<> read_value(const json& value, tray::TrayState& out) { return read_record(value, out, kTrayStateFields); }

Args::Args(std::string_view command, std::string_view record_json) : command_(command) {
  record_ = json::parse(record_json, nullptr, false);
  if (record_.is_discarded()) {
    // Parse again for the reader's message; the first pass keeps the common case free of exceptions.
    try {
      record_ = json::parse(record_json);
    } catch (const json::exception& error) {
      std::string message = error.what();
      if (auto start = message.find("] "); start != std::string::npos) message.erase(0, start + 2);
      parse_error_ = message;
    }
    if (parse_error_.empty()) parse_error_ = "the argument record is not valid JSON";
  }
}

Result<const json*> Args::find(std::string_view key) const {
  if (!parse_error_.empty()) return fail(parse_error_);
  if (!record_.is_object()) return invalid_type(record_, "an argument record (object)");
  auto found = record_.find(key);
  if (found == record_.end()) return fail(fmt::format("command {} missing required key {}", command_, key));
  return &*found;
}

std::string Args::error(std::string_view key, std::string_view message) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message);
}

}  // namespace zentimo::shell::bridge
