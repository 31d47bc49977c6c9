/*
 * Checks the JavaScript that page events become and where it runs. Tray actions embed their JSON
 * detail as given, while idle-signal types and customer ids are JSON-encoded. Dispatch evaluates
 * scripts only in the window labelled "main" and drops evaluation failures.
 */
#include "shell/page_events.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_app.hpp"

namespace zentimo::shell {
namespace {

TEST(PageEvents, TrayActionScriptCarriesTheDetailUnchanged) {
  // The detail is spliced in verbatim, with no escaping, so callers must hand over valid JSON.
  EXPECT_EQ(tray_action_script(R"({"type":"pause"})"),
            R"(window.dispatchEvent(new CustomEvent('bw-tray-action', { detail: {"type":"pause"} }));)");
}

TEST(PageEvents, IdleSignalScriptEncodesTheTypeAsJson) {
  EXPECT_EQ(system_idle_signal_script("heartbeat-gap", 1700000000123),
            "window.dispatchEvent(new CustomEvent('bw-system-idle-signal', { detail: { type: \"heartbeat-gap\", "
            "occurredAt: 1700000000123 } }));");
  // The type is written as a double-quoted JSON string, so its single quotes and script text
  // cannot end the literal. A negative time is kept as it is.
  EXPECT_EQ(system_idle_signal_script("x'); alert(1); ('", -1),
            "window.dispatchEvent(new CustomEvent('bw-system-idle-signal', { detail: { type: \"x'); alert(1); ('\", "
            "occurredAt: -1 } }));");
}

TEST(PageEvents, SelectCustomerDetailEscapesTheId) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"c7", R"({"type":"select-customer","customerId":"c7"})"},
      {"", R"({"type":"select-customer","customerId":""})"},
      {R"(a"b\c)", R"({"type":"select-customer","customerId":"a\"b\\c"})"},
      {"line\nbreak\x01", R"({"type":"select-customer","customerId":"line\nbreak\u0001"})"},
      {"Müller ✓", R"({"type":"select-customer","customerId":"Müller ✓"})"},
      {"bad\xff", R"({"type":"select-customer","customerId":"bad�"})"},
  };
  for (const auto& [id, detail] : cases) EXPECT_EQ(select_customer_detail(id), detail) << id;
}

TEST(PageEvents, DispatchEvaluatesInTheMainWindowOnly) {
  platform::fake::FakeApp app;
  dispatch_tray_action(app, R"({"type":"stop"})");  // no window "main": nothing happens
  EXPECT_TRUE(app.calls().empty());

  for (const char* label : {"main", "other"}) {
    platform::WindowConfig window;
    window.label = label;
    app.add_window(window);
  }
  dispatch_tray_action(app, R"({"type":"stop"})");
  dispatch_system_idle_signal(app, "heartbeat-gap", 42);
  // Both scripts reach only the main window, in the order they were dispatched.
  EXPECT_EQ(app.fake_window("main")->scripts(),
            (std::vector<std::string>{tray_action_script(R"({"type":"stop"})"),
                                      system_idle_signal_script("heartbeat-gap", 42)}));
  EXPECT_TRUE(app.fake_window("other")->scripts().empty());

  // The failure is logged in the call record with "(failed)" instead of reaching the caller.
  app.failures.fail("window.eval", "the page is gone");  // dropped, not thrown
  EXPECT_NO_THROW(dispatch_tray_action(app, R"({"type":"pause"})"));
  EXPECT_EQ(app.calls().back(), "window main: eval " + tray_action_script(R"({"type":"pause"})") + " (failed)");
}

}  // namespace
}  // namespace zentimo::shell
