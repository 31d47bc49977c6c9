#include "platform/gtk/main_thread.hpp"

#include <glib.h>

namespace zentimo::platform::gtk {

Result<> MainThread::post(std::function<void()> task) {
  if (stopped_) return fail("the event loop has ended");
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return {};
}

}  // namespace zentimo::platform::gtk
