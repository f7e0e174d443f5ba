#include "http/web_files.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace vorenta::server {
namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// Pictures are compressed already; everything else is text or wasm, which shrinks well.
bool worthCompressing(std::string_view type) {
  return !type.starts_with("image/") || type == "image/svg+xml";
}

std::shared_ptr<const std::string> brotliOf(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  const bool done =
      BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                            bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            &size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (!done || size >= bytes.size()) return nullptr;
  out.resize(size);
  return std::make_shared<const std::string>(std::move(out));
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string webContentType(std::string_view name) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".ico", "image/vnd.microsoft.icon"},
  }};
  for (const auto& [ending, type] : kTypes) {
    if (name.ends_with(ending)) return std::string(type);
  }
  return "application/octet-stream";
}

bool isContentHashed(std::string_view path) {
  return path.starts_with("/assets/");
}

bool acceptsBrotli(std::string_view acceptEncoding) {
  std::string_view rest = acceptEncoding;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const auto semicolon = item.find(';');
    if (lowered(trimmed(item.substr(0, semicolon))) != "br") continue;
    if (semicolon == std::string_view::npos) return true;
    // "br;q=0" (or 0.0, 0.000) refuses it; any other weight, or none, accepts it.
    const std::string parameter = lowered(trimmed(item.substr(semicolon + 1)));
    if (!parameter.starts_with("q=")) return true;
    double weight = 1;
    const char* first = parameter.data() + 2;
    const char* last = parameter.data() + parameter.size();
    const auto [end, failure] = std::from_chars(first, last, weight);
    return failure != std::errc() || end != last || weight > 0;
  }
  return false;
}

WebFiles::WebFiles(const std::string& folder) {
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error);
  if (error) throw std::runtime_error("cannot read the web folder " + folder);
  for (const auto& entry : walk) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "/" + fs::relative(entry.path(), folder).generic_string();
    File file;
    file.bytes = std::make_shared<const std::string>(readWhole(entry.path()));
    file.type = webContentType(path);
    if (worthCompressing(file.type)) file.brotli = brotliOf(*file.bytes);
    // The start page and the offline worker must be fetched anew, or a browser would keep
    // running an old build; other names without a hash are checked on every use as well.
    file.cacheControl = isContentHashed(path) ? "public, max-age=31536000, immutable" : "no-cache";
    files_.emplace(path, std::move(file));
  }
  if (!files_.contains("/index.html")) {
    throw std::runtime_error("the web folder " + folder + " holds no index.html");
  }
}

std::optional<HttpAnswer> WebFiles::answer(std::string_view path,
                                           std::string_view acceptEncoding) const {
  const auto found = files_.find(path == "/" ? std::string_view("/index.html") : path);
  if (found == files_.end()) return std::nullopt;
  const File& file = found->second;
  HttpAnswer answer;
  answer.setHeader("Content-Type", file.type);
  answer.setHeader("Cache-Control", file.cacheControl);
  if (file.brotli) answer.setHeader("Vary", "Accept-Encoding");
  if (file.brotli && acceptsBrotli(acceptEncoding)) {
    answer.setHeader("Content-Encoding", "br");
    answer.body.shared = file.brotli;
  } else {
    answer.body.shared = file.bytes;
  }
  return answer;
}

}  // namespace vorenta::server
