#include "single_instance.hpp"

#include <gtk/gtk.h>

#include <string>

#include "shell.hpp"

namespace vorenta::host::gtk {
namespace {

// The second start's "activate" arrives over the bus; the window comes forward as the launcher's
// click meant it to.
void onActivate(GApplication* /*application*/, gpointer data) {
  const auto& shell = *static_cast<Shell*>(data);
  if (shell.window != nullptr) gtk_window_present(GTK_WINDOW(shell.window));
}

std::string instanceName(const std::string& identifier, const std::string& dataFolder) {
  // Bus name elements may not start with a digit, hence the letter before the hash.
  const GText hash(g_compute_checksum_for_string(G_CHECKSUM_SHA256, dataFolder.c_str(), -1));
  return identifier + ".p" + std::string(hash.get()).substr(0, 32);
}

}  // namespace

bool claimProfile(Shell& shell) {
  const std::string dataFolder =
      shell.config.profileFolders(g_get_user_data_dir(), g_get_user_cache_dir()).data;
  const std::string name = instanceName(shell.config.identifier, dataFolder);
  if (!g_application_id_is_valid(name.c_str())) return true;
  shell.instance.reset(g_application_new(name.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  if (!g_application_register(shell.instance.get(), nullptr, nullptr)) return true;
  if (!g_application_get_is_remote(shell.instance.get())) {
    g_signal_connect(shell.instance.get(), "activate", G_CALLBACK(onActivate), &shell);
    return true;
  }
  g_application_activate(shell.instance.get());
  // The call is only queued; it must leave before this process does.
  if (GDBusConnection* bus = g_application_get_dbus_connection(shell.instance.get())) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return false;
}

}  // namespace vorenta::host::gtk
