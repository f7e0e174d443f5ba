// The browser edition served beside the API: every file of a built interface folder (dist/),
// read once at start into a fixed table, answered with its content type, a cache lifetime that
// suits its name and the pages' content policy. Requests never reach the file system, so no
// path can leave the table; the table holds no file from outside the folder and no dotfile.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_message.hpp"

namespace vorenta::server {

class WebFiles {
 public:
  /// Reads every file under `folder`, each named by its path below it as written there. A
  /// symbolic link is taken only when it leads to a file inside the folder; no folder link is
  /// entered, and names starting with a dot (".env", ".git/") are left out, except the folder
  /// ".well-known" (RFC 8615), whose own dotfiles are still left out. Every answer carries
  /// `contentSecurityPolicy` and the headers that keep pages out of frames and features.
  /// Raises std::runtime_error when the folder cannot be read or holds no index.html.
  WebFiles(const std::string& folder, std::string contentSecurityPolicy);

  /// The answer for a GET of `path` ("/" is the start page), or nothing when it is not in the
  /// table. `acceptEncoding` is the request's Accept-Encoding header: a client that takes
  /// Brotli gets the compressed copy where there is one.
  std::optional<HttpAnswer> answer(std::string_view path, std::string_view acceptEncoding) const;

  std::size_t size() const { return files_.size(); }

 private:
  struct File {
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<const std::string> brotli;  // null when compression does not pay
    std::string type;
    std::string cacheControl;
  };
  std::map<std::string, File, std::less<>> files_;
  std::string contentSecurityPolicy_;
};

/// The Permissions-Policy of the edition's pages: no device or sensor the interface never uses.
inline constexpr std::string_view kPagePermissions =
    "accelerometer=(), camera=(), geolocation=(), gyroscope=(), magnetometer=(), "
    "microphone=(), payment=(), usb=()";

/// Whether a path below the folder ("assets/x.js") may be served: no part of it starts with a
/// dot, bar a leading ".well-known" folder.
bool isServableName(const std::filesystem::path& relative);

/// The Content-Type header for a file name: the shared table's type, text with its charset.
std::string webContentType(std::string_view name);

/// Whether the build gave the file a content hash in its name (under /assets/), so its bytes
/// never change under that name and browsers may keep it for a year.
bool isContentHashed(std::string_view path);

/// Whether an Accept-Encoding header accepts Brotli ("br", not refused with q=0).
bool acceptsBrotli(std::string_view acceptEncoding);

}  // namespace vorenta::server
