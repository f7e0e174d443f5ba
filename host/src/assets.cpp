#include "assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

#include "vorenta/content_types.hpp"
#include "vorenta/percent_encoding.hpp"
#include "vorenta/utf8.hpp"

namespace vorenta::host {
namespace {

constexpr std::string_view kStartPageKey = "/index.html";

}  // namespace

const AssetEntry* AssetTable::find(std::string_view key) const {
  const auto found = std::lower_bound(
      entries_.begin(), entries_.end(), key,
      [](const AssetEntry& entry, std::string_view wanted) { return entry.key < wanted; });
  if (found == entries_.end() || found->key != key) return nullptr;
  return &*found;
}

std::optional<std::string> AssetTable::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return decompress(*entry);
}

bool AssetTable::isSorted() const {
  return std::adjacent_find(entries_.begin(), entries_.end(),
                            [](const AssetEntry& a, const AssetEntry& b) {
                              return !(a.key < b.key);
                            }) == entries_.end();
}

std::optional<std::string> decompress(const AssetEntry& entry) {
  if (entry.data == nullptr && entry.size > 0) return std::nullopt;
  std::string out(entry.unpackedSize, '\0');
  std::size_t decodedSize = out.size();
  // The one-shot decoder fails when the output would not fit, so a stream that unpacks to more
  // than the recorded size counts as corrupt instead of growing without bound.
  const auto result = BrotliDecoderDecompress(entry.size, entry.data, &decodedSize,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != entry.unpackedSize) {
    return std::nullopt;
  }
  return out;
}

std::string_view requestPath(std::string_view address) {
  std::string_view path = address;
  if (const auto scheme = address.find("://"); scheme != std::string_view::npos) {
    const std::string_view rest = address.substr(scheme + 3);
    const auto pathStart = rest.find_first_of("/?#");
    path = pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);
  }
  return path.substr(0, path.find_first_of("?#"));
}

std::string assetName(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = replaceInvalidUtf8(percentDecodeLenient(path, PlusSign::Itself));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string assetKey(std::string_view name) {
  std::string key;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = std::min(name.find_first_of("/\\", start), name.size());
    const std::string_view segment = name.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key.empty() ? std::string("/") : key;
}

std::vector<std::string> candidateKeys(std::string_view name) {
  const std::string text(name);
  return {assetKey(text), assetKey(text + ".html"), assetKey(text + "/index.html"),
          std::string(kStartPageKey)};
}

AssetResponse serveAsset(const AssetTable& table, std::string_view address, std::string_view origin,
                         std::string_view policy) {
  const std::string name = assetName(requestPath(address));
  AssetResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  response.headers.emplace_back("Content-Security-Policy", std::string(policy));
  for (const std::string& key : candidateKeys(name)) {
    if (auto bytes = table.read(key)) {
      // Typed by the file served, not the name asked for: "/privacy" is privacy.html, and a
      // missing style sheet gets the start page as HTML.
      response.contentType = contentTypeOfFile(key).mediaType;
      response.body = std::move(*bytes);
      return response;
    }
  }
  response.status = 404;
  response.contentType = "text/plain";
  return response;
}

}  // namespace vorenta::host
