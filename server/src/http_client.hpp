// A small blocking HTTP/1.1 client for the server's own outbound calls (the SMS gateway), on
// the same library as the server. HTTPS checks the peer's certificate and name.
#pragma once

#include <chrono>
#include <string>
#include <variant>

#include "http_message.hpp"

namespace vorenta::server {

struct ClientAnswer {
  int status = 0;
  HeaderList headers;
  std::string body;
};

/// Sends one request to `url` (http:// or https://) and waits at most `timeout` for the whole
/// exchange. Gives the answer, or a short description of what failed.
std::variant<ClientAnswer, std::string> sendHttpRequest(const std::string& method,
                                                        const std::string& url,
                                                        const HeaderList& headers,
                                                        const std::string& body,
                                                        std::chrono::milliseconds timeout);

}  // namespace vorenta::server
