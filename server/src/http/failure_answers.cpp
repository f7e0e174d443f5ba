#include "http/failure_answers.hpp"

#include <iostream>
#include <string_view>
#include <utility>

#include "checks/errors.hpp"
#include "http/json_answers.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

namespace {

struct Mapping {
  int status;
  std::string_view code;
};

Mapping mappingOf(Failure failure) {
  switch (failure) {
    case Failure::BadCredentials:
      return {401, "bad_credentials"};
    case Failure::WrongPassword:
      // Not 401: the client would take that for an expired token and renew it.
      return {403, "wrong_password"};
    case Failure::StepUpRequired:
      return {403, "step_up_required"};
    case Failure::NoPhone:
      return {400, "no_phone"};
    case Failure::StepUpPending:
      return {403, "step_up_pending"};
    case Failure::StepUpExpired:
      return {403, "step_up_expired"};
    case Failure::EmailTaken:
      return {409, "email_taken"};
    case Failure::WeakPassword:
      return {400, "weak_password"};
    case Failure::PasswordTooLong:
      return {400, "password_too_long"};
    case Failure::BadEmail:
      return {400, "bad_email"};
    case Failure::BadPhone:
      return {400, "bad_phone"};
    case Failure::WrongCode:
      return {400, "wrong_code"};
    case Failure::CodeExpired:
      return {400, "code_expired"};
    case Failure::SmsTooOften:
      return {429, "sms_too_often"};
    case Failure::TooManyAttempts:
      return {429, "too_many_attempts"};
    case Failure::PhoneTaken:
      return {409, "phone_taken"};
    case Failure::SmsFailed:
      return {502, "sms_failed"};
    case Failure::MailTooOften:
      return {429, "mail_too_often"};
    case Failure::MailFailed:
      return {502, "mail_failed"};
    case Failure::MessengerFailed:
      return {502, "messenger_failed"};
    case Failure::RateLimited:
      return {429, "rate_limited"};
    case Failure::BadName:
      return {400, "bad_name"};
    case Failure::BadAvatar:
      return {400, "bad_avatar"};
    case Failure::BadJson:
      return {400, "bad_json"};
    case Failure::BadRequest:
      return {400, "bad_request"};
    case Failure::BadDocument:
      return {400, "bad_document"};
    case Failure::BadStamp:
      return {400, "bad_stamp"};
    case Failure::ClockAhead:
      return {400, "clock_ahead"};
    case Failure::CopyNotFound:
      return {404, "copy_not_found"};
    case Failure::Unauthorized:
      return {401, "unauthorized"};
    case Failure::InvalidToken:
      return {401, "invalid_token"};
    case Failure::NotConfigured:
      return {503, "not_configured"};
    case Failure::BadReturnAddress:
      return {400, "bad_return_address"};
    case Failure::BadChallenge:
      return {400, "bad_challenge"};
    case Failure::BadState:
      return {400, "bad_state"};
    case Failure::NotFound:
      return {404, "not_found"};
  }
  return {500, "internal_error"};
}

}  // namespace

HttpAnswer answerFailure(std::exception_ptr failure, std::string_view method,
                         std::string_view route) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const Refusal& refusal) {
    const auto [status, code] = mappingOf(refusal.failure());
    HttpAnswer answer = sendError(status, code);
    if (refusal.retryAfterSeconds() > 0) {
      answer.setHeader("Retry-After", std::to_string(refusal.retryAfterSeconds()));
    }
    return answer;
  } catch (const StorageFull& full) {
    // Nothing was written; the client keeps its own copy and tries again later.
    std::cerr << "database full on " << method << " " << route << ": " << full.what() << "\n";
    return sendError(507, "storage_full");
  } catch (const StorageUnavailable& unavailable) {
    std::cerr << "database unavailable on " << method << " " << route << ": " << unavailable.what()
              << "\n";
    return sendError(503, "database_unavailable");
  } catch (const std::exception& fault) {
    std::cerr << "internal error on " << method << " " << route << ": " << fault.what() << "\n";
  } catch (...) {
    std::cerr << "internal error on " << method << " " << route << "\n";
  }
  return sendError(500, "internal_error");
}

HttpAnswer answerStatus(int status) {
  switch (status) {
    case 400:
      return sendError(400, "bad_request");
    case 408:
      return sendError(408, "request_timeout");
    case 411:
      return sendError(411, "length_required");
    case 413:
      return sendError(413, "payload_too_large");
    case 415:
      return sendError(415, "unsupported_encoding");
    case 431:
      return sendError(431, "headers_too_large");
    default:
      return sendError(status, status >= 500 ? "internal_error" : "bad_request");
  }
}

}  // namespace vorenta::server
