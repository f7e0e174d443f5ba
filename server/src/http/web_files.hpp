// The browser edition served beside the API: every file of a built interface folder (dist/),
// read once at start into a fixed table, answered with its content type and a cache lifetime
// that suits its name. Requests never reach the file system, so no path can leave the table.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_message.hpp"

namespace vorenta::server {

class WebFiles {
 public:
  /// Reads every file under `folder`; raises std::runtime_error when it cannot be read or
  /// holds no index.html.
  explicit WebFiles(const std::string& folder);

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
};

/// The content type for a file name, by its ending.
std::string webContentType(std::string_view name);

/// Whether the build gave the file a content hash in its name (under /assets/), so its bytes
/// never change under that name and browsers may keep it for a year.
bool isContentHashed(std::string_view path);

/// Whether an Accept-Encoding header accepts Brotli ("br", not refused with q=0).
bool acceptsBrotli(std::string_view acceptEncoding);

}  // namespace vorenta::server
