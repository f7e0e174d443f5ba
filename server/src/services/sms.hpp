// Sending phone codes. Without a gateway the server runs in test mode and sends nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vorenta::server {

class SmsSender {
 public:
  virtual ~SmsSender() = default;
  /// False when the gateway did not take the message.
  virtual bool send(std::string_view phone, std::string_view text) = 0;
};

/// Posts {"to": phone, "text": text} as JSON to `url`, with "Authorization: Bearer <token>"
/// when a token is given. Any 2xx answer counts as sent.
std::unique_ptr<SmsSender> makeSmsGateway(const std::string& url, const std::string& token);

}  // namespace vorenta::server
