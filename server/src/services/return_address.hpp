// Where a redirect sign-in may send the browser at its end, with a refresh token in the query:
// only the start page of a configured web origin, or a loopback listener of the desktop program
// (RFC 8252, section 7.3). Anything else would hand the token to whoever named the address.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config.hpp"

namespace vorenta::server {

/// "http://127.0.0.1:<port>/<path>" or "http://[::1]:<port>/<path>", exactly: the host as an IP
/// literal, a port from 1 to 65535, a path of letters, digits and "-._~/" and nothing after it
/// (no query, fragment, user, escape or backslash).
bool isLoopbackReturn(std::string_view address);

class ReturnAddresses {
 public:
  /// The start pages of the allowed origins and of the public address.
  explicit ReturnAddresses(const Config& config);
  /// The address to return to: `requested` when it is allowed, the default start page when
  /// nothing was requested; none otherwise.
  std::optional<std::string> accept(const std::optional<std::string>& requested) const;

 private:
  std::vector<std::string> startPages_;
  std::optional<std::string> fallback_;
};

}  // namespace vorenta::server
