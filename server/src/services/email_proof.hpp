// Proof that an e-mail address belongs to the one who uses it, by a code mailed to it: a
// registration becomes an account only once its code comes back, and a forgotten password is
// replaced with one. On only with a mail gateway (or its test mode); without, registration makes
// the account at once (AccountService::registerWithEmail) and there is no reset.
//
// Every code waits under a token that only the client which asked for it holds, so strangers
// cannot spend or void another's code, and a registration nobody confirms blocks nobody: it is
// no account, the address stays free for its owner (a registration of their own, or a provider
// that vouches for it), and it lapses after a day.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config.hpp"
#include "services/accounts.hpp"
#include "services/clock.hpp"
#include "services/crypto.hpp"
#include "services/mail.hpp"
#include "services/mail_texts.hpp"
#include "services/random.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

/// A code on its way to an address.
struct MailedCode {
  std::string token;                    // what the client sends back with the code
  std::optional<std::string> testCode;  // the code itself, in test mode only
};

class EmailProof {
 public:
  /// `mail` sends the codes; without it and without `testMode` the proof is off. In test mode
  /// codes are handed back instead of sent.
  EmailProof(Storage& storage, PasswordHasher& hasher, const Clock& clock, Random& random,
             const Limits& limits, AccountService& accounts, MailSender* mail, bool testMode);

  bool enabled() const { return mail_ != nullptr || testMode_; }

  /// Checks the registration as AccountService does and mails a code to its address.
  MailedCode startRegistration(std::string_view email, std::string_view password,
                               const std::optional<std::string>& name, MailLanguage language,
                               std::string_view client);
  /// Makes the account of the registration `token` names when `code` is its code, and signs
  /// it in; other registrations of the address waiting then lapse.
  SignIn confirmRegistration(std::string_view token, std::string_view code,
                             std::string_view client);
  /// Mails a code for a new password when an account has the address; the answer is the same
  /// when none has.
  MailedCode startPasswordReset(std::string_view email, MailLanguage language,
                                std::string_view client);
  /// Sets `password` on the account when `code` is the reset's code, ends every session of
  /// the account and signs it in anew.
  SignIn finishPasswordReset(std::string_view token, std::string_view code,
                             std::string_view password, std::string_view client);

 private:
  /// A mail counted against its address and client, and against the server.
  struct CountedMail {
    std::vector<std::string> keys;
    Millis at = 0;
  };
  /// Counts a mail to `email` asked for from `client`: refused with MailTooOften when one went
  /// there for this client within the resend interval or too many this hour, RateLimited beyond
  /// the server's mails per hour.
  CountedMail admitMail(const std::string& email, std::string_view client);
  struct FreshCode {
    std::string token;
    std::string code;
    StoredCode stored;  // the code's salted digest, bound to the token
  };
  FreshCode freshCode();
  /// Sends the mail with `fresh`'s code, or in test mode hands the code back; a failed send
  /// withdraws the entry and the count of the mail.
  MailedCode deliver(const FreshCode& fresh, const std::string& email, const MailText& text,
                     const CountedMail& counted);
  /// The entry `token` names when `code` is its code; refusals as for phone codes.
  EmailCode usedCode(std::string_view token, std::string_view code, EmailCodePurpose purpose,
                     Millis lifetime, std::string_view client);

  Storage& storage_;
  PasswordHasher& hasher_;
  const Clock& clock_;
  Random& random_;
  const Limits& limits_;
  AccountService& accounts_;
  MailSender* mail_;
  bool testMode_;
};

}  // namespace vorenta::server
