#include "downloads.hpp"

#include <nlohmann/json.hpp>

namespace vorenta::host {
namespace {

// File systems hold 255 bytes per name; the rest is room for a " (n)" that keeps it unique.
constexpr std::size_t kMaxNameBytes = 240;

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// The extension with its dot, if the name has one that is not its first character.
std::size_t extensionStart(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// Cuts UTF-8 text to at most `bytes` bytes, never inside a character.
std::string_view cutUtf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string safeFileName(std::string_view suggested) {
  const auto separator = suggested.find_last_of("/\\");
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);
  std::string name;
  for (const char c : suggested) {
    if (!isControl(static_cast<unsigned char>(c))) name += c;
  }
  const auto first = name.find_first_not_of(" .");
  if (first == std::string::npos) return "download";
  name = name.substr(first, name.find_last_not_of(" .") - first + 1);
  if (name.size() > kMaxNameBytes) {
    const std::string_view whole(name);
    std::string_view extension = whole.substr(extensionStart(whole));
    if (extension.size() > kMaxNameBytes / 2) extension = {};
    const std::string_view stem = whole.substr(0, whole.size() - extension.size());
    name = std::string(cutUtf8(stem, kMaxNameBytes - extension.size())) + std::string(extension);
  }
  return name;
}

std::string numberedName(std::string_view name, int number) {
  if (number <= 1) return std::string(name);
  const std::size_t dot = extensionStart(name);
  return std::string(name.substr(0, dot)) + " (" + std::to_string(number) + ")" +
         std::string(name.substr(dot));
}

std::string displayedFolder(std::string_view folder, std::string_view home) {
  while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
  if (home.empty() || home == "/") return std::string(folder);
  if (folder == home) return "~";
  if (folder.size() > home.size() && folder.substr(0, home.size()) == home &&
      folder[home.size()] == '/') {
    return "~" + std::string(folder.substr(home.size()));
  }
  return std::string(folder);
}

std::string downloadEndedScript(std::string_view suggested,
                                const std::optional<SavedDownload>& saved, std::string_view home) {
  // Names and folders come from the page and the file system: the JSON writer escapes them, and
  // the detail goes in as a string literal, so nothing of them can end the script.
  nlohmann::json detail = {{"suggested", std::string(suggested)}, {"saved", saved.has_value()}};
  if (saved) {
    detail["name"] = saved->name;
    detail["folder"] = displayedFolder(saved->folder, home);
  }
  const std::string text = detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "document.dispatchEvent(new CustomEvent('vorenta-download-ended', { detail: " +
         nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
         " }));";
}

}  // namespace vorenta::host
