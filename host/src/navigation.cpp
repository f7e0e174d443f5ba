#include "navigation.hpp"

#include <algorithm>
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

bool hasDesktopHandler(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace

bool isOnOrigin(std::string_view address, std::string_view origin) {
  if (origin.empty() || !address.starts_with(origin)) return false;
  const std::string_view rest = address.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool isStartPage(std::string_view address, std::string_view origin) {
  if (!isOnOrigin(address, origin)) return false;
  std::string_view path = address.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  return path.empty() || path == "/" || path == "/index.html";
}

LinkAction newWindowAction(std::string_view address, Initiator initiator,
                           std::string_view appOrigin) {
  if (initiator != Initiator::UserGesture) return LinkAction::Ignore;
  if (isOnOrigin(address, appOrigin)) {
    return isStartPage(address, appOrigin) ? LinkAction::Ignore : LinkAction::ShowPage;
  }
  return hasDesktopHandler(schemeOf(address)) ? LinkAction::OpenInBrowser : LinkAction::Ignore;
}

LinkAction pageWindowAction(std::string_view address, std::string_view appOrigin) {
  if (isStartPage(address, appOrigin)) return LinkAction::ReturnToApp;
  return navigationAction(address, appOrigin);
}

LinkAction navigationAction(std::string_view address, std::string_view appOrigin) {
  constexpr std::string_view kBlob = "blob:";
  if (isOnOrigin(address, appOrigin) || address == "about:blank" ||
      (address.starts_with(kBlob) && isOnOrigin(address.substr(kBlob.size()), appOrigin))) {
    return LinkAction::StayInWindow;
  }
  return hasDesktopHandler(schemeOf(address)) ? LinkAction::OpenInBrowser : LinkAction::Ignore;
}

}  // namespace vorenta::host
