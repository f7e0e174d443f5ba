/*
 * Decides which addresses a sign-in may return to. The constructor derives the allowed start pages
 * and a default from the configuration once, and accept then checks each request against the
 * loopback form first and that list second.
 */
#include "services/return_address.hpp"

#include <algorithm>

namespace vorenta::server {

namespace {

constexpr std::size_t kMaxReturnAddress = 512;

bool isPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

bool isLoopbackReturn(std::string_view address) {
  if (address.size() > kMaxReturnAddress) return false;
  std::string_view rest = address;
  if (rest.starts_with("http://127.0.0.1:")) {
    // 17 is the length of the prefix just matched, and 13 below that of the IPv6 one; both must
    // change with their literals.
    rest.remove_prefix(17);
  } else if (rest.starts_with("http://[::1]:")) {
    rest.remove_prefix(13);
  } else {
    return false;
  }
  const auto slash = rest.find('/');
  // The slash's position is the port's length, so an empty port and more than five digits fail.
  // This also keeps std::stoi in range: at most 99999 reaches it.
  if (slash == std::string_view::npos || slash == 0 || slash > 5) return false;
  const std::string_view port = rest.substr(0, slash);
  // Refusing a leading zero rules out port 0 as well as spellings such as "080".
  if (port.front() == '0' || port.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  if (std::stoi(std::string(port)) > 65535) return false;
  const std::string_view path = rest.substr(slash);
  return std::all_of(path.begin(), path.end(), isPathCharacter);
}

ReturnAddresses::ReturnAddresses(const Config& config) {
  const std::string publicBase = config.publicBase();
  for (const auto& origin : config.allowedOrigins) startPages_.push_back(origin + "/");
  if (!publicBase.empty()) startPages_.push_back(publicBase + "/");
  // Without a request the browser edition is meant: the server's own when it serves one (or
  // when no other origin is allowed), else the first allowed origin's.
  const bool ownPage = !config.webRoot.empty() || config.allowedOrigins.empty();
  // If neither branch applies, fallback_ stays empty and accept gives none for a missing request.
  if (!publicBase.empty() && ownPage) {
    fallback_ = publicBase + "/";
  } else if (!config.allowedOrigins.empty()) {
    fallback_ = config.allowedOrigins.front() + "/";
  }
}

std::optional<std::string> ReturnAddresses::accept(
    const std::optional<std::string>& requested) const {
  if (!requested) return fallback_;
  if (isLoopbackReturn(*requested)) return *requested;
  // A start page exactly, with or without its slash.
  const std::string page = requested->ends_with('/') ? *requested : *requested + "/";
  // The form with the slash is returned, whichever was asked for.
  if (std::find(startPages_.begin(), startPages_.end(), page) != startPages_.end()) return page;
  return std::nullopt;
}

}  // namespace vorenta::server
