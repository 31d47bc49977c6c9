#pragma once
// A GTK window holding one web view: the shell's pages, the bridge into them, and the access rule
// that keeps pages of other origins away from it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace zentimo::platform::gtk {

class WebWindow final : public Window {
 public:
  // Main thread.
  WebWindow(MainThread& main, const ShellConfig& config, WindowConfig window);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const override { return config_.label; }
  Result<> show() override;
  Result<> hide() override;
  Result<> set_focus() override;
  Result<> set_resizable(bool resizable) override;
  Result<> maximize() override;
  Result<> unmaximize() override;
  Result<> minimize() override;
  bool visible() override;
  Result<> set_inner_size(LogicalSize size) override;
  Result<> eval(std::string script) override;
  void on_close_requested(std::function<CloseAction()> handler) override;

  // For the backend's tests; main thread.
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }
  bool maximized() const { return maximized_; }
  bool minimized() const { return minimized_; }

 private:
  Result<> on_main(std::function<void()> step);
  void pin_fixed_size();
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);

  MainThread& main_;
  const ShellConfig& shell_;
  WindowConfig config_;
  LogicalSize size_;  // the inner size last asked for
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::function<CloseAction()> close_handler_;
  bool maximized_ = false;
  bool minimized_ = false;
};

// Registers the shell's URL scheme (secure, CORS-enabled) on the default web context; main thread.
void register_page_scheme(const ShellConfig& config);

}  // namespace zentimo::platform::gtk
