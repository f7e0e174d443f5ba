// Why a request is refused. Services and request readers raise a Refusal with one of these; the
// HTTP layer's one exception handler (failure_answers) gives each its status and the code the
// client reads in {"error": code}. Nothing else about a failure reaches the client.
#pragma once

#include <stdexcept>
#include <string>

namespace vorenta::server {

enum class Failure {
  BadCredentials,  // wrong e-mail or password at sign-in
  WrongPassword,   // wrong password to confirm an action by a signed-in user
  StepUpRequired,  // a change of sign-in methods or a deletion without its proof
  NoPhone,         // a code to the account's phone, for an account without one
  StepUpPending,   // a step-up of the messenger or a provider that is not confirmed yet
  StepUpExpired,   // a step-up of the messenger or a provider that is unknown, used or too old
  EmailTaken,
  WeakPassword,
  PasswordTooLong,
  BadEmail,
  BadPhone,
  WrongCode,
  CodeExpired,
  SmsTooOften,
  TooManyAttempts,
  PhoneTaken,
  SmsFailed,
  MailTooOften,     // a code went to this address for this client a moment ago
  MailFailed,       // the mail gateway did not take the message
  MessengerFailed,  // the Bot API did not take the bot's message
  RateLimited,
  BadName,
  BadAvatar,
  BadJson,
  BadRequest,
  BadDocument,
  BadStamp,
  ClockAhead,  // a pushed stamp beyond 2^53 or too far ahead of the server's clock
  CopyNotFound,
  Unauthorized,  // no credentials at all
  InvalidToken,  // unknown, expired or revoked token
  NotConfigured,
  BadReturnAddress,  // a sign-in return address that is neither an allowed page nor loopback
  BadChallenge,      // a sign-in start without an S256 PKCE code challenge
  BadState,          // a provider's callback with no (or a used, or an expired) state of ours
  NotFound,          // no such endpoint
};

class Refusal : public std::runtime_error {
 public:
  explicit Refusal(Failure failure, int retryAfterSeconds = 0)
      : std::runtime_error("request refused"), failure_(failure), retryAfter_(retryAfterSeconds) {}

  Failure failure() const { return failure_; }
  /// Seconds until a throttled request may be repeated; 0 when it does not apply.
  int retryAfterSeconds() const { return retryAfter_; }

 private:
  Failure failure_;
  int retryAfter_;
};

}  // namespace vorenta::server
