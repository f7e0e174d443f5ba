// Asking for a step-up proof (POST /api/me/step-up/start) in the way the account can give one:
// a code to its phone, a message with a button from the messenger bot, or the provider's
// sign-in page once more. The proof itself is checked by AccountService::confirmStepUp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/accounts.hpp"
#include "services/bot_sign_in.hpp"
#include "services/social_sign_in.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

struct StepUpStarted {
  /// "phone", "telegram" or the provider's name: where the user confirms.
  std::string confirmIn;
  CodeRequest code;     // phone only
  std::string token;    // the messenger and the providers: for StepUp::confirmation
  std::string address;  // the providers: the start address that confirms it
};

class StepUps {
 public:
  StepUps(AccountService& accounts, BotSignIn& bot, SocialSignIn& social, Storage& storage);

  /// Refuses with NoPhone for an account with a password but no phone (its password is the
  /// proof), NotConfigured when the account's provider or bot is off here, MessengerFailed when
  /// the bot's message did not go, and as sending a code or starting a sign-in does.
  StepUpStarted start(const Principal& principal, StepUpPurpose purpose, std::string_view client,
                      std::string_view userAgent);

 private:
  AccountService& accounts_;
  BotSignIn& bot_;
  SocialSignIn& social_;
  Storage& storage_;
};

}  // namespace vorenta::server
