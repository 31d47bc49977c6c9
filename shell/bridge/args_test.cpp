/*
 * Tests for `Args::get` and the `read_value` converters, mostly through `state_from`, which wraps
 * a state text into a `set_tray_state` record and reads the key "state". The tests cover a full
 * conversion, the defaults for absent optional keys, the signed 64-bit integer rules, the exact
 * text of each rejection with its key path, duplicate keys where the last one wins, and failures
 * of the record itself: not an object, missing key, malformed or overflowing text.
 */
#include "shell/bridge/args.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace zentimo::shell::bridge {
namespace {

// fmt turns the doubled braces into literal ones, so "idle" becomes {"state":"idle"}. The state
// text is pasted in unescaped, so any text reaches the parser, malformed text included.
Result<tray::TrayState> state_from(std::string_view state_json) {
  return Args("set_tray_state", fmt::format(R"({{"state":{}}})", state_json)).get<tray::TrayState>("state");
}

// Every failure of get("state") starts with this, built by Args::error from the key and the
// command, whatever the reader's own message.
constexpr const char* kPrefix = "invalid args `state` for command `set_tray_state`: ";

TEST(BridgeArgs, ConvertsAFullTrayState) {
  // The "extra" object has no counterpart in TrayState and is ignored without error. c2 has no
  // "isPinned" and reads as false.
  auto state = state_from(R"({"timerKind":"running","customers":[{"id":"c1","name":"Acme","isPinned":true},
      {"id":"c2","name":"Beta"}],"activeCustomerId":"c1","startedAtMs":1700000000000,"accumulatedMs":0,
      "reminder":{"enabled":true,"systemNotifications":true,"notificationPermission":"granted","afterMinutes":5,
      "repeatMinutes":15},"extra":{"ignored":[1,2]}})");
  ASSERT_TRUE(state) << state.error();
  tray::TrayState expected;
  expected.timer_kind = tray::TimerKind::running;
  expected.customers = {{"c1", "Acme", true}, {"c2", "Beta", false}};
  expected.active_customer_id = "c1";
  expected.started_at_ms = 1700000000000;
  expected.reminder = {true, true, "granted", 5, 15};
  EXPECT_EQ(*state, expected);
}

// An absent key and an explicit null give the same empty optional for activeCustomerId and
// startedAtMs. A missing reminder equals NativeReminderState::absent(), whose permission text is
// "unsupported".
TEST(BridgeArgs, AbsentOptionalKeysTakeTheirDefaults) {
  auto idle = state_from(R"({"timerKind":"idle","customers":[],"activeCustomerId":null,"startedAtMs":null,
      "accumulatedMs":0})");
  ASSERT_TRUE(idle) << idle.error();
  EXPECT_EQ(idle->active_customer_id, std::nullopt);
  EXPECT_EQ(idle->started_at_ms, std::nullopt);
  EXPECT_EQ(idle->reminder, tray::NativeReminderState::absent());
  EXPECT_EQ(idle->reminder.notification_permission, "unsupported");

  // A present reminder without a permission gets the empty text, not "unsupported".
  auto partial = state_from(R"({"timerKind":"idle","customers":[],"accumulatedMs":0,"reminder":{"enabled":true}})");
  ASSERT_TRUE(partial) << partial.error();
  // Inside a present reminder the unset fields take their own defaults: systemNotifications false,
  // afterMinutes 10 and repeatMinutes 30.
  EXPECT_EQ(partial->reminder, (tray::NativeReminderState{true, false, "", 10, 30}));
}

// Only JSON integers that fit in int64 pass. Here 2^63, 2^64 and -2^63-1 fail, any fraction or
// exponent form fails even when the value is whole (1.0, 1e3), and quoted digits and null fail
// too.
TEST(BridgeArgs, IntegersFollowTheSigned64BitRules) {
  const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
      {"0", 0},
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1234.5", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"\"12\"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& [number, expected] : cases) {
    // Each case replaces only accumulatedMs, so any failure must come from that key and end with
    // its path.
    auto state = state_from(fmt::format(R"({{"timerKind":"paused","customers":[],"accumulatedMs":{}}})", number));
    if (expected) {
      ASSERT_TRUE(state) << number << ": " << state.error();
      EXPECT_EQ(state->accumulated_ms, *expected);
    } else {
      ASSERT_FALSE(state) << number;
      EXPECT_TRUE(state.error().starts_with(kPrefix)) << state.error();
      EXPECT_TRUE(state.error().ends_with("at `accumulatedMs`")) << state.error();
    }
  }
}

// Each message is compared whole after the prefix. An absent required key gives "missing field", a
// wrong kind gives "invalid type: <kind>, expected <type>", and the path is dotted keys plus
// [index] for array items, with no path at the top level. Null is rejected for reminder and
// isPinned even though activeCustomerId accepted it. Key names are case-sensitive.
TEST(BridgeArgs, RejectionsNameTheKeyCommandAndProblem) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"customers":[],"accumulatedMs":0})", "missing field `timerKind`"},
      {R"({"timerKind":"idle","accumulatedMs":0})", "missing field `customers`"},
      {R"({"timerKind":"idle","customers":null,"accumulatedMs":0})",
       "invalid type: null, expected an array at `customers`"},
      {R"({"timerKind":"idle","customers":[],"accumulatedMs":1234.5})",
       "invalid type: floating point `1234.5`, expected a signed 64-bit integer at `accumulatedMs`"},
      {R"({"timerKind":"idle","customers":[],"accumulatedMs":0,"reminder":null})",
       "invalid type: null, expected an object at `reminder`"},
      {R"({"timerKind":"idle","customers":[],"accumulatedMs":0,"reminder":{"enabled":null}})",
       "invalid type: null, expected a boolean at `reminder.enabled`"},
      {R"({"timerKind":"idle","customers":[{"id":"c1"}],"accumulatedMs":0})", "missing field `name` at `customers[0]`"},
      {R"({"timerKind":"idle","customers":[{"id":"c1","name":"A"},{"id":7,"name":"B"}],"accumulatedMs":0})",
       "invalid type: integer `7`, expected a string at `customers[1].id`"},
      {R"({"timerKind":"idle","customers":[{"id":"c1","name":"A","isPinned":null}],"accumulatedMs":0})",
       "invalid type: null, expected a boolean at `customers[0].isPinned`"},
      {R"({"timerKind":false,"customers":[],"accumulatedMs":0})",
       "invalid type: boolean `false`, expected a string at `timerKind`"},
      {R"("idle")", "invalid type: string, expected an object"},
      {R"(null)", "invalid type: null, expected an object"},
      {R"({"TimerKind":"idle","customers":[],"accumulatedMs":0})", "missing field `timerKind`"},
  };
  for (const auto& [state_json, message] : cases) {
    auto state = state_from(state_json);
    ASSERT_FALSE(state) << state_json;
    EXPECT_EQ(state.error(), std::string(kPrefix) + std::string(message));
  }
}

// The record is parsed once and a later value overwrites an earlier one. Reading happens after
// parsing, so a bad first value is never converted.
TEST(BridgeArgs, ADuplicateKeyCountsWithItsLastValue) {
  auto state = state_from(R"({"timerKind":"running","timerKind":"paused","customers":[],"accumulatedMs":1,
      "accumulatedMs":2})");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->timer_kind, tray::TimerKind::paused);
  EXPECT_EQ(state->accumulated_ms, 2);
  // The last value decides even when an earlier one was wrong.
  EXPECT_TRUE(state_from(R"({"timerKind":null,"timerKind":"idle","customers":[],"accumulatedMs":0})"));
}

// A missing key, a record that is not an object, and unparsable text are all reported under the
// requested key. A parse failure keeps the parser's own words ("parse error", "number overflow"
// for 1e999). String escapes are decoded, as the last check shows.
TEST(BridgeArgs, TheRecordItselfMustBeAnObjectWithTheKey) {
  EXPECT_EQ(Args("send_idle_reminder_notification", "{}").get<std::string>("body").error(),
            "invalid args `body` for command `send_idle_reminder_notification`: "
            "command send_idle_reminder_notification missing required key body");
  EXPECT_EQ(Args("send_idle_reminder_notification", "[1]").get<std::string>("body").error(),
            "invalid args `body` for command `send_idle_reminder_notification`: "
            "invalid type: array, expected an argument record (object)");
  auto malformed = Args("set_tray_state", R"({"state":)").get<tray::TrayState>("state");
  ASSERT_FALSE(malformed);
  EXPECT_TRUE(malformed.error().starts_with(kPrefix)) << malformed.error();
  EXPECT_NE(malformed.error().find("parse error"), std::string::npos) << malformed.error();
  auto overflow = Args("set_tray_state", R"({"state":1e999})").get<tray::TrayState>("state");
  ASSERT_FALSE(overflow);
  EXPECT_NE(overflow.error().find("number overflow"), std::string::npos) << overflow.error();
  EXPECT_EQ(*Args("send_idle_reminder_notification", R"({"body":"Hi \"you\""})").get<std::string>("body"),
            "Hi \"you\"");
}

}  // namespace
}  // namespace zentimo::shell::bridge
