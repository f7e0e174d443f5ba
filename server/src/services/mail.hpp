// Sending e-mail: the codes that prove an address belongs to whoever registers it, and those that
// reset a password. Without a mail gateway nothing is sent (see EmailProof).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vorenta::server {

class MailSender {
 public:
  virtual ~MailSender() = default;
  /// False when the gateway did not take the message.
  virtual bool send(std::string_view to, std::string_view subject, std::string_view text) = 0;
};

/// Posts {"to": address, "subject": subject, "text": text} as JSON to `url`, with
/// "Authorization: Bearer <token>" when a token is given. Any 2xx answer counts as sent.
std::unique_ptr<MailSender> makeMailGateway(const std::string& url, const std::string& token);

}  // namespace vorenta::server
