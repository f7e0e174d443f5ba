#include "navigation.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace vorenta::host {
namespace {

std::string schemeOf(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(address.substr(0, colon));
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  });
  if (!valid) return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return scheme;
}

bool isWeb(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

bool hasDesktopHandler(std::string_view scheme) {
  return scheme == "mailto" || scheme == "tel";
}

}  // namespace

LinkAction newWindowAction(std::string_view address) {
  const std::string scheme = schemeOf(address);
  if (isWeb(scheme) || hasDesktopHandler(scheme)) return LinkAction::OpenInBrowser;
  return LinkAction::Ignore;
}

LinkAction navigationAction(std::string_view address, std::string_view appScheme) {
  const std::string scheme = schemeOf(address);
  static constexpr std::array<std::string_view, 3> kInWindow{"about", "data", "blob"};
  if (isWeb(scheme) || scheme == appScheme ||
      std::find(kInWindow.begin(), kInWindow.end(), scheme) != kInWindow.end()) {
    return LinkAction::StayInWindow;
  }
  if (hasDesktopHandler(scheme)) return LinkAction::OpenInBrowser;
  return LinkAction::Ignore;
}

}  // namespace vorenta::host
