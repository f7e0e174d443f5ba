#include "download_folder.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "downloads.hpp"
#include "gobject.hpp"

namespace vorenta::host::gtk {
namespace {

struct PendingDownload {
  std::string suggested;  ///< the name the page asked for, as it knows the download by
  std::string folder;
  std::string name;       ///< the safe name asked for; numbered when taken at the end
  std::string temporary;  ///< the hidden file the engine writes
  bool failed = false;
};

std::string downloadFolder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // GLib answers the home folder itself when no download folder is configured.
  if (folder == nullptr) folder = g_get_home_dir();
  g_mkdir_with_parents(folder, 0700);
  return folder;
}

// Renames without ever replacing a file: the first free numbered name wins, also against a file
// that appears between the check and the rename. Gives the name it took.
std::optional<std::string> moveIntoPlace(const PendingDownload& pending) {
  for (int number = 1; number < 10000; ++number) {
    std::string candidate = numberedName(pending.name, number);
    const std::string target = pending.folder + "/" + candidate;
    if (renameat2(AT_FDCWD, pending.temporary.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) == 0) {
      return candidate;
    }
    if (errno == EEXIST) continue;
    // File systems without RENAME_NOREPLACE: a hard link also refuses to replace.
    if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
    if (link(pending.temporary.c_str(), target.c_str()) == 0) {
      g_unlink(pending.temporary.c_str());
      return candidate;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// The page waits to hear where its file went, so its toast can say (or that it was not saved).
void tellPage(WebKitDownload* download, const PendingDownload& pending,
              const std::optional<std::string>& savedName) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view == nullptr) return;
  std::optional<SavedDownload> saved;
  if (savedName) saved = SavedDownload{*savedName, pending.folder};
  const std::string script = downloadEndedScript(pending.suggested, saved, g_get_home_dir());
  // The page's own world: the page listens there. Nothing comes back, so nothing is awaited.
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& pending = *static_cast<PendingDownload*>(data);
  pending.suggested = suggested != nullptr ? suggested : "";
  pending.folder = downloadFolder();
  pending.name = safeFileName(pending.suggested);
  // A hidden, unique file of our own that the engine may overwrite.
  std::string pattern = pending.folder + "/.vorenta-download-XXXXXX";
  const int descriptor = g_mkstemp_full(pattern.data(), O_RDWR, 0600);
  if (descriptor < 0) {
    webkit_download_cancel(download);
    return TRUE;
  }
  close(descriptor);
  pending.temporary = pattern;
  const GText uri(g_filename_to_uri(pending.temporary.c_str(), nullptr, nullptr));
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void onFailed(WebKitDownload* /*download*/, GError* /*error*/, gpointer data) {
  static_cast<PendingDownload*>(data)->failed = true;
}

// "finished" comes after "failed" too; the pending record goes with the download object.
void onFinished(WebKitDownload* download, gpointer data) {
  const auto& pending = *static_cast<PendingDownload*>(data);
  if (pending.temporary.empty()) {
    tellPage(download, pending, std::nullopt);
    return;
  }
  const std::optional<std::string> saved = pending.failed ? std::nullopt : moveIntoPlace(pending);
  if (!saved) g_unlink(pending.temporary.c_str());
  tellPage(download, pending, saved);
}

void onDownloadStarted(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer /*data*/) {
  auto pending = std::make_unique<PendingDownload>();
  PendingDownload* record = pending.get();
  g_object_set_data_full(G_OBJECT(download), "vorenta-pending-download", pending.release(),
                         [](gpointer object) {
                           std::unique_ptr<PendingDownload>(static_cast<PendingDownload*>(object));
                         });
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), record);
  g_signal_connect(download, "failed", G_CALLBACK(onFailed), record);
  g_signal_connect(download, "finished", G_CALLBACK(onFinished), record);
}

}  // namespace

void saveDownloadsToDownloadFolder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
}

}  // namespace vorenta::host::gtk
