// Accounts and signing in: registration, password and phone-code sign-in, tokens, the profile,
// linking further sign-in methods and deleting an account. Raises a Refusal for every refusal.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "clock.hpp"
#include "config.hpp"
#include "crypto.hpp"
#include "random.hpp"
#include "sms.hpp"
#include "storage.hpp"

namespace vorenta::server {

struct SignIn {
  std::string access;
  std::string refresh;
  Account account;
};

struct RenewedTokens {
  std::string access;
  std::string refresh;
};

struct CodeRequest {
  std::optional<std::string> testCode;  // only in test mode
};

struct ProfileUpdate {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> avatar;  // given: a data URL, or none to remove
};

class AccountService {
 public:
  /// Without `sms` the service is in test mode: codes are returned instead of sent.
  AccountService(Storage& storage, PasswordHasher& hasher, const Clock& clock, Random& random,
                 const Limits& limits, SmsSender* sms);

  SignIn registerWithEmail(std::string_view email, std::string_view password,
                           const std::optional<std::string>& name, std::string_view client);
  SignIn signInWithEmail(std::string_view email, std::string_view password,
                         std::string_view client);
  CodeRequest requestPhoneCode(std::string_view phone, std::string_view client);
  SignIn verifyPhoneCode(std::string_view phone, std::string_view code);
  RenewedTokens renew(std::string_view refreshToken);
  void signOut(std::string_view refreshToken);

  /// The session an access token belongs to; 401 when it is unknown or expired.
  Principal authenticate(std::string_view accessToken);
  Account me(const Principal& principal);
  Account updateProfile(const Principal& principal, const ProfileUpdate& update);
  Account attachEmail(const Principal& principal, std::string_view email,
                      std::string_view password);
  Account attachPhone(const Principal& principal, std::string_view phone, std::string_view code);
  void deleteAccount(const Principal& principal, std::string_view password);

  bool testMode() const { return sms_ == nullptr; }

 private:
  struct IssuedPair {
    TokenPair digests;
    std::string access;
    std::string refresh;
  };
  IssuedPair newPair(Millis now) const;
  SignIn startSession(const Account& account);
  std::string checkedPassword(std::string_view password) const;
  /// The failures counted against `key` within the window; 429 when they reach `limit`.
  int refuseWhenThrottled(std::string_view key, int limit, Millis window);
  void consumeCode(std::string_view phone, std::string_view code);
  void purgeNowAndThen(Millis now);

  Storage& storage_;
  PasswordHasher& hasher_;
  const Clock& clock_;
  Random& random_;
  const Limits& limits_;
  SmsSender* sms_;
  std::atomic<Millis> lastPurge_{0};
};

}  // namespace vorenta::server
