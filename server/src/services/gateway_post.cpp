/*
 * Sends one JSON message by POST and reduces the outcome to true or false, with a line on stderr
 * for each failure so that callers need not log it.
 */
#include "services/gateway_post.hpp"

#include <iostream>

#include "http/http_client.hpp"

namespace vorenta::server {

namespace {

constexpr std::chrono::seconds kGatewayTimeout{10};
// The gateway answers with a status; its body is never read beyond a little.
constexpr std::size_t kGatewayAnswerBytes = std::size_t{16} << 10;

}  // namespace

bool postToGateway(std::string_view name, const std::string& url, const std::string& token,
                   const std::string& json) {
  HeaderList headers{{"Content-Type", "application/json"}};
  if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
  const auto result = sendHttpRequest("POST", url, headers, json,
                                      ClientLimits{kGatewayTimeout, kGatewayAnswerBytes, {}, {}});
  // The result holds a string when no answer came and a ClientAnswer otherwise, so the std::get
  // below is reached only with an answer.
  if (const auto* failure = std::get_if<std::string>(&result)) {
    std::cerr << name << ": no answer (" << *failure << ")\n";
    return false;
  }
  const int status = std::get<ClientAnswer>(result).status;
  // A redirect status such as 302 that arrives here counts as a failure too.
  if (status < 200 || status >= 300) {
    std::cerr << name << ": status " << status << "\n";
    return false;
  }
  return true;
}

}  // namespace vorenta::server
