// One message posted to an operator's gateway (the SMS and the mail gateway alike): JSON over
// http(s), with a bearer token when one is set; any 2xx answer counts as taken.
#pragma once

#include <string>
#include <string_view>

namespace vorenta::server {

/// False when the gateway did not take the message. `name` ("sms gateway") begins the log line
/// of a failure, which names neither the address (its path may hold a secret) nor the body.
bool postToGateway(std::string_view name, const std::string& url, const std::string& token,
                   const std::string& json);

}  // namespace vorenta::server
