// The GTK 3 + WebKitGTK backend of platform.hpp. Its parts live beside it in this folder: the
// private origin (scheme), notifications, the bridge's handler, the navigation policy, the
// claim on the profile and the window; nothing outside this folder includes a toolkit header.
#include <gtk/gtk.h>
#include <pthread.h>

#include "platform.hpp"
#include "rendering.hpp"
#include "shell.hpp"
#include "single_instance.hpp"
#include "window.hpp"

namespace vorenta::host {

namespace gtk {

void fail(Shell& shell, std::string message) {
  if (!shell.failure) shell.failure = std::move(message);
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace gtk

namespace platform {

bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool sized = pthread_attr_setstacksize(&attributes, stackBytes) == 0;
  pthread_t thread{};
  auto entry = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  const bool created = sized && pthread_create(&thread, &attributes, entry,
                                               const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) return false;
  return pthread_join(thread, nullptr) == 0;
}

std::optional<std::string> runShell(const HostConfig& config) {
  // Without a GPU the web engine's GL painting runs on Mesa's software rasteriser: the same
  // pixels as its own CPU painting, but through GL contexts and caches that held 80 MiB more in
  // the web process with the heavy list. Set before any thread starts; the web process inherits
  // it, and a value the user set wins.
  if (!hasRenderNode("/dev/dri")) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  // The program name is the window class, which the desktop entry matches by the identifier.
  g_set_prgname(config.identifier.c_str());
  g_set_application_name(config.productName.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");

  gtk::Shell shell(config);
  // A second start on the same profile has raised the first window and ends without one.
  if (!gtk::claimProfile(shell)) return std::nullopt;
  if (auto error = gtk::openWindow(shell)) {
    if (shell.window != nullptr) gtk_widget_destroy(shell.window);
    return error;
  }
  gtk_main();
  return shell.failure;
}

}  // namespace platform
}  // namespace vorenta::host
