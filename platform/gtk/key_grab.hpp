#pragma once
// Global shortcuts on X11: a passive XGrabKey on the root window for each combination, also with
// Caps Lock and Num Lock on (X compares the whole modifier state). Presses arrive through a GDK
// event filter on the main thread; a held key's repeats count once.
#include <X11/Xlib.h>

#include <array>

#include "platform/gtk/desktop_shortcuts.hpp"

namespace zentimo::platform::gtk {

class KeyGrab final : public DesktopShortcuts {
 public:
  KeyGrab(Display* display, ShortcutActivated activated);
  ~KeyGrab() override;
  KeyGrab(const KeyGrab&) = delete;
  KeyGrab& operator=(const KeyGrab&) = delete;
  void bind(std::vector<GlobalShortcut> shortcuts, std::function<void(Result<BoundShortcuts>)> done) override;
  // From the event filter: true when the event was one of ours.
  bool filter(const XEvent& event);

 private:
  struct Grab {
    std::string id;
    KeyCode code = 0;
    unsigned int modifiers = 0;
    bool held = false;
  };
  void release_all();
  // Caps Lock and Num Lock take part in X's comparison: each combination is grabbed in all four.
  std::array<unsigned int, 4> lock_states() const;

  Display* display_;
  ShortcutActivated activated_;
  unsigned int num_lock_ = 0;
  std::vector<Grab> grabs_;
};

}  // namespace zentimo::platform::gtk
