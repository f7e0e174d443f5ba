// The one kind of refusal a service raises. The HTTP layer turns it into the status and a body
// {"error": code}; nothing else about a failure reaches the client.
#pragma once

#include <stdexcept>
#include <string>

namespace vorenta::server {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& code, int retryAfterSeconds = 0)
      : std::runtime_error(code), status_(status), code_(code), retryAfter_(retryAfterSeconds) {}

  int status() const { return status_; }
  const std::string& code() const { return code_; }
  /// Seconds until a throttled request may be repeated; 0 when it does not apply.
  int retryAfterSeconds() const { return retryAfter_; }

 private:
  int status_;
  std::string code_;
  int retryAfter_;
};

}  // namespace vorenta::server
