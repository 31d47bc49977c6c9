#include "platform/gtk/gtk_probe.hpp"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <fmt/core.h>

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/gtk/tray_indicator.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/wait.hpp"

namespace zentimo::platform::gtk_probe {

namespace {

gtk::WebWindow& web(Window& window) { return dynamic_cast<gtk::WebWindow&>(window); }
gtk::TrayIndicator& indicator(TrayIcon& tray) { return dynamic_cast<gtk::TrayIndicator&>(tray); }

GtkMenuItem* find_item(GtkMenu* menu, std::string_view id) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkMenuItem* found = nullptr;
  for (GList* node = children; node && !found; node = node->next) {
    auto* item = GTK_MENU_ITEM(node->data);
    if (const auto* item_id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "zentimo-item-id")))
      if (id == item_id) found = item;
    if (!found)
      if (GtkWidget* submenu = gtk_menu_item_get_submenu(item)) found = find_item(GTK_MENU(submenu), id);
  }
  g_list_free(children);
  return found;
}

}  // namespace

WindowState window_state(Window& window) {
  auto& w = web(window);
  const char* uri = webkit_web_view_get_uri(w.web_view());
  return {static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w.gtk_window()))),
          w.maximized(),
          w.minimized(),
          static_cast<bool>(gtk_window_is_active(w.gtk_window())),
          static_cast<bool>(gtk_window_get_resizable(w.gtk_window())),
          gtk_widget_get_allocated_width(GTK_WIDGET(w.web_view())),
          gtk_widget_get_allocated_height(GTK_WIDGET(w.web_view())),
          uri ? uri : ""};
}

std::string fixed_size(Window& window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(web(window).gtk_window()));
  XSizeHints hints{};
  long supplied = 0;
  if (!surface || !XGetWMNormalHints(GDK_WINDOW_XDISPLAY(surface), GDK_WINDOW_XID(surface), &hints, &supplied))
    return "";
  const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
                     hints.min_height == hints.max_height;
  return fixed ? fmt::format("{} x {}", hints.min_width, hints.min_height) : "";
}

void request_close(Window& window) { gtk_window_close(web(window).gtk_window()); }

void load_uri(Window& window, const std::string& uri) { webkit_web_view_load_uri(web(window).web_view(), uri.c_str()); }

void show_console(Window& window) {
  g_object_set(webkit_web_view_get_settings(web(window).web_view()), "enable-write-console-messages-to-stdout", TRUE,
               nullptr);
}

void load_html(Window& window, const std::string& html, const std::string& base_uri) {
  webkit_web_view_load_html(web(window).web_view(), html.c_str(), base_uri.c_str());
}

// The answer outlives a wait that gives up: the page may still answer after the timeout.
Result<std::string> run_script(Window& window, const std::string& body) {
  struct Outcome {
    bool done = false;
    Result<std::string> value = fail("no answer");
  };
  auto outcome = std::make_shared<Outcome>();
  webkit_web_view_call_async_javascript_function(
      web(window).web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Outcome>> held(static_cast<std::shared_ptr<Outcome>*>(data));
        auto& outcome = **held;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) {
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          outcome.value = std::string(json ? json : "null");
          g_free(json);
          g_object_unref(value);
        } else {
          outcome.value = fail(error ? error->message : "the script failed");
          g_clear_error(&error);
        }
        outcome.done = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  if (!wait_until([&] { return outcome->done; })) return fail("the script did not answer");
  return outcome->value;
}

void add_start_script(Window& window, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(web(window).web_view()), script);
  webkit_user_script_unref(script);
}

std::string tray_label(TrayIcon& tray) {
  const char* label = app_indicator_get_label(indicator(tray).indicator());
  return label ? label : "";
}

std::string tray_label_guide(TrayIcon& tray) {
  const char* guide = app_indicator_get_label_guide(indicator(tray).indicator());
  return guide ? guide : "";
}

void on_tray_label(TrayIcon& tray, std::function<void(std::string_view)> handler) {
  g_signal_connect_data(indicator(tray).indicator(), APP_INDICATOR_SIGNAL_NEW_LABEL,
                        G_CALLBACK(+[](AppIndicator*, const char* label, const char*, gpointer data) {
                          (*static_cast<std::function<void(std::string_view)>*>(data))(label ? label : "");
                        }),
                        new std::function<void(std::string_view)>(std::move(handler)),
                        [](gpointer data, GClosure*) { delete static_cast<std::function<void(std::string_view)>*>(data); },
                        G_CONNECT_DEFAULT);
}

bool click_tray_item(TrayIcon& tray, std::string_view id) {
  GtkMenuItem* item = find_item(indicator(tray).menu(), id);
  if (!item) return false;
  gtk_menu_item_activate(item);
  return true;
}

void on_load(Window& window, std::function<void(std::string_view)> handler) {
  g_signal_connect_data(web(window).web_view(), "load-changed",
                        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                          auto& handler = *static_cast<std::function<void(std::string_view)>*>(data);
                          if (event == WEBKIT_LOAD_STARTED) handler("started");
                          if (event == WEBKIT_LOAD_COMMITTED) handler("committed");
                          if (event == WEBKIT_LOAD_FINISHED) handler("finished");
                        }),
                        new std::function<void(std::string_view)>(std::move(handler)),
                        [](gpointer data, GClosure*) { delete static_cast<std::function<void(std::string_view)>*>(data); },
                        G_CONNECT_DEFAULT);
}

Result<> snapshot(Window& window, const std::string& png_path) {
  struct Outcome {
    bool done = false;
    Result<> written = fail("no snapshot");
  };
  auto outcome = std::make_shared<Outcome>();
  auto* held = new std::pair<std::shared_ptr<Outcome>, std::string>(outcome, png_path);
  webkit_web_view_get_snapshot(
      web(window).web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::pair<std::shared_ptr<Outcome>, std::string>> held(
            static_cast<std::pair<std::shared_ptr<Outcome>, std::string>*>(data));
        auto& [outcome, path] = *held;
        GError* error = nullptr;
        if (cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
          if (cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS)
            outcome->written = {};
          else
            outcome->written = fail("cannot write " + path);
          cairo_surface_destroy(surface);
        } else {
          outcome->written = fail(error ? error->message : "no snapshot");
          g_clear_error(&error);
        }
        outcome->done = true;
      },
      held);
  if (!wait_until([&] { return outcome->done; })) return fail("the snapshot did not come");
  return outcome->written;
}

int text_width(const std::string& text) {
  GtkWidget* label = gtk_label_new(nullptr);
  g_object_ref_sink(label);
  PangoLayout* layout = gtk_widget_create_pango_layout(label, text.c_str());
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  g_object_unref(label);
  return width;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  return platform::wait_until(done, std::chrono::milliseconds(timeout_ms), [] {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  });
}

std::vector<std::string> notifications_shown() {
  char* out = nullptr;
  gint status = 0;
  const char* argv[] = {"dunstctl", "history", nullptr};
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                    &status, nullptr))
    return {};
  const auto history = nlohmann::json::parse(out ? out : "", nullptr, false);
  g_free(out);
  std::vector<std::string> shown;
  if (history.is_discarded() || !history.contains("data")) return {};
  for (const auto& group : history["data"])
    for (const auto& item : group)
      shown.push_back(item["summary"]["data"].get<std::string>() + " | " + item["body"]["data"].get<std::string>());
  return shown;
}

}  // namespace zentimo::platform::gtk_probe
