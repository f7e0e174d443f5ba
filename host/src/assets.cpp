#include "assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vorenta::host {
namespace {

constexpr std::string_view kStartPageKey = "/index.html";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is, as browsers do.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one
// (stray continuation bytes, overlong forms, surrogates, code points above U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string replaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8SequenceLength(text);
    if (length == 0) {
      out += kReplacementCharacter;
      text.remove_prefix(1);
    } else {
      out += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

// Signatures of content whose type does not depend on its name.
std::optional<std::string_view> sniffedType(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) return "image/gif";
  if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) {
    return "image/webp";
  }
  if (bytes.starts_with("\0\0\1\0"sv)) return "image/vnd.microsoft.icon";
  // Without this the engine's module would be served by its name's fallback (text/html), and
  // the page's streaming compile refuses anything but application/wasm.
  if (bytes.starts_with("\0asm"sv)) return "application/wasm";
  const auto start = bytes.find_first_not_of(" \t\r\n\f");
  if (start != std::string_view::npos) {
    const std::string_view text = bytes.substr(start);
    if (startsWithIgnoringCase(text, "<!doctype html") || startsWithIgnoringCase(text, "<html")) {
      return "text/html";
    }
  }
  return std::nullopt;
}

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
  std::string decoded = replaceInvalidUtf8(percentDecode(path));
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

std::string_view contentType(std::string_view bytes, std::string_view name) {
  if (const auto sniffed = sniffedType(bytes)) return *sniffed;
  const auto dot = name.rfind('.');
  const std::string_view ending = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTypes{{
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
  }};
  for (const auto& [known, type] : kTypes) {
    if (ending == known) return type;
  }
  return "text/html";
}

AssetResponse serveAsset(const AssetTable& table, std::string_view address, std::string_view origin,
                         std::string_view policy) {
  const std::string name = assetName(requestPath(address));
  AssetResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  response.headers.emplace_back("Content-Security-Policy", std::string(policy));
  for (const std::string& key : candidateKeys(name)) {
    if (auto bytes = table.read(key)) {
      response.contentType = contentType(*bytes, name);
      response.body = std::move(*bytes);
      return response;
    }
  }
  response.status = 404;
  response.contentType = "text/plain";
  return response;
}

}  // namespace vorenta::host
