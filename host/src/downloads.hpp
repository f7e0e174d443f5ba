// Names of downloaded files: what a page suggests becomes one plain file name inside the
// download folder, numbered so it never replaces a file already there. Platform-free.
#pragma once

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

}  // namespace vorenta::host
