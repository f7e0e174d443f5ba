// The one exception handler: every failure while answering becomes a status and
// {"error": code} here, and nothing else about it reaches the client.
#pragma once

#include <exception>
#include <string_view>

#include "http/http_message.hpp"

namespace vorenta::server {

/// The answer for the exception `failure` raised while answering a request. A Refusal gets its
/// status and code; a full or unreachable database its own (507, 503); anything else is a fault
/// of the server, answered 500 "internal_error". The last three are logged with the method and
/// the name of the route alone (`route`: its pattern, never the path, which may hold a secret
/// such as the webhook's; queries and bodies may too).
HttpAnswer answerFailure(std::exception_ptr failure, std::string_view method,
                         std::string_view route);

/// The answer for a status the HTTP layer decides by itself (400, 411, 413, 431, 500).
HttpAnswer answerStatus(int status);

}  // namespace vorenta::server
