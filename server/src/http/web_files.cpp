#include "http/web_files.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "vorenta/content_types.hpp"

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
  const ContentType type = contentTypeOfFile(name);
  return std::string(type.mediaType) + (type.text ? "; charset=utf-8" : "");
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

bool isServableName(const fs::path& relative) {
  bool first = true;
  for (const auto& part : relative) {
    const std::string name = part.string();
    const bool wellKnown = first && name == ".well-known";
    first = false;
    if (name.empty() || (name.starts_with('.') && !wellKnown)) return false;
  }
  return !relative.empty();
}

WebFiles::WebFiles(const std::string& folder, std::string contentSecurityPolicy)
    : contentSecurityPolicy_(std::move(contentSecurityPolicy)) {
  std::error_code error;
  // The folder itself may be a link (a deployment's "current" release); what lies inside it is
  // judged against where it really is.
  const fs::path root = fs::canonical(folder, error);
  if (error) throw std::runtime_error("cannot read the web folder " + folder);
  fs::recursive_directory_iterator walk(root, error);
  if (error) throw std::runtime_error("cannot read the web folder " + folder);
  for (auto entry = fs::begin(walk); entry != fs::end(walk); entry.increment(error)) {
    if (error) throw std::runtime_error("cannot read the web folder " + folder);
    // Keyed by the path as it is written below the folder, never by where a link points.
    const fs::path relative = entry->path().lexically_relative(root);
    if (!isServableName(relative)) {
      if (entry->is_directory(error)) entry.disable_recursion_pending();
      continue;
    }
    fs::path source = entry->path();
    if (entry->is_symlink(error)) {
      const fs::path target = fs::canonical(source, error);
      const fs::path inside = target.lexically_relative(root);
      if (error || inside.empty() || *inside.begin() == ".." || !fs::is_regular_file(target)) {
        continue;
      }
      source = target;
    } else if (!entry->is_regular_file(error)) {
      continue;
    }
    const std::string path = "/" + relative.generic_string();
    File file;
    file.bytes = std::make_shared<const std::string>(readWhole(source));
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
  // The pages hold sign-in tokens in local storage: no other page may frame them, and they run
  // only their own scripts (the policy also names the sync server they may call).
  answer.setHeader("Content-Security-Policy", contentSecurityPolicy_);
  answer.setHeader("X-Frame-Options", "DENY");
  answer.setHeader("Permissions-Policy", std::string(kPagePermissions));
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
