#include "services/sms.hpp"

#include "services/gateway_post.hpp"
#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

class GatewaySms final : public SmsSender {
 public:
  GatewaySms(std::string url, std::string token) : url_(std::move(url)), token_(std::move(token)) {}

  bool send(std::string_view phone, std::string_view text) override {
    std::string body = "{\"to\":";
    appendJsonString(body, phone);
    body += ",\"text\":";
    appendJsonString(body, text);
    body += "}";
    return postToGateway("sms gateway", url_, token_, body);
  }

 private:
  std::string url_;
  std::string token_;
};

}  // namespace

std::unique_ptr<SmsSender> makeSmsGateway(const std::string& url, const std::string& token) {
  return std::make_unique<GatewaySms>(url, token);
}

}  // namespace vorenta::server
