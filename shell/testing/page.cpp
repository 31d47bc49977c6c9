#include "shell/testing/page.hpp"

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_probe.hpp"

namespace zentimo::shell::testing {

namespace {

namespace probe = platform::gtk_probe;
using nlohmann::json;

std::string literal(std::string_view text) { return json(text).dump(); }

// What the page says, for failure messages.
std::string page_text(platform::Window& window) {
  return script_value(window, "return location.href + ' ' + (document.body?.innerText ?? '').slice(0, 400);");
}

// The enabled button named `name`: its aria-label, else its text without the parts hidden from
// assistive technology, blocks apart by a space.
std::string find_button(std::string_view name) {
  return "const name = " + literal(name) + R"(;
    const text = (node) => node.nodeType === Node.TEXT_NODE ? node.textContent
      : node.nodeType !== Node.ELEMENT_NODE || node.getAttribute('aria-hidden') === 'true' ? ''
      : [...node.childNodes].map(text).join(' ');
    const button = [...document.querySelectorAll('button')].find((b) => !b.disabled &&
      (b.getAttribute('aria-label') ?? text(b).replace(/\s+/g, ' ').trim()) === name);)";
}

std::string find_checkbox(std::string_view label) {
  return "const label = " + literal(label) + R"(;
    const input = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === label)
      ?.querySelector('input[type=checkbox]');)";
}

}  // namespace

std::string script_value(platform::Window& window, const std::string& body) {
  auto value = probe::run_script(window, body);
  return value ? *value : "error: " + value.error();
}

bool page_at(platform::Window& window, std::string_view path) {
  return script_value(window, "return document.readyState === 'complete' && location.pathname + location.search;") ==
         literal(path);
}

bool page_says(platform::Window& window, std::string_view text) {
  return script_value(window, "return document.body.innerText.includes(" + literal(text) + ");") == "true";
}

bool shows_button(platform::Window& window, std::string_view name) {
  return script_value(window, find_button(name) + "return button !== undefined;") == "true";
}

bool click_button(platform::Window& window, std::string_view name) {
  return script_value(window, find_button(name) + "button?.click(); return button !== undefined;") == "true";
}

bool type_into(platform::Window& window, std::string_view field, std::string_view value) {
  return script_value(window, "const field = " + literal(field) + ", value = " + literal(value) + R"(;
    const input = [...document.querySelectorAll('input, textarea')].find((e) =>
      e.name === field || e.getAttribute('aria-label') === field || e.closest('label')?.firstChild?.textContent === field);
    if (!input) return false;
    // The prototype's setter, so React notices the change when the input event arrives.
    const prototype = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', {bubbles: true}));
    return true;)") == "true";
}

bool tick(platform::Window& window, std::string_view label) {
  return script_value(window, find_checkbox(label) + R"(
    if (!input || input.disabled) return false;
    input.click();
    return true;)") == "true";
}

bool ticked(platform::Window& window, std::string_view label) {
  return script_value(window, find_checkbox(label) + "return input?.checked === true;") == "true";
}

CurrentSession current_session(platform::Window& window) {
  const auto read = json::parse(script_value(window, R"(
    const timer = document.querySelector('[role=timer]');
    if (!timer) return null;
    return [timer.previousElementSibling.lastElementChild.textContent, timer.textContent,
            timer.nextElementSibling.querySelector('p').textContent];)"), nullptr, false);
  if (!read.is_array()) return {};
  return {read[0].get<std::string>(), read[1].get<std::string>(), read[2].get<std::string>()};
}

bool title_ticks_with(platform::TrayIcon& tray, const std::string& name) {
  if (!probe::wait_until([&] { return probe::tray_label(tray).find(name) != std::string::npos; })) return false;
  const auto first = probe::tray_label(tray);
  return probe::wait_until([&] { return probe::tray_label(tray) != first; }, 5000);
}

Result<> sign_in(platform::Window& window, const Account& account, std::string_view next) {
  const auto has = [&](const char* selector) {
    return script_value(window, std::string("return document.querySelector('") + selector + "') !== null;") == "true";
  };
  const auto codes = [&] { return mailed_codes(account); };
  const auto submit = [&] {
    return script_value(window, "document.querySelector('form').requestSubmit(); return true;") == "true";
  };
  if (!probe::wait_until([&] { return script_value(window, "return location.pathname;") == R"("/login/")" &&
                                       has("input[name=email]"); }, 30000))
    return fail("no login page: " + page_text(window));
  const auto before = codes().size();
  if (!type_into(window, "email", account.email) || !submit()) return fail("cannot send the e-mail: " + page_text(window));
  if (!probe::wait_until([&] { return has("input[name=code]") && codes().size() > before; }))
    return fail("no code asked for or mailed: " + page_text(window));
  if (!type_into(window, "code", codes().back()) || !submit()) return fail("cannot send the code");
  if (!probe::wait_until([&] { return page_at(window, next); }, 30000))
    return fail("not signed in to " + std::string(next) + ": " + page_text(window));
  return {};
}

Result<> open_timer_settings(platform::Window& window) {
  if (!probe::wait_until([&] { return click_button(window, "Open dashboard"); }))
    return fail("no Open dashboard: " + page_text(window));
  if (!probe::wait_until(
          [&] { return page_at(window, "/") && click_button(window, "Timer settings Idle stop and reminders"); }, 30000))
    return fail("no timer settings on the dashboard: " + page_text(window));
  return {};
}

}  // namespace zentimo::shell::testing
