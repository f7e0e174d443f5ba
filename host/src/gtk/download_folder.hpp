// Downloads the page starts (export, share picture): saved into the user's download folder.
#pragma once

#include <webkit2/webkit2.h>

namespace vorenta::host::gtk {

/// Saves every download of `context` into the XDG download folder (the home folder when there
/// is none) under its suggested name, made safe and unique. The file is written under a hidden
/// temporary name and renamed when complete; a failed download leaves nothing behind. Either
/// way the page that started it hears how it ended (downloadEndedScript).
void saveDownloadsToDownloadFolder(WebKitWebContext* context);

}  // namespace vorenta::host::gtk
