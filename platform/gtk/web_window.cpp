#include "platform/gtk/web_window.hpp"

#include <fmt/core.h>
#include <libsoup/soup.h>

#include <memory>
#include <utility>

#include "platform/gtk/bridge_script.hpp"
#include "platform/gtk/origin.hpp"

namespace zentimo::platform::gtk {

namespace {

constexpr const char* kRefused = "the bridge is not available to this page";

std::string property_text(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  g_object_unref(value);
  return text;
}

std::string property_json(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text = "{}";
  if (!jsc_value_is_undefined(value)) {
    if (char* raw = jsc_value_to_json(value, 0)) {
      text = raw;
      g_free(raw);
    }
  }
  g_object_unref(value);
  return text;
}

// A frame's document may come from an allowed origin, from a blob of one, or be about:blank or
// about:srcdoc (which take the origin of the page that made them).
bool frame_allowed(const char* uri, const std::vector<std::string>& origins) {
  if (!uri) return false;
  std::string_view address = uri;
  if (address.starts_with("about:")) return true;
  if (address.starts_with("blob:")) address.remove_prefix(5);
  return origin_allowed(address, origins);
}

}  // namespace

WebWindow::WebWindow(MainThread& main, const ShellConfig& config, WindowConfig window)
    : main_(main), shell_(config), config_(std::move(window)), size_(config_.size) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), config_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(config_.size.width),
                              static_cast<int>(config_.size.height));
  gtk_window_set_resizable(GTK_WINDOW(window_), config_.resizable);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);

  content_ = webkit_user_content_manager_new();
  if (!shell_.bridge_origins.empty()) {
    std::vector<std::string> patterns;
    for (const auto& origin : shell_.bridge_origins) patterns.push_back(origin + "/*");
    std::vector<const char*> allow;
    for (const auto& pattern : patterns) allow.push_back(pattern.c_str());
    allow.push_back(nullptr);
    WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler, nullptr);
    g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                     G_CALLBACK(on_bridge_message), this);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_, nullptr));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // Each load starts its page afresh; the shell never goes back. A page kept in the back-forward
  // cache holds its IndexedDB connection while suspended, and the next page's opening of the same
  // database (the dashboard's after the panel's) then never completes.
  g_object_set(webkit_web_view_get_settings(view_), "enable-page-cache", FALSE, nullptr);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  pin_fixed_size();
  gtk_widget_show(GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, config_.url.c_str());

  if (config_.visible) gtk_widget_show(window_);
  if (config_.visible && config_.focused) gtk_window_present(GTK_WINDOW(window_));
}

WebWindow::~WebWindow() {
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
  g_object_unref(content_);
}

Result<> WebWindow::on_main(std::function<void()> step) {
  return main_.call(
      [step = std::move(step)]() -> Result<> {
        step();
        return {};
      },
      Result<>(fail("the event loop has ended")));
}

Result<> WebWindow::show() {
  return on_main([this] {
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
  });
}
Result<> WebWindow::hide() {
  return on_main([this] { gtk_widget_hide(window_); });
}
Result<> WebWindow::set_focus() {
  return on_main([this] {
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  });
}
// GTK keeps a window that is not resizable at the larger of the size asked for and its current
// size. Leaving the maximised shape, the current size stays the maximised one until the window
// manager answers, and a window manager that took that as the fixed size after the unmaximise
// kept the window large for good. A window with a size request of its own is held at that size.
void WebWindow::pin_fixed_size() {
  const bool fixed = !gtk_window_get_resizable(GTK_WINDOW(window_));
  const int width = fixed ? static_cast<int>(size_.width) : -1, height = fixed ? static_cast<int>(size_.height) : -1;
  gtk_widget_set_size_request(window_, width, height);
}

Result<> WebWindow::set_resizable(bool resizable) {
  return on_main([this, resizable] {
    gtk_window_set_resizable(GTK_WINDOW(window_), resizable);
    pin_fixed_size();
    // The new size limits go to the window manager now rather than at the next frame: a maximise
    // asked for right after (the dashboard's) is refused while the window still looks fixed-size.
    gtk_container_check_resize(GTK_CONTAINER(window_));
  });
}
Result<> WebWindow::maximize() {
  return on_main([this] { gtk_window_maximize(GTK_WINDOW(window_)); });
}
Result<> WebWindow::unmaximize() {
  return on_main([this] { gtk_window_unmaximize(GTK_WINDOW(window_)); });
}
Result<> WebWindow::minimize() {
  return on_main([this] {
    gtk_window_iconify(GTK_WINDOW(window_));
    gtk_widget_show(window_);
  });
}
bool WebWindow::visible() {
  return main_.call([this] { return static_cast<bool>(gtk_widget_get_visible(window_)); }, false);
}
Result<> WebWindow::set_inner_size(LogicalSize size) {
  return on_main([this, size] {
    size_ = size;
    pin_fixed_size();
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
  });
}

Result<> WebWindow::eval(std::string script) {
  return main_.post([this, script = std::move(script)] {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

void WebWindow::on_close_requested(std::function<CloseAction()> handler) {
  (void)on_main([this, handler = std::move(handler)] { close_handler_ = handler; });
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // The window is never destroyed by a close: without a handler that keeps it, it only hides.
  if (window->close_handler_ && window->close_handler_() == CloseAction::prevent) return TRUE;
  gtk_widget_hide(window->window_);
  return TRUE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

// A message does not say which frame sent it: only a view whose page is on an allowed origin is
// answered, and no frame of another origin loads inside such a page (on_decide_policy).
gboolean WebWindow::on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                      gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const char* uri = webkit_web_view_get_uri(window->view_);
  if (!uri || !origin_allowed(uri, window->shell_.bridge_origins) || !jsc_value_is_object(message) ||
      !window->shell_.invoke) {
    webkit_script_message_reply_return_error_message(reply, kRefused);
    return TRUE;
  }
  const auto command = property_text(message, "command");
  const auto args = property_json(message, "args");
  // Answered now or later, once; an answer that never comes (the shell quits first) is an error.
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool answered = false;
    ~Pending() {
      if (!answered) webkit_script_message_reply_return_error_message(reply, "the shell is quitting");
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };
  auto pending = std::make_shared<Pending>(webkit_script_message_reply_ref(reply),
                                           JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));
  window->shell_.invoke(command, args, [pending](Result<std::string> answer) {
    if (std::exchange(pending->answered, true)) return;
    if (!answer) {
      webkit_script_message_reply_return_error_message(pending->reply, answer.error().c_str());
      return;
    }
    JSCValue* value = jsc_value_new_from_json(pending->context, answer->c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  });
  return TRUE;
}

// Sub-frames of another origin never load; the top frame may leave for another origin, where the
// bridge then refuses it.
gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
  const char* uri = webkit_uri_request_get_uri(request);
  auto* window = static_cast<WebWindow*>(self);
  const char* page = webkit_web_view_get_uri(window->view_);
  if (page && origin_allowed(page, window->shell_.bridge_origins) && !frame_allowed(uri, window->shell_.bridge_origins)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void register_page_scheme(const ShellConfig& config) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(
      context, config.scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        const auto& shell = *static_cast<const ShellConfig*>(data);
        const std::string host = fmt::format("{}://localhost", shell.scheme);
        const std::string uri = webkit_uri_scheme_request_get_uri(request);
        SchemeResponse answer{404, "text/plain; charset=utf-8", "not found", nullptr};
        if (shell.serve && (uri == host || uri.starts_with(host + "/")))
          answer = shell.serve(webkit_uri_scheme_request_get_path(request));

        const auto size = answer.body.size();
        // The body is handed over without a copy; the bytes keep what holds it alive.
        GBytes* bytes = answer.keep ? g_bytes_new_with_free_func(
                                          answer.body.data(), size,
                                          [](gpointer keep) { delete static_cast<std::shared_ptr<const void>*>(keep); },
                                          new std::shared_ptr<const void>(std::move(answer.keep)))
                                    : g_bytes_new_static(answer.body.data(), size);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        g_bytes_unref(bytes);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        g_object_unref(stream);
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
        webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
      },
      const_cast<ShellConfig*>(&config), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.scheme.c_str());
}

}  // namespace zentimo::platform::gtk
