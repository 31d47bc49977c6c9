// The reference for the shell's start: a bare WebKitGTK window that loads the same desktop page from
// memory under the same scheme, with nothing else. Prints the same stages as start_bench.cpp
// ("setup" when the window is made, no "shell").
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/shell/start_stages.hpp"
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

int main() {
  Bare bare;
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "shell", serve, &bare, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "shell");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "shell");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 760);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto& stages = static_cast<Bare*>(data)->stages;
                     if (event == WEBKIT_LOAD_STARTED) stages.mark("started");
                     if (event == WEBKIT_LOAD_COMMITTED) stages.mark("committed");
                     if (event == WEBKIT_LOAD_FINISHED) {
                       stages.mark("finished");
                       gtk_main_quit();
                     }
                   }),
                   &bare);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "shell://localhost/desktop/");
  gtk_widget_show_all(window);
  bare.stages.mark("setup");
  gtk_main();
  bare.stages.print();
  gtk_widget_destroy(window);
  return 0;
}
