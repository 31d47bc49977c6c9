// The reference for the shell: a bare WebKitGTK window that loads the same desktop page from
// memory under the same scheme, with nothing else, keeping its page data where the shell keeps
// its own. Measures as start_bench.cpp does, in the modes "signed-out", "panel" and "idle" (its
// soak with one minute shown, then hidden for HIDDEN_MINUTES); "setup" when the window is made, no
// "shell"; the dashboard is asked for as the shell does, maximised.
#include <string_view>

#include "bench/shell/page_watch.hpp"
#include "shell/pages/page_resolver.hpp"

using namespace zentimo;

namespace {

struct Bare {
  bench::StartStages stages;
  shell::pages::PageServer pages{shell::pages::embedded_pages()};
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto& bare = *static_cast<Bare*>(data);
  bare.stages.mark("request");
  auto answer = bare.pages.serve(webkit_uri_scheme_request_get_path(request));
  auto* keep = new std::shared_ptr<const void>(answer.keep);
  GBytes* bytes = g_bytes_new_with_free_func(answer.body.data(), answer.body.size(),
                                             [](gpointer keep) { delete static_cast<std::shared_ptr<const void>*>(keep); },
                                             keep);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "signed-out";
  Bare bare;
  g_set_prgname("zentimo");
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "shell", serve, &bare, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "shell");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "shell");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 760);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  bench::watch_load(view, bare.stages);
  webkit_web_view_load_uri(view, bench::kDesktopPage);
  gtk_widget_show_all(window);
  bare.stages.mark("setup");
  bool measured = false;
  if (mode == "panel")
    measured = bench::measure_panel_and_dashboard(bare.stages, view, [&] {
      gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
      gtk_window_maximize(GTK_WINDOW(window));
      webkit_web_view_load_uri(view, "shell://localhost/");
    });
  else if (mode == "idle")
    measured = bench::measure_idle(bare.stages, {.shown_minutes = 1,
                                                 .hidden_minutes = bench::minutes_from("HIDDEN_MINUTES", 5),
                                                 .hide = [&] {
                                                   gtk_widget_hide(window);
                                                   return true;
                                                 },
                                                 .title_changes = {}});
  else if ((measured = bench::wait_for([&] { return bare.stages.has("finished"); }, 60000)))
    bare.stages.value("pss_kib", static_cast<double>(bench::tree_pss_kib()));
  if (!measured) {
    fmt::print(stderr, "the bare window's pages did not show\n");
    return 1;
  }
  bare.stages.print();
  gtk_widget_destroy(window);
  return 0;
}
