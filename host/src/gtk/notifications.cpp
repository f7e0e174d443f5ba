#include "notifications.hpp"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "gobject.hpp"

namespace vorenta::host::gtk {
namespace {

struct PendingNotification {
  NotificationRequest request;
  std::string applicationId;
};

// libnotify's connection to the bus is created lazily and without a lock of its own.
std::mutex notifyLock;

// Whether the notification server reads markup in bodies; asked each time, since the daemon
// may be replaced while the program runs.
bool serverReadsMarkup() {
  GList* capabilities = notify_get_server_caps();
  bool markup = false;
  for (GList* item = capabilities; item != nullptr; item = item->next) {
    markup = markup || std::string_view(static_cast<const char*>(item->data)) == "body-markup";
  }
  g_list_free_full(capabilities, g_free);
  return markup;
}

// libnotify talks to the desktop synchronously; off the main thread a slow or missing
// notification daemon never freezes the window.
void showOnWorker(GTask* /*task*/, gpointer /*source*/, gpointer data,
                  GCancellable* /*cancellable*/) {
  const auto& pending = *static_cast<PendingNotification*>(data);
  const std::lock_guard lock(notifyLock);
  const std::string body = notificationBody(pending.request.body, serverReadsMarkup());
  GRef<NotifyNotification> notification(
      notify_notification_new(pending.request.title.c_str(), body.empty() ? nullptr : body.c_str(),
                              pending.applicationId.c_str()));
  notify_notification_set_hint(notification.get(), "desktop-entry",
                               g_variant_new_string(pending.applicationId.c_str()));
  // A failure is not the page's business: the bridge reports nothing back.
  notify_notification_show(notification.get(), nullptr);
}

}  // namespace

DesktopNotifier::DesktopNotifier(const std::string& productName, std::string applicationId)
    : applicationId_(std::move(applicationId)) {
  notify_init(productName.c_str());
}

DesktopNotifier::~DesktopNotifier() {
  const std::lock_guard lock(notifyLock);
  notify_uninit();
}

void DesktopNotifier::show(const NotificationRequest& request) const {
  auto pending =
      std::make_unique<PendingNotification>(PendingNotification{request, applicationId_});
  GRef<GTask> task(g_task_new(nullptr, nullptr, nullptr, nullptr));
  g_task_set_task_data(task.get(), pending.release(), [](gpointer data) {
    std::unique_ptr<PendingNotification>(static_cast<PendingNotification*>(data));
  });
  g_task_run_in_thread(task.get(), showOnWorker);
}

}  // namespace vorenta::host::gtk
