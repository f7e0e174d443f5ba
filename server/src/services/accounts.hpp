// Accounts and signing in: registration, password and phone-code sign-in, tokens, the profile,
// linking further sign-in methods and deleting an account. Raises a Refusal for every refusal.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config.hpp"
#include "services/clock.hpp"
#include "services/crypto.hpp"
#include "services/random.hpp"
#include "services/sms.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

struct SignIn {
  std::string access;
  std::string refresh;
  Account account;
};

/// A registration's e-mail, password and name as they may be stored.
struct Registration {
  std::string email;  // normalised
  std::string password;
  std::optional<std::string> name;
};

struct RenewedTokens {
  std::string access;
  std::string refresh;
};

struct CodeRequest {
  std::optional<std::string> testCode;  // only in test mode
};

/// What a signed-in user gives to confirm a change of sign-in methods or a deletion: the current
/// password when the account has one, otherwise a code sent to its phone, and for an account of
/// the messenger or a provider alone the step-up token it confirmed there. Empty means not given.
struct StepUp {
  std::string currentPassword;
  std::string code;
  std::string confirmation;
};

/// What a step-up confirmed elsewhere is for: its message names it, and it is spent only on it.
enum class StepUpPurpose { Methods, Delete };
std::string_view stepUpPurposeName(StepUpPurpose purpose);

/// What a sign-in provider or the messenger tells of its user, besides the identity.
struct ProviderProfile {
  /// An e-mail address the provider vouches for; none when it gives none or an unverified one.
  std::optional<std::string> email;
  std::optional<std::string> name;
  /// Names the account to its owner when it has no e-mail or phone (see Account::label).
  std::optional<std::string> label;
};

struct ProfileUpdate {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> avatar;  // given: a data URL, or none to remove
};

class AccountService {
 public:
  /// Without `sms` the service is in test mode: codes are returned instead of sent.
  /// `throttleSecret` keys the digests the throttling tables hold.
  AccountService(Storage& storage, PasswordHasher& hasher, const Clock& clock, Random& random,
                 const Limits& limits, SmsSender* sms, std::string throttleSecret);

  SignIn registerWithEmail(std::string_view email, std::string_view password,
                           const std::optional<std::string>& name, std::string_view client);
  SignIn signInWithEmail(std::string_view email, std::string_view password,
                         std::string_view client);
  CodeRequest requestPhoneCode(std::string_view phone, std::string_view client);
  SignIn verifyPhoneCode(std::string_view phone, std::string_view code, std::string_view client);
  /// A fresh pair for the refresh token; the same pair again for a token presented twice within
  /// the grace time. `verifier` is the PKCE verifier a token handed over for a PKCE start needs.
  RenewedTokens renew(std::string_view refreshToken, std::string_view verifier = {});
  void signOut(std::string_view refreshToken);

  /// The account linked to a provider's user, made on its first sign-in. Refused with
  /// EmailTaken when the provider's e-mail belongs to an account with a password: that owner
  /// signs in with it, and nobody takes their account over through a provider.
  Account accountForIdentity(const Identity& identity, const ProviderProfile& profile);
  /// A session for an account whose sign-in was confirmed elsewhere (the messenger, a provider).
  SignIn signInAs(const Account& account);
  /// A session that begins with a refresh token alone, working once and for a short time: what
  /// a redirect hands back in the return address, where it may be seen (history, logs). With a
  /// `codeChallenge` it renews only with the matching verifier.
  std::string handOver(const Account& account, std::string_view codeChallenge = {});
  /// Counts a sign-in started without credentials (a bot token, a provider redirect) against
  /// the client's address; 429 beyond the limit.
  void admitSignInStart(std::string_view client);

  /// The session an access token belongs to; 401 when it is unknown or expired.
  Principal authenticate(std::string_view accessToken);
  Account me(const Principal& principal);
  Account updateProfile(const Principal& principal, const ProfileUpdate& update);
  /// Sends a code to the account's own phone, for a StepUp.
  CodeRequest requestStepUpCode(const Principal& principal, std::string_view client);
  /// Begins a step-up to be confirmed in the messenger or at the provider: a fresh token of the
  /// session, for StepUp::confirmation once confirmed.
  std::string beginStepUp(const Principal& principal, StepUpPurpose purpose);
  Account attachEmail(const Principal& principal, std::string_view email, std::string_view password,
                      const StepUp& proof, std::string_view client);
  Account attachPhone(const Principal& principal, std::string_view phone, std::string_view code,
                      const StepUp& proof, std::string_view client);
  void deleteAccount(const Principal& principal, const StepUp& proof, std::string_view client);
  /// Ends every session of the account, the caller's own included.
  void signOutEverywhere(const Principal& principal);

  bool testMode() const { return sms_ == nullptr; }

  // Shared with the e-mail proof (EmailProof), which registers and resets passwords by code.
  /// The password as it may be stored; refuses one too short or too long.
  std::string checkedPassword(std::string_view password) const;
  /// Counts a registration (or a question whether an address is taken) from the client's
  /// address; 429 beyond the limit.
  void admitRegistration(std::string_view client);
  /// Checks a registration's values, counts it against the client's address and refuses an
  /// e-mail an account has.
  Registration checkedRegistration(std::string_view email, std::string_view password,
                                   const std::optional<std::string>& name, std::string_view client);
  /// The throttling key for `text` (an e-mail, an address): what the throttling tables hold,
  /// keyed with the server's secret.
  std::string throttleKey(std::string_view text) const;
  /// Counts one code about to be checked against the client's address and the server, before
  /// it is compared; 429 beyond their limits. Gives when it was counted.
  Millis admitCodeCheck(std::string_view client);
  /// Takes back a counted check whose code was right: only wrong codes count.
  void forgiveCodeCheck(std::string_view client, Millis at);

 private:
  struct IssuedPair {
    TokenPair digests;
    std::string access;
    std::string refresh;
  };
  IssuedPair newPair(Millis now) const;
  SignIn startSession(const Account& account);
  /// Records one attempt under `keys` when every key is below `limit` events within `window`;
  /// 429 otherwise. Gives the time it was recorded at.
  Millis admitCounted(const std::vector<std::string>& keys, int limit, Millis window);
  /// Checks a password for the account `email` names (none: a hash is still run) from
  /// `client`, under the password throttle.
  bool checkPassword(std::string_view email, const std::optional<std::string>& hash,
                     std::string_view password, std::string_view client);
  /// Refuses unless `proof` confirms the signed-in user holds the account's sign-in method.
  void confirmStepUp(const Principal& principal, const Account& account, const StepUp& proof,
                     StepUpPurpose purpose, std::string_view client);
  /// Whether a code counts against the number's codes per hour from all clients.
  enum class NumberLimit { Counts, Exempt };
  /// Sends a code to `number`, kept for `holder`, asked for from the address `client`.
  CodeRequest sendCode(const std::string& number, std::string_view client,
                       const std::string& holder, NumberLimit numberLimit);
  /// Checks `holder`'s code for `phone` under the code throttles; a right one is spent unless
  /// `spend` is CodeSpending::Later.
  enum class CodeSpending { Now, Later };
  void consumeCode(std::string_view phone, std::string_view code, std::string_view client,
                   const std::string& holder, CodeSpending spend = CodeSpending::Now);
  CodeAttemptRule codeAttemptRule(Millis now) const;
  /// The key of one kind of attempt ("login", "codes", …) from the client's address.
  std::string addressKey(std::string_view kind, std::string_view client) const;
  /// The key of one kind of attempt from every client at once.
  std::string overallKey(std::string_view kind) const;
  /// Whom a phone code is kept for: the client address that asked for it (signing in, linking
  /// a number), or the session that asked for a step-up code.
  std::string addressHolder(std::string_view client) const;
  std::string sessionHolder(const Principal& principal) const;
  void purgeNowAndThen(Millis now);

  Storage& storage_;
  PasswordHasher& hasher_;
  const Clock& clock_;
  Random& random_;
  const Limits& limits_;
  SmsSender* sms_;
  std::string throttleSecret_;
  std::atomic<Millis> lastPurge_{0};
};

}  // namespace vorenta::server
