/*
 * Takes a pushed tray snapshot and stores it in the record shared with the ticker. It arms the
 * reminder from the old state to the new one, reinstalls the menu only when its signature differs
 * from the installed one, and sets the title at once.
 */
#include "tray/tray_intake.hpp"

#include "tray/ticker.hpp"
#include "tray/tray_menu.hpp"

namespace zentimo::tray {

// For example, a running timer with active customer c1, pinned Acme and pending away gives
// "timer:running|active:c1|customer:c1:Acme:p|away". Timing and reminder fields are left out, so
// changing them does not rebuild the menu.
std::string tray_menu_signature(const TrayState& state) {
  std::string signature = "timer:" + std::string(timer_kind_name(state.timer_kind)) +
                          "|active:" + state.active_customer_id.value_or("");
  for (const auto& customer : state.customers)
    signature += "|customer:" + customer.id + ":" + customer.name + (customer.is_pinned ? ":p" : ":u");
  if (state.away_pending) signature += "|away";
  return signature;
}

Result<> set_tray_state(platform::App& app, const TrayState& state, const Clock& clock) {
  const std::string signature = tray_menu_signature(state);
  auto& installed_signature = app.state<TrayMenuSignatureState>().signature;
  auto& ticker = *app.state<TrayTickerState>().ticker;

  {
    auto record = ticker.lock();
    if (!record) return fail(kPoisonedLock);
    auto& inner = **record;
    // Needs the old kind and reminder, so it must run before the snapshot is overwritten.
    reminders::arm_idle_reminder(inner.schedule, inner.state.timer_kind, inner.state.reminder, state.timer_kind,
                                 state.reminder, clock());
    inner.state = state;
  }

  auto tray = app.tray(kTrayId);
  // Without a tray the snapshot is still stored and the call succeeds.
  if (!tray) return {};

  // Held until the title is set; the ticker lock is only ever taken inside it.
  auto stored = installed_signature.lock();
  if (!stored) return fail(kPoisonedLock);
  // The stored value starts as nullopt, which never equals a string, so the first push always
  // installs a menu.
  if (**stored != signature) {
    // The signature is recorded only after set_menu succeeds, so a failed install is retried on
    // the next push.
    if (auto installed = tray->set_menu(build_tray_menu(state)); !installed) return fail(installed.error());
    **stored = signature;
  }

  std::string title;
  {
    auto record = ticker.lock();
    if (!record) return fail(kPoisonedLock);
    title = tray_title_value_from(**record, clock());
  }
  if (auto set = tray->set_title(title); !set) return fail(set.error());
  return {};
}

}  // namespace zentimo::tray
