#include "platform/gtk/key_grab.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <fmt/core.h>
#include <gdk/gdkx.h>

#include <array>
#include <utility>

namespace zentimo::platform::gtk {

namespace {

// The modifier bit that Num Lock sets on this server (usually Mod2).
unsigned int num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned int mask = 0;
  for (int modifier = 0; map && modifier < 8; ++modifier)
    for (int i = 0; i < map->max_keypermod; ++i)
      if (num_lock != 0 && map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = 1u << modifier;
  if (map) XFreeModifiermap(map);
  return mask;
}

unsigned int modifiers_of(const ShortcutKey& key) {
  return (key.ctrl ? ControlMask : 0) | (key.alt ? Mod1Mask : 0) | (key.shift ? ShiftMask : 0) |
         (key.super ? Mod4Mask : 0);
}

GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  return static_cast<KeyGrab*>(self)->filter(*static_cast<XEvent*>(xevent)) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}  // namespace

KeyGrab::KeyGrab(Display* display, ShortcutActivated activated)
    : display_(display), activated_(std::move(activated)), num_lock_(num_lock_mask(display)) {
  gdk_window_add_filter(nullptr, on_event, this);
}

std::array<unsigned int, 4> KeyGrab::lock_states() const { return {0u, LockMask, num_lock_, LockMask | num_lock_}; }

KeyGrab::~KeyGrab() {
  gdk_window_remove_filter(nullptr, on_event, this);
  release_all();
}

void KeyGrab::release_all() {
  const ::Window root = DefaultRootWindow(display_);
  for (const auto& grab : grabs_)
    for (unsigned int locks : lock_states())
      XUngrabKey(display_, grab.code, grab.modifiers | locks, root);
  XFlush(display_);
  grabs_.clear();
}

void KeyGrab::bind(std::vector<GlobalShortcut> shortcuts, std::function<void(Result<BoundShortcuts>)> done) {
  release_all();
  BoundShortcuts bound{"X11 key grab", {}};
  GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display_);
  const ::Window root = DefaultRootWindow(display_);
  for (const auto& shortcut : shortcuts) {
    const auto text = shortcut_text(shortcut.key);
    const KeySym symbol = XStringToKeysym(keysym_name(shortcut.key).c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
    if (code == 0) {
      bound.bindings.push_back({shortcut.id, "", fmt::format("This keyboard has no key {}", shortcut.key.key)});
      continue;
    }
    const Grab grab{shortcut.id, code, modifiers_of(shortcut.key)};
    // Another program's grab of the same keys fails with BadAccess, reported after a round trip.
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned int locks : lock_states())
      XGrabKey(display_, code, grab.modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
      for (unsigned int locks : lock_states())
        XUngrabKey(display_, code, grab.modifiers | locks, root);
      bound.bindings.push_back({shortcut.id, "", fmt::format("{} is taken by another program", text)});
      continue;
    }
    grabs_.push_back(grab);
    bound.bindings.push_back({shortcut.id, text, ""});
  }
  XFlush(display_);
  done(std::move(bound));
}

bool KeyGrab::filter(const XEvent& event) {
  if (event.type != KeyPress && event.type != KeyRelease) return false;
  const unsigned int state = event.xkey.state & ~(LockMask | num_lock_);
  for (auto& grab : grabs_) {
    if (grab.code != event.xkey.keycode) continue;
    if (event.type == KeyRelease) {
      // The release comes with whatever modifiers are still down, so any release of the key ends it.
      const bool was_held = std::exchange(grab.held, false);
      if (was_held) return true;
      continue;
    }
    if (state != grab.modifiers) continue;
    if (!std::exchange(grab.held, true)) activated_(grab.id);
    return true;
  }
  return false;
}

}  // namespace zentimo::platform::gtk
