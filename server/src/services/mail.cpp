/*
 * Builds the JSON body of a mail and hands it to postToGateway, whose result becomes that of
 * send().
 */
#include "services/mail.hpp"

#include "services/gateway_post.hpp"
#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

class GatewayMail final : public MailSender {
 public:
  GatewayMail(std::string url, std::string token)
      : url_(std::move(url)), token_(std::move(token)) {}

  bool send(std::string_view to, std::string_view subject, std::string_view text) override {
    // appendJsonString supplies the quotes around each value as well as the escaping, so the
    // pieces here add none: to "a", subject "b" and text "c" give
    // {"to":"a","subject":"b","text":"c"}.
    std::string body = "{\"to\":";
    appendJsonString(body, to);
    body += ",\"subject\":";
    appendJsonString(body, subject);
    body += ",\"text\":";
    appendJsonString(body, text);
    body += "}";
    return postToGateway("mail gateway", url_, token_, body);
  }

 private:
  std::string url_;
  std::string token_;
};

}  // namespace

std::unique_ptr<MailSender> makeMailGateway(const std::string& url, const std::string& token) {
  return std::make_unique<GatewayMail>(url, token);
}

}  // namespace vorenta::server
