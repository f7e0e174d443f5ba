/*
 * Sends a text message by posting it as JSON to an HTTP gateway. Failures are logged to stderr and
 * reported as false rather than thrown, and there is no second attempt.
 */
#include "services/sms.hpp"

#include <iostream>

#include "http/http_client.hpp"
#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

constexpr std::chrono::seconds kGatewayTimeout{10};
// The gateway answers with a status; its body is never read beyond a little.
constexpr std::size_t kGatewayAnswerBytes = std::size_t{16} << 10;

class GatewaySms final : public SmsSender {
 public:
  GatewaySms(std::string url, std::string token) : url_(std::move(url)), token_(std::move(token)) {}

  bool send(std::string_view phone, std::string_view text) override {
    // appendJsonString supplies the quotes around each value, so the literals here hold none;
    // phone and text must go through it to keep the JSON valid.
    std::string body = "{\"to\":";
    appendJsonString(body, phone);
    body += ",\"text\":";
    appendJsonString(body, text);
    body += "}";
    HeaderList headers{{"Content-Type", "application/json"}};
    // Without a token the header is left out altogether, not sent with an empty value.
    if (!token_.empty()) headers.emplace_back("Authorization", "Bearer " + token_);
    const auto result = sendHttpRequest("POST", url_, headers, body,
                                        ClientLimits{kGatewayTimeout, kGatewayAnswerBytes, {}, {}});
    if (const auto* failure = std::get_if<std::string>(&result)) {
      std::cerr << "sms gateway: no answer (" << *failure << ")\n";
      return false;
    }
    const int status = std::get<ClientAnswer>(result).status;
    if (status < 200 || status >= 300) {
      std::cerr << "sms gateway: status " << status << "\n";
      return false;
    }
    return true;
  }

 private:
  std::string url_;
  std::string token_;
};

}  // namespace

// The sender keeps its own copies of both strings, so the caller's need not outlive it.
std::unique_ptr<SmsSender> makeSmsGateway(const std::string& url, const std::string& token) {
  return std::make_unique<GatewaySms>(url, token);
}

}  // namespace vorenta::server
