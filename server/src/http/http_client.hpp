// A small blocking HTTP/1.1 client for the server's own outbound calls (the SMS gateway, the
// sign-in providers, the messenger's Bot API), on the same library as the server. HTTPS checks
// the peer's certificate and name.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "http/http_message.hpp"

namespace vorenta::server {

struct ClientAnswer {
  int status = 0;
  HeaderList headers;
  std::string body;
};

/// Gives the addresses of a host name, or none; may block for as long as the name service takes.
using NameLookup = std::function<std::optional<std::vector<std::string>>(const std::string& host)>;

struct ClientLimits {
  /// The whole exchange, the name lookup included: a resolver that hangs costs no more.
  std::chrono::milliseconds timeout{10000};
  /// Bodies beyond this are not read: the call fails.
  std::size_t maxAnswerBytes = std::size_t{64} << 10;
  /// Stops the call early (with a failure) when its source asks.
  std::stop_token stop;
  /// The system's resolver when empty.
  NameLookup lookup;
};

/// Sends one request to `url` (http:// or https://) within `limits`. Gives the answer, or a short
/// description of what failed (never the address itself, which may carry a secret).
std::variant<ClientAnswer, std::string> sendHttpRequest(const std::string& method,
                                                        const std::string& url,
                                                        const HeaderList& headers,
                                                        const std::string& body,
                                                        const ClientLimits& limits);

}  // namespace vorenta::server
