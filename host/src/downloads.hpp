// Names of downloaded files: what a page suggests becomes one plain file name inside the
// download folder, numbered so it never replaces a file already there; and what the page is told
// once a download has ended. Platform-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorenta::host {

/// The name to save a download under. Only the part after the last "/" or "\" counts; control
/// characters are dropped; spaces and dots at either end are trimmed (a leading dot would hide
/// the file, a lone ".." would leave the folder); the result is cut to 240 bytes (room for a
/// number) without splitting a character or losing the extension. Empty becomes "download".
std::string safeFileName(std::string_view suggested);

/// The name of the `number`th file saved as `name`: `name` itself for 1, otherwise `number` in
/// brackets before the extension: "a.png", 2 → "a (2).png"; "a", 3 → "a (3)". The platform
/// tries 1, 2, 3 … until one is free.
std::string numberedName(std::string_view name, int number);

/// Where a download was saved: the file's name and its folder.
struct SavedDownload {
  std::string name;
  std::string folder;
};

/// The folder as a person reads it: the home folder as "~", a folder inside it from "~/".
std::string displayedFolder(std::string_view folder, std::string_view home);

/// The event the page hears when a download it started has ended, as a script to run in it:
/// "vorenta-download-ended" on the document, its detail the JSON text {"suggested": the name
/// the page suggested, "saved": true, "name", "folder"} or {"suggested", "saved": false}. The
/// folder is shown as displayedFolder gives it.
std::string downloadEndedScript(std::string_view suggested,
                                const std::optional<SavedDownload>& saved, std::string_view home);

}  // namespace vorenta::host
