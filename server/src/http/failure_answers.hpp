// The one exception handler: every failure while answering becomes a status and
// {"error": code} here, and nothing else about it reaches the client.
#pragma once

#include <exception>

#include "http/http_message.hpp"

namespace vorenta::server {

/// The answer for the exception `failure` raised while answering `request`. A Refusal gets its
/// status and code; anything else is a fault of the server, logged with method and path only
/// (queries and bodies may hold secrets), and answered 500 "internal_error".
HttpAnswer answerFailure(std::exception_ptr failure, const HttpRequest& request);

/// The answer for a status the HTTP layer decides by itself (400, 411, 413, 431, 500).
HttpAnswer answerStatus(int status);

}  // namespace vorenta::server
