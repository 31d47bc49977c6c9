// Signs an account in on a web-view data folder and, when asked, starts the timer on one of its
// pinned customers, so that a later shell run on that folder finds the stored session and timer.
// With a hold file it then keeps running until that file exists (the test may stop the cloud
// first, so that the pages' last token refresh cannot be cut off by their quitting).
// Run in the folder's environment (ShellProcess gives it) under shell/tests/headless:
//   zentimo_test_sign_in EMAIL MAILBOX [PINNED_CUSTOMER [HOLD_FILE]]
#include <fmt/core.h>

#include <filesystem>

#include "platform/gtk/gtk_probe.hpp"
#include "shell/testing/page.hpp"
#include "shell/testing/shell_runs.hpp"
#include "tray/tray_state.hpp"

int main(int argc, char** argv) {
  using namespace zentimo::shell::testing;
  namespace probe = zentimo::platform::gtk_probe;
  if (argc < 3 || argc > 5) {
    fmt::print(stderr, "usage: {} EMAIL MAILBOX [PINNED_CUSTOMER [HOLD_FILE]]\n", argv[0]);
    return 2;
  }
  const Account account{argv[1], argv[2]};
  const std::string customer = argc >= 4 ? argv[3] : "";
  const std::filesystem::path hold = argc == 5 ? argv[4] : "";
  std::string failure;
  auto status = zentimo::shell::run_shell({.drive = [&](zentimo::platform::App& app) {
    auto& window = *app.window("main");
    if (auto signed_in = sign_in(window, account); !signed_in) {
      failure = signed_in.error();
      return;
    }
    if (customer.empty()) return;
    // The row appears once the customers have come from the cloud; the tray hears of the timer
    // after the page has written it.
    auto& tray = *app.tray(zentimo::tray::kTrayId);
    if (!probe::wait_until([&] { return click_button(window, customer); }) ||
        !probe::wait_until([&] {
          const auto session = current_session(window);
          return session.status == "Running" && session.customer == customer &&
                 probe::tray_label(tray).find(customer) != std::string::npos;
        }))
      failure = "the timer did not start on " + customer;
    if (!hold.empty() && failure.empty())
      probe::wait_until([&] { return std::filesystem::exists(hold); }, 10 * 60 * 1000);
  }});
  if (!status) failure = status.error();
  if (!failure.empty()) {
    fmt::print(stderr, "error: {}\n", failure);
    return 1;
  }
  return *status;
}
