// The interface's files, carried Brotli-compressed inside the executable, and how a request of
// the web view finds one of them.
//
// Everything here is pure: no toolkit, no file system. The platform file turns a request of its
// web engine into `serveAsset` and the answer back into the engine's response type.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorenta::host {

/// One file of the front-end build. `key` is its path with "/" separators and a leading "/".
struct AssetEntry {
  std::string_view key;
  const unsigned char* data = nullptr;  ///< Brotli-compressed bytes
  std::size_t size = 0;                 ///< compressed size
  std::size_t unpackedSize = 0;         ///< size the bytes must decompress to
};

/// The immutable table of assets, sorted by key (the packer writes it that way).
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  /// The entry with exactly this key, found by binary search.
  const AssetEntry* find(std::string_view key) const;
  /// The decompressed bytes of the entry with this key; none when the key is absent or its
  /// bytes do not decompress to exactly the recorded size.
  std::optional<std::string> read(std::string_view key) const;

  std::span<const AssetEntry> entries() const { return entries_; }
  /// True when the keys are in strictly ascending order, which `find` relies on.
  bool isSorted() const;

 private:
  std::span<const AssetEntry> entries_;
};

/// Decompresses one entry; none when the bytes are not a Brotli stream of exactly `unpackedSize`.
std::optional<std::string> decompress(const AssetEntry& entry);

/// The table linked into this executable (generated from the front-end build).
AssetTable embeddedAssets();

/// The path of a request address: what follows the authority, up to the first "?" or "#".
/// Addresses without an authority are taken as a path already.
std::string_view requestPath(std::string_view address);

/// The asset name of a request path: steps "drop one trailing slash", "percent-decode (invalid
/// UTF-8 becomes U+FFFD)", "empty means index.html, otherwise drop one leading slash".
std::string assetName(std::string_view path);

/// The table key of a name: segments split at "/" and "\", empty and "." segments dropped,
/// ".." kept as it is, joined by "/" behind a leading "/".
std::string assetKey(std::string_view name);

/// The keys tried for a name, in order: the name, the name + ".html", the name + "/index.html",
/// and the start page.
std::vector<std::string> candidateKeys(std::string_view name);

/// What the web view gets for a request.
struct AssetResponse {
  int status = 200;         ///< 200, or 404 when not even the start page decodes (a broken build)
  std::string contentType;  ///< the media type of the file served, by its name
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

/// Answers a request address of the application origin from the table. `origin` is the window's
/// origin, named in the CORS header; `policy` is sent as the Content-Security-Policy.
AssetResponse serveAsset(const AssetTable& table, std::string_view address, std::string_view origin,
                         std::string_view policy);

}  // namespace vorenta::host
