#pragma once
// Bridge arguments: the argument record of a call, converted key by key into typed values by one
// table-driven reader. Failures carry the text the page's promise rejects with:
//   invalid args `state` for command `set_tray_state`: missing field `timerKind`
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"
#include "tray/tray_state.hpp"

namespace zentimo::shell::bridge {

using nlohmann::json;

// The reader: a value converts into one of the bridge types, or answers the reader's message.
Result<> read_value(const json& value, std::string& out);
Result<> read_value(const json& value, bool& out);
Result<> read_value(const json& value, std::int64_t& out);
Result<> read_value(const json& value, tray::TimerKind& out);
Result<> read_value(const json& value, tray::TrayCustomer& out);
Result<> read_value(const json& value, tray::NativeReminderState& out);
Result<> read_value(const json& value, tray::TrayState& out);

// The argument record of one call. Its text is parsed once; a key written twice counts with its
// last value.
class Args {
 public:
  Args(std::string_view command, std::string_view record_json);

  template <class T>
  Result<T> get(std::string_view key) const {
    auto value = find(key);
    if (!value) return fail(error(key, value.error()));
    T out{};
    if (auto read = read_value(**value, out); !read) return fail(error(key, read.error()));
    return out;
  }

 private:
  Result<const json*> find(std::string_view key) const;
  std::string error(std::string_view key, std::string_view message) const;

  std::string command_;
  json record_;
  std::string parse_error_;  // empty when the record parsed
};

}  // namespace zentimo::shell::bridge
