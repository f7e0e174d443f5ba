#include "accounts.hpp"

#include "errors.hpp"
#include "validation.hpp"

namespace vorenta::server {

namespace {

constexpr Millis kPurgeInterval = 10 * kMinute;

std::string loginKey(std::string_view email) {
  return keyDigest("login:" + std::string(email));
}
std::string addressKey(std::string_view kind, std::string_view client) {
  return keyDigest(std::string(kind) + ":" + std::string(client));
}

std::string codeText(std::string_view code) {
  return "Ворента: код для входа " + std::string(code) + ". Никому его не сообщайте.";
}

}  // namespace

AccountService::AccountService(Storage& storage, PasswordHasher& hasher, const Clock& clock,
                               Random& random, const Limits& limits, SmsSender* sms)
    : storage_(storage),
      hasher_(hasher),
      clock_(clock),
      random_(random),
      limits_(limits),
      sms_(sms) {}

AccountService::IssuedPair AccountService::newPair(Millis now) const {
  IssuedPair pair;
  pair.access = newToken(random_);
  pair.refresh = newToken(random_);
  pair.digests = {tokenDigest(pair.access), now + limits_.accessLifetime, tokenDigest(pair.refresh),
                  now + limits_.refreshLifetime};
  return pair;
}

SignIn AccountService::startSession(const Account& account) {
  const Millis now = clock_.now();
  purgeNowAndThen(now);
  auto pair = newPair(now);
  storage_.startSession(account.id, pair.digests, now);
  return {std::move(pair.access), std::move(pair.refresh), account};
}

void AccountService::purgeNowAndThen(Millis now) {
  Millis last = lastPurge_.load();
  if (now - last < kPurgeInterval || !lastPurge_.compare_exchange_strong(last, now)) return;
  storage_.purge(now);
}

std::string AccountService::checkedPassword(std::string_view password) const {
  if (password.size() > limits_.maxPasswordBytes) throw Refusal(Failure::PasswordTooLong);
  if (!isAcceptablePassword(password, limits_.maxPasswordBytes)) {
    throw Refusal(Failure::WeakPassword);
  }
  return std::string(password);
}

int AccountService::refuseWhenThrottled(std::string_view key, int limit, Millis window) {
  const int count = storage_.countEvents(key, clock_.now() - window);
  if (count >= limit) throw Refusal(Failure::RateLimited, static_cast<int>(window / kSecond));
  return count;
}

SignIn AccountService::registerWithEmail(std::string_view email, std::string_view password,
                                         const std::optional<std::string>& name, std::string_view) {
  const auto address = normaliseEmail(email);
  if (!address) throw Refusal(Failure::BadEmail);
  const std::string secret = checkedPassword(password);
  std::optional<std::string> cleanName;
  if (name) {
    cleanName = normaliseName(*name, limits_.maxNameChars);
    if (!cleanName) throw Refusal(Failure::BadName);
    if (cleanName->empty()) cleanName.reset();
  }
  // Checked before hashing so a taken address costs no hash; checked again on insert.
  if (storage_.findAccountByEmail(*address)) throw Refusal(Failure::EmailTaken);
  NewAccount account{*address, std::nullopt, hasher_.hash(secret), cleanName, clock_.now()};
  const auto created = storage_.createAccount(account);
  if (created.outcome != Uniqueness::Ok) throw Refusal(Failure::EmailTaken);
  return startSession(*storage_.findAccount(created.id));
}

SignIn AccountService::signInWithEmail(std::string_view email, std::string_view password,
                                       std::string_view client) {
  const auto address = normaliseEmail(email).value_or(std::string(email));
  const std::string accountKey = loginKey(address);
  const std::string clientKey = addressKey("login", client);
  const int accountFailures =
      refuseWhenThrottled(accountKey, limits_.loginFailuresPerAccount, limits_.loginWindow);
  refuseWhenThrottled(clientKey, limits_.loginFailuresPerAddress, limits_.loginWindow);

  // Exactly one hash check on every path, so the answer time tells nothing.
  const std::string_view candidate = password.substr(0, limits_.maxPasswordBytes);
  const auto account = storage_.findAccountByEmail(address);
  bool accepted = false;
  if (account && account->passwordHash) {
    accepted = hasher_.verify(*account->passwordHash, candidate) &&
               password.size() <= limits_.maxPasswordBytes;
  } else {
    hasher_.verifyNothing(candidate);
  }
  const Millis now = clock_.now();
  if (!accepted) {
    storage_.recordEvent(accountKey, now);
    storage_.recordEvent(clientKey, now);
    throw Refusal(Failure::BadCredentials);
  }
  // Failures older than the window no longer count and are purged; a clean record costs no write.
  if (accountFailures > 0) storage_.clearEvents(accountKey);
  if (hasher_.needsRehash(*account->passwordHash)) {
    storage_.replacePasswordHash(account->id, hasher_.hash(password));
  }
  return startSession(*account);
}

CodeRequest AccountService::requestPhoneCode(std::string_view phone, std::string_view client) {
  const auto number = normalisePhone(phone);
  if (!number) throw Refusal(Failure::BadPhone);
  const std::string clientKey = addressKey("codes", client);
  refuseWhenThrottled(clientKey, limits_.codeRequestsPerAddressPerHour, kHour);
  const Millis now = clock_.now();
  storage_.recordEvent(clientKey, now);

  const std::string code = newSixDigitCode(random_);
  StoredCode stored{random_.bytes(16), {}};
  stored.digest = codeDigest(stored.salt, *number, code);
  const CodeIssueRules rules{limits_.codeResendInterval, limits_.codesPerHour};
  if (storage_.issuePhoneCode(*number, stored, now, rules) == CodeIssue::TooSoon) {
    throw Refusal(Failure::SmsTooOften, static_cast<int>(limits_.codeResendInterval / kSecond));
  }
  if (!sms_) return {code};
  if (!sms_->send(*number, codeText(code))) {
    storage_.withdrawPhoneCode(*number);
    throw Refusal(Failure::SmsFailed);
  }
  return {};
}

void AccountService::consumeCode(std::string_view phone, std::string_view code) {
  const std::string typed(code);
  if (!isSixDigits(typed)) throw Refusal(Failure::WrongCode);
  const auto matches = [&](const StoredCode& stored) {
    return equalInConstantTime(codeDigest(stored.salt, phone, typed), stored.digest);
  };
  const CodeUseRules rules{limits_.codeLifetime, limits_.codeAttempts};
  switch (storage_.usePhoneCode(phone, matches, clock_.now(), rules)) {
    case CodeUse::Accepted:
      return;
    case CodeUse::Wrong:
      throw Refusal(Failure::WrongCode);
    case CodeUse::Expired:
      throw Refusal(Failure::CodeExpired);
    case CodeUse::TooManyAttempts:
      throw Refusal(Failure::TooManyAttempts);
  }
}

SignIn AccountService::verifyPhoneCode(std::string_view phone, std::string_view code) {
  const auto number = normalisePhone(phone);
  if (!number) throw Refusal(Failure::BadPhone);
  consumeCode(*number, code);
  if (auto account = storage_.findAccountByPhone(*number)) return startSession(*account);
  const auto created =
      storage_.createAccount({std::nullopt, *number, std::nullopt, std::nullopt, clock_.now()});
  // Two verifications racing for a new number: the second finds the first one's account.
  const auto account = created.outcome == Uniqueness::Ok ? storage_.findAccount(created.id)
                                                         : storage_.findAccountByPhone(*number);
  if (!account) throw Refusal(Failure::PhoneTaken);
  return startSession(*account);
}

RenewedTokens AccountService::renew(std::string_view refreshToken) {
  const Millis now = clock_.now();
  purgeNowAndThen(now);
  auto pair = newPair(now);
  const auto renewal =
      storage_.renewSession(tokenDigest(refreshToken), pair.digests, now, limits_.refreshGrace);
  if (renewal.outcome != RenewalOutcome::Renewed) throw Refusal(Failure::InvalidToken);
  return {std::move(pair.access), std::move(pair.refresh)};
}

void AccountService::signOut(std::string_view refreshToken) {
  storage_.endSession(tokenDigest(refreshToken));
}

Principal AccountService::authenticate(std::string_view accessToken) {
  const auto principal = storage_.findAccessToken(tokenDigest(accessToken), clock_.now());
  if (!principal) throw Refusal(Failure::InvalidToken);
  return *principal;
}

Account AccountService::me(const Principal& principal) {
  auto account = storage_.findAccount(principal.account);
  if (!account) throw Refusal(Failure::InvalidToken);
  return *account;
}

Account AccountService::updateProfile(const Principal& principal, const ProfileUpdate& update) {
  ProfileChange change;
  if (update.name) {
    change.name = normaliseName(*update.name, limits_.maxNameChars);
    if (!change.name) throw Refusal(Failure::BadName);
  }
  if (update.avatar) {
    if (*update.avatar && !isAcceptableAvatar(**update.avatar, limits_.maxAvatarBytes)) {
      throw Refusal(Failure::BadAvatar);
    }
    change.avatar = *update.avatar;
  }
  storage_.updateProfile(principal.account, change);
  return me(principal);
}

Account AccountService::attachEmail(const Principal& principal, std::string_view email,
                                    std::string_view password) {
  const auto address = normaliseEmail(email);
  if (!address) throw Refusal(Failure::BadEmail);
  const std::string secret = checkedPassword(password);
  if (const auto holder = storage_.findAccountByEmail(*address);
      holder && holder->id != principal.account) {
    throw Refusal(Failure::EmailTaken);
  }
  // A new password ends every other session; the device that set it stays signed in.
  if (storage_.setEmailAndPassword(principal.account, *address, hasher_.hash(secret),
                                   principal.session) != Uniqueness::Ok) {
    throw Refusal(Failure::EmailTaken);
  }
  return me(principal);
}

Account AccountService::attachPhone(const Principal& principal, std::string_view phone,
                                    std::string_view code) {
  const auto number = normalisePhone(phone);
  if (!number) throw Refusal(Failure::BadPhone);
  consumeCode(*number, code);
  if (storage_.setPhone(principal.account, *number) != Uniqueness::Ok) {
    throw Refusal(Failure::PhoneTaken);
  }
  return me(principal);
}

void AccountService::deleteAccount(const Principal& principal, std::string_view password) {
  const Account account = me(principal);
  if (account.email && account.passwordHash) {
    const std::string accountKey = loginKey(*account.email);
    refuseWhenThrottled(accountKey, limits_.loginFailuresPerAccount, limits_.loginWindow);
    const bool accepted = password.size() <= limits_.maxPasswordBytes &&
                          hasher_.verify(*account.passwordHash, password);
    if (!accepted) {
      storage_.recordEvent(accountKey, clock_.now());
      // Not 401: the client would take that for an expired token and renew it.
      throw Refusal(Failure::WrongPassword);
    }
  }
  storage_.deleteAccount(account.id);
}

}  // namespace vorenta::server
