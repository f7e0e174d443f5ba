/*
 * Signs users in by password, phone code or linked identity, and guards the changes an owner makes
 * to an account. A sign-in normalises its input, proves the password or code under a throttle kept
 * in storage, and ends in startSession, which stores token digests and hands the plain tokens to
 * the caller. The throttle records an attempt before judging it and takes it back when it turns
 * out right, so both steps must use the same keys and the same time. Sensitive changes pass
 * through confirmStepUp first. Uniqueness is looked up early for a cheap answer, but the outcome
 * of the write decides.
 */
#include "services/accounts.hpp"

#include <algorithm>

#include "checks/errors.hpp"
#include "checks/validation.hpp"
#include "services/throttle.hpp"

namespace vorenta::server {

namespace {

// The shortest time between two purges started by one service object.
constexpr Millis kPurgeInterval = 10 * kMinute;

std::string codeText(std::string_view code) {
  return "Ворента: код для входа " + std::string(code) + ". Никому его не сообщайте.";
}

// An empty list admits every number. Otherwise each entry is matched as a prefix from index 1,
// past the first character: "+4915" matches "49" but not "7". The number must not be empty, since
// compare throws when its start lies beyond the end.
bool isAllowedCountry(const std::string& number, const std::vector<std::string>& countries) {
  if (countries.empty()) return true;
  return std::any_of(countries.begin(), countries.end(), [&](const std::string& country) {
    return number.compare(1, country.size(), country) == 0;
  });
}

}  // namespace

AccountService::AccountService(Storage& storage, PasswordHasher& hasher, const Clock& clock,
                               Random& random, const Limits& limits, SmsSender* sms,
                               std::string throttleSecret)
    : storage_(storage),
      hasher_(hasher),
      clock_(clock),
      random_(random),
      limits_(limits),
      sms_(sms),
      throttleSecret_(std::move(throttleSecret)) {}

std::string AccountService::throttleKey(std::string_view text) const {
  return keyDigest(throttleSecret_, text);
}

// The kind is part of the digested text, so one client's "login" and "codes" attempts fall under
// different keys and do not use up each other's limits.
std::string AccountService::addressKey(std::string_view kind, std::string_view client) const {
  return throttleKey(std::string(kind) + ":" + throttleAddress(client));
}

// The asterisk takes the place of the address, giving one key per kind for all clients together.
std::string AccountService::overallKey(std::string_view kind) const {
  return throttleKey(std::string(kind) + ":*");
}

// Requesting and checking a sign-in code must both derive the holder this way, because storage is
// asked for the code by number and holder. The "address" and "session" parts keep the two sorts of
// holder apart.
std::string AccountService::addressHolder(std::string_view client) const {
  return throttleKey("code-holder:address:" + throttleAddress(client));
}

std::string AccountService::sessionHolder(const Principal& principal) const {
  return throttleKey("code-holder:session:" + std::to_string(principal.session));
}

// Makes the tokens and their deadlines but stores nothing: the caller passes the digests to
// storage. The last field, the code challenge that handOver fills in, stays empty here, so an
// ordinary pair is bound to no verifier.
AccountService::IssuedPair AccountService::newPair(Millis now) const {
  IssuedPair pair;
  pair.access = newToken(random_);
  pair.refresh = newToken(random_);
  pair.digests = {tokenDigest(pair.access),  now + limits_.accessLifetime,
                  tokenDigest(pair.refresh), now + limits_.refreshLifetime,
                  RefreshUse::Renewable,     {}};
  return pair;
}

// The account must already be in storage, as the session is stored under its id. One clock reading
// serves the purge, the token deadlines and the session's start.
SignIn AccountService::startSession(const Account& account) {
  const Millis now = clock_.now();
  purgeNowAndThen(now);
  auto pair = newPair(now);
  storage_.startSession(account.id, pair.digests, now);
  return {std::move(pair.access), std::move(pair.refresh), account};
}

// Runs on the back of ordinary requests, so no timer is needed. When several threads find the
// interval over at once, the exchange succeeds for one of them and the others return without
// purging. After a purge at 12:00, a call at 12:09 returns at once and one at 12:10 purges again.
void AccountService::purgeNowAndThen(Millis now) {
  Millis last = lastPurge_.load();
  if (now - last < kPurgeInterval || !lastPurge_.compare_exchange_strong(last, now)) return;
  storage_.purge(now);
}

std::string AccountService::checkedPassword(std::string_view password) const {
  // Tested ahead of the general check so that an overlong password gets a failure of its own. The
  // limit counts bytes, so a Cyrillic letter in UTF-8 takes two.
  if (password.size() > limits_.maxPasswordBytes) throw Refusal(Failure::PasswordTooLong);
  if (!isAcceptablePassword(password, limits_.maxPasswordBytes)) {
    throw Refusal(Failure::WeakPassword);
  }
  return std::string(password);
}

// Applies one limit to all the keys. Storage hands their tallies to the callback, and the longest
// wait decides: waits of 0 and 90 seconds refuse the attempt for 90 seconds, and only a wait of 0
// for every key admits it.
Millis AccountService::admitCounted(const std::vector<std::string>& keys, int limit,
                                    Millis window) {
  const Millis now = clock_.now();
  const Millis wait =
      storage_.admitEvent(keys, now - window, now, [&](const std::vector<EventTally>& tallies) {
        Millis longest = 0;
        for (const auto& tally : tallies) {
          longest = std::max(longest, countLimitWait(tally, limit, window, now));
        }
        return longest;
      });
  if (wait > 0) throw Refusal(Failure::RateLimited, retrySeconds(wait));
  return now;
}

void AccountService::admitRegistration(std::string_view client) {
  admitCounted({addressKey("register", client)}, limits_.registrationsPerAddressPerHour, kHour);
}

Millis AccountService::admitCodeCheck(std::string_view client) {
  // The callback reads the tallies by position, so index 0 must stay the address and index 1 the
  // whole server. Each has its own limit, which is why admitCounted does not serve here.
  const std::vector<std::string> keys{addressKey("verify", client), overallKey("verify")};
  const Millis now = clock_.now();
  const Millis wait =
      storage_.admitEvent(keys, now - kHour, now, [&](const std::vector<EventTally>& tallies) {
        return std::max(countLimitWait(tallies[0], limits_.codeChecksPerAddressPerHour, kHour, now),
                        countLimitWait(tallies[1], limits_.codeChecksPerHourOverall, kHour, now));
      });
  if (wait > 0) throw Refusal(Failure::RateLimited, retrySeconds(wait));
  // The caller needs this exact time to withdraw the event through forgiveCodeCheck.
  return now;
}

// `at` must be the value admitCodeCheck returned for the same client, since events are withdrawn
// by key and time. Both keys were counted, so both are taken back.
void AccountService::forgiveCodeCheck(std::string_view client, Millis at) {
  storage_.withdrawEvent(addressKey("verify", client), at);
  storage_.withdrawEvent(overallKey("verify"), at);
}

// Counts each attempt under three keys: this account from this address, the account from anywhere,
// and the address against any account. A wrong password leaves all three events standing. `email`
// should come in the same normalised form each time, or attempts on one account would spread over
// several keys.
bool AccountService::checkPassword(std::string_view email, const std::optional<std::string>& hash,
                                   std::string_view password, std::string_view client) {
  const std::string pair =
      throttleKey("login-from:" + std::string(email) + "\n" + throttleAddress(client));
  const std::string account = throttleKey("login:" + std::string(email));
  const std::string address = addressKey("login", client);
  // The attempt is recorded before the hash runs, in the transaction that admits it, so
  // attempts in parallel cannot all pass one check.
  const Millis now = clock_.now();
  // passwordAttemptWait takes the tallies in the order of the keys: pair, account, address.
  const Millis wait = storage_.admitEvent({pair, account, address}, now - limits_.loginWindow, now,
                                          [&](const std::vector<EventTally>& tallies) {
                                            return passwordAttemptWait(tallies[0], tallies[1],
                                                                       tallies[2], limits_, now);
                                          });
  if (wait > 0) throw Refusal(Failure::RateLimited, retrySeconds(wait));

  // Exactly one hash check on every path, so the answer time tells nothing.
  const std::string_view candidate = password.substr(0, limits_.maxPasswordBytes);
  bool accepted = false;
  if (hash) {
    // Only the first maxPasswordBytes are hashed, which bounds the work. The size test then
    // refuses a password that matched merely by its beginning: with a limit of 128, a 200-byte
    // entry whose first 128 bytes are right is still wrong. The test stands second so that the
    // hash runs for overlong input too.
    accepted = hasher_.verify(*hash, candidate) && password.size() <= limits_.maxPasswordBytes;
  } else {
    hasher_.verifyNothing(candidate);
  }
  if (accepted) {
    // Not a failure after all: this address starts afresh, the others keep their count.
    storage_.clearEvents(pair);
    // Withdrawn by the time it was recorded under, so earlier failures on these keys remain.
    storage_.withdrawEvent(account, now);
    storage_.withdrawEvent(address, now);
  }
  return accepted;
}

// The order sets the price of a refusal: a malformed e-mail, password or name is turned away
// without being counted, while a well-formed registration is counted before the lookup that could
// reveal a taken address.
Registration AccountService::checkedRegistration(std::string_view email, std::string_view password,
                                                 const std::optional<std::string>& name,
                                                 std::string_view client) {
  const auto address = normaliseEmail(email);
  if (!address) throw Refusal(Failure::BadEmail);
  Registration registration{*address, checkedPassword(password), std::nullopt};
  if (name) {
    registration.name = normaliseName(*name, limits_.maxNameChars);
    if (!registration.name) throw Refusal(Failure::BadName);
    // A name with nothing left after normalising is stored as no name; one that normaliseName
    // rejects is an error.
    if (registration.name->empty()) registration.name.reset();
  }
  // Every registration counts, taken addresses included: they tell which addresses exist.
  admitRegistration(client);
  // Checked before hashing so a taken address costs no hash; checked again on insert.
  if (storage_.findAccountByEmail(registration.email)) throw Refusal(Failure::EmailTaken);
  return registration;
}

SignIn AccountService::registerWithEmail(std::string_view email, std::string_view password,
                                         const std::optional<std::string>& name,
                                         std::string_view client) {
  const Registration registration = checkedRegistration(email, password, name, client);
  // Hashing waits until every cheaper check has passed.
  NewAccount account{registration.email, std::nullopt, hasher_.hash(registration.password),
                     registration.name,  clock_.now(), std::nullopt};
  const auto created = storage_.createAccount(account);
  // Two requests for one address can both pass the earlier lookup. The insert then lets one
  // through, and the other ends here.
  if (created.outcome != Uniqueness::Ok) throw Refusal(Failure::EmailTaken);
  return startSession(*storage_.findAccount(created.id));
}

SignIn AccountService::signInWithEmail(std::string_view email, std::string_view password,
                                       std::string_view client) {
  // An address that cannot be normalised goes on as typed instead of being refused. It is then
  // throttled, costs a hash and ends in BadCredentials like any unknown address.
  const auto address = normaliseEmail(email).value_or(std::string(email));
  const auto account = storage_.findAccountByEmail(address);
  // No account and an account without a password look the same from here on.
  const auto hash = account ? account->passwordHash : std::nullopt;
  // checkPassword returns true only when there was a hash, so past this line both the account and
  // its password hash are present.
  if (!checkPassword(address, hash, password, client)) throw Refusal(Failure::BadCredentials);
  // The plain password is at hand only during a sign-in, so this is the moment to renew a hash the
  // hasher considers outdated.
  if (hasher_.needsRehash(*account->passwordHash)) {
    storage_.replacePasswordHash(account->id, hasher_.hash(password));
  }
  return startSession(*account);
}

CodeRequest AccountService::requestPhoneCode(std::string_view phone, std::string_view client) {
  const auto number = normalisePhone(phone);
  // A number from a country that is not served gets the same failure as a malformed one.
  if (!number || !isAllowedCountry(*number, limits_.smsCountries)) throw Refusal(Failure::BadPhone);
  return sendCode(*number, client, addressHolder(client), NumberLimit::Counts);
}

// Binds the limits and one moment into a rule that storage can apply to its own tallies. Issuing
// and checking a code both use it, so a holder who would have to wait before trying a code is not
// issued one either. The rule keeps a pointer to this service and must not outlive it.
CodeAttemptRule AccountService::codeAttemptRule(Millis now) const {
  return [this, now](const EventTally& holder, const EventTally& number) {
    return codeAttemptWait(holder, number, limits_, now);
  };
}

// Counts the request, stores the code's digest, then sends the SMS. The order matters: the code
// must be in storage before anyone can type it, and a failure after each step undoes what that
// step should not leave behind.
CodeRequest AccountService::sendCode(const std::string& number, std::string_view client,
                                     const std::string& holder, NumberLimit numberLimit) {
  const std::string clientKey = addressKey("codes", client);
  const std::string everyone = overallKey("codes");
  const Millis now = clock_.now();
  const Millis wait = storage_.admitEvent(
      {clientKey, everyone}, now - kHour, now, [&](const std::vector<EventTally>& tallies) {
        return std::max(
            countLimitWait(tallies[0], limits_.codeRequestsPerAddressPerHour, kHour, now),
            countLimitWait(tallies[1], limits_.codesPerHourOverall, kHour, now));
      });
  if (wait > 0) throw Refusal(Failure::RateLimited, retrySeconds(wait));

  const std::string code = newSixDigitCode(random_);
  StoredCode stored{random_.bytes(16), {}};
  // The digest covers the salt and the number besides the code, so the same six digits give
  // different digests for different numbers. consumeCode repeats this computation and must be
  // given the number in the same form.
  stored.digest = codeDigest(stored.salt, number, code);
  // For an exempt request, 0 goes in place of the number's hourly limit; the resend interval and
  // the other limits are passed unchanged.
  const CodeIssueRules rules{limits_.codeResendInterval, limits_.codesPerHour,
                             numberLimit == NumberLimit::Counts ? limits_.codesPerNumberPerHour : 0,
                             limits_.codeFailureWindow, codeAttemptRule(now)};
  const CodeIssue issued = storage_.issuePhoneCode(number, holder, stored, now, rules);
  if (issued.outcome != CodeIssueOutcome::Issued) {
    // Nothing was sent, so the server's budget is not spent; the address's request still counts.
    storage_.withdrawEvent(everyone, now);
    // A holder that must wait takes no code it could not use yet: it would only cost an SMS.
    if (issued.outcome == CodeIssueOutcome::Waiting) {
      throw Refusal(Failure::RateLimited, retrySeconds(issued.wait));
    }
    // The time told is the whole resend interval, not what is left of it: an interval of one
    // minute gives 60.
    throw Refusal(Failure::SmsTooOften, static_cast<int>(limits_.codeResendInterval / kSecond));
  }
  // In test mode the code has been stored as usual, so checking it follows the same path as one
  // sent by SMS.
  if (!sms_) return {code};
  if (!sms_->send(number, codeText(code))) {
    // Nobody received this code, so it must not stay on record for the holder.
    storage_.withdrawPhoneCode(number, holder);
    throw Refusal(Failure::SmsFailed);
  }
  return {};
}

// Storage finds the code by number and holder, applies the rules and calls `matches` to compare.
// Returning normally means the code was right; every other outcome throws.
void AccountService::consumeCode(std::string_view phone, std::string_view code,
                                 std::string_view client, const std::string& holder,
                                 CodeSpending spend) {
  const std::string typed(code);
  // Input that cannot be a code is refused before it is counted, so a slip of the keyboard uses up
  // no attempt.
  if (!isSixDigits(typed)) throw Refusal(Failure::WrongCode);
  const Millis now = admitCodeCheck(client);
  const auto matches = [&](const StoredCode& stored) {
    // The comparison takes the same time wherever the digests differ, so timing does not show how
    // much of one matched.
    return equalInConstantTime(codeDigest(stored.salt, phone, typed), stored.digest);
  };
  // The last field asks storage to leave a right code in place, for a caller that will check it
  // again.
  const CodeUseRules rules{limits_.codeLifetime, limits_.codeAttempts, limits_.codeFailureWindow,
                           codeAttemptRule(now), spend == CodeSpending::Later};
  const CodeUse use = storage_.usePhoneCode(phone, holder, matches, now, rules);
  if (use.outcome == CodeUseOutcome::Accepted || use.outcome == CodeUseOutcome::Waiting) {
    // A right code, or one not compared at all, counts against neither the address nor the
    // server.
    forgiveCodeCheck(client, now);
  }
  switch (use.outcome) {
    case CodeUseOutcome::Accepted:
      return;
    case CodeUseOutcome::Wrong:
      throw Refusal(Failure::WrongCode);
    case CodeUseOutcome::Expired:
      throw Refusal(Failure::CodeExpired);
    case CodeUseOutcome::TooManyAttempts:
      throw Refusal(Failure::TooManyAttempts);
    case CodeUseOutcome::Waiting:
      throw Refusal(Failure::RateLimited, retrySeconds(use.wait));
  }
}

// Serves as registration too: a proven number without an account gets one, holding nothing but the
// phone. The code is spent before the account is looked up, so whether a number is known shows
// only to someone who proved it.
SignIn AccountService::verifyPhoneCode(std::string_view phone, std::string_view code,
                                       std::string_view client) {
  const auto number = normalisePhone(phone);
  if (!number) throw Refusal(Failure::BadPhone);
  consumeCode(*number, code, client, addressHolder(client));
  if (auto account = storage_.findAccountByPhone(*number)) return startSession(*account);
  const auto created = storage_.createAccount(
      {std::nullopt, *number, std::nullopt, std::nullopt, clock_.now(), std::nullopt});
  // Two verifications racing for a new number: the second finds the first one's account.
  const auto account = created.outcome == Uniqueness::Ok ? storage_.findAccount(created.id)
                                                         : storage_.findAccountByPhone(*number);
  // Reached when the account behind the number disappears between the insert and the lookup.
  if (!account) throw Refusal(Failure::PhoneTaken);
  return startSession(*account);
}

// The new pair is made before it is known to be wanted, because storage receives its digests and
// its sealed copy in the same call that judges the old token. For any outcome but Renewed the new
// pair is dropped.
RenewedTokens AccountService::renew(std::string_view refreshToken, std::string_view verifier) {
  const Millis now = clock_.now();
  purgeNowAndThen(now);
  auto pair = newPair(now);
  RenewalRequest request{tokenDigest(refreshToken), pair.digests, {}, {}};
  // The pair, sealed under the token it replaces, for a renewal that comes twice.
  request.sealedNext = sealForToken(refreshToken, pair.access + "\n" + pair.refresh, random_);
  // Without a verifier the challenge stays unset, so a session begun with a code challenge has
  // nothing to match it.
  if (!verifier.empty()) request.challenge = pkceChallenge(verifier);
  const auto renewal = storage_.renewSession(request, now, limits_.refreshGrace);
  switch (renewal.outcome) {
    case RenewalOutcome::Renewed:
      return {std::move(pair.access), std::move(pair.refresh)};
    case RenewalOutcome::Repeated:
      // The earlier pair opens only with the old token itself, which storage knows by digest
      // alone. It was sealed as access, newline, refresh, so the split at the first newline gives
      // both back. If it does not open, the renewal is refused.
      if (const auto earlier = openWithToken(refreshToken, renewal.sealedNext)) {
        const auto newline = earlier->find('\n');
        if (newline != std::string::npos) {
          return {earlier->substr(0, newline), earlier->substr(newline + 1)};
        }
      }
      break;
    // Both outcomes end in the same failure, so the caller does not learn that a token had been
    // used before.
    case RenewalOutcome::Refused:
    case RenewalOutcome::Reused:
      break;
  }
  throw Refusal(Failure::InvalidToken);
}

void AccountService::signOut(std::string_view refreshToken) {
  storage_.endSession(tokenDigest(refreshToken));
}

// Looks for the identity first and returns its account without reading the profile, so a later
// change of name or e-mail at the provider neither alters the account nor blocks the sign-in.
Account AccountService::accountForIdentity(const Identity& identity,
                                           const ProviderProfile& profile) {
  if (auto known = storage_.findAccountByIdentity(identity)) return *known;
  if (profile.email) {
    // Only accounts with a password have an e-mail of their own.
    if (const auto holder = storage_.findAccountByEmail(*profile.email); holder) {
      throw Refusal(Failure::EmailTaken);
    }
  }
  // Nobody typed this name into a form, so one that cannot be used is dropped rather than refused
  // as in checkedRegistration.
  std::optional<std::string> name;
  if (profile.name) {
    name = normaliseName(*profile.name, limits_.maxNameChars);
    if (name && name->empty()) name.reset();
  }
  // The provider's e-mail is checked above but not stored: the account starts without e-mail,
  // phone or password, and the label goes with it.
  const NewAccount account{std::nullopt, std::nullopt, std::nullopt,
                           name,         clock_.now(), profile.label};
  const auto created = storage_.createAccountWithIdentity(account, identity);
  // Two first sign-ins racing: the second takes the first one's account.
  const auto found = created.outcome == Uniqueness::Ok ? storage_.findAccount(created.id)
                                                       : storage_.findAccountByIdentity(identity);
  // No input of the user explains this case, hence an ordinary exception instead of a Refusal.
  if (!found) throw std::runtime_error("a provider's account vanished while it was made");
  return *found;
}

SignIn AccountService::signInAs(const Account& account) {
  return startSession(account);
}

std::string AccountService::handOver(const Account& account, std::string_view codeChallenge) {
  const Millis now = clock_.now();
  purgeNowAndThen(now);
  std::string refresh = newToken(random_);
  // The empty access digest and the zero deadline mean there is no access token: the holder must
  // call renew first, which puts an ordinary pair with normal lifetimes in its place.
  const TokenPair tokens{{},
                         0,
                         tokenDigest(refresh),
                         now + limits_.handoffLifetime,
                         RefreshUse::Once,
                         std::string(codeChallenge)};
  storage_.startSession(account.id, tokens, now);
  return refresh;
}

void AccountService::admitSignInStart(std::string_view client) {
  admitCounted({addressKey("sign-in-start", client)}, limits_.providerStartsPerAddressPerHour,
               kHour);
}

Principal AccountService::authenticate(std::string_view accessToken) {
  const auto principal = storage_.findAccessToken(tokenDigest(accessToken), clock_.now());
  if (!principal) throw Refusal(Failure::InvalidToken);
  return *principal;
}

Account AccountService::me(const Principal& principal) {
  auto account = storage_.findAccount(principal.account);
  // An account can be deleted while a request still holds its principal; the caller then sees the
  // same failure as for an ended session.
  if (!account) throw Refusal(Failure::InvalidToken);
  return *account;
}

// Every value is checked before the one write, so a bad avatar does not leave a new name behind.
// The answer is read back from storage.
Account AccountService::updateProfile(const Principal& principal, const ProfileUpdate& update) {
  ProfileChange change;
  // Unlike at registration, a name that normalises to nothing is passed on as an empty value, not
  // as "no change".
  if (update.name) {
    change.name = normaliseName(*update.name, limits_.maxNameChars);
    if (!change.name) throw Refusal(Failure::BadName);
  }
  if (update.avatar) {
    // Two levels of optional give three cases: not given leaves the avatar alone, given but empty
    // removes it, and a given value must pass the check.
    if (*update.avatar && !isAcceptableAvatar(**update.avatar, limits_.maxAvatarBytes)) {
      throw Refusal(Failure::BadAvatar);
    }
    change.avatar = *update.avatar;
  }
  storage_.updateProfile(principal.account, change);
  return me(principal);
}

// beginStepUp stores this text and confirmStepUp looks for it, so changing a word would strand the
// tokens begun before the change.
std::string_view stepUpPurposeName(StepUpPurpose purpose) {
  return purpose == StepUpPurpose::Delete ? "delete" : "methods";
}

// The digest is stored with the session and the purpose, so the token is of no use to another
// session or for another action.
std::string AccountService::beginStepUp(const Principal& principal, StepUpPurpose purpose) {
  std::string token = newToken(random_);
  storage_.addStepUp(tokenDigest(token), principal.session, stepUpPurposeName(purpose),
                     clock_.now());
  return token;
}

// The account decides which proof is asked for, not the caller: a password comes first, then a
// phone, then an outside confirmation. An account with both a password and a phone must give the
// password, and a code sent along is not looked at.
void AccountService::confirmStepUp(const Principal& principal, const Account& account,
                                   const StepUp& proof, StepUpPurpose purpose,
                                   std::string_view client) {
  if (account.passwordHash) {
    if (proof.currentPassword.empty()) throw Refusal(Failure::StepUpRequired);
    // Runs under the sign-in throttle and its keys, so guesses made here and at sign-in add up.
    if (!checkPassword(account.email.value_or(""), account.passwordHash, proof.currentPassword,
                       client)) {
      // Not 401: the client would take that for an expired token and renew it.
      throw Refusal(Failure::WrongPassword);
    }
  } else if (account.phone) {
    if (proof.code.empty()) throw Refusal(Failure::StepUpRequired);
    // The session is the holder, so only a code from requestStepUpCode in this same session fits;
    // a sign-in code for the same number is kept under an address.
    consumeCode(*account.phone, proof.code, client, sessionHolder(principal));
  } else {
    // An account of the messenger or a provider alone: the sign-in itself proves nothing (its
    // bot link may have been someone else's), so the owner confirms once more in the messenger
    // or at the provider, for this session and this purpose.
    if (proof.confirmation.empty()) throw Refusal(Failure::StepUpRequired);
    switch (storage_.useStepUp(tokenDigest(proof.confirmation), principal.session,
                               stepUpPurposeName(purpose), clock_.now(), limits_.stepUpLifetime,
                               limits_.recentSignIn)) {
      case StepUpUse::Confirmed:
        return;
      // Kept apart from Unknown so that a client can tell a confirmation still awaited from a
      // token it has to begin anew.
      case StepUpUse::Pending:
        throw Refusal(Failure::StepUpPending);
      case StepUpUse::Unknown:
        throw Refusal(Failure::StepUpExpired);
    }
  }
}

CodeRequest AccountService::requestStepUpCode(const Principal& principal, std::string_view client) {
  // The number comes from the stored account, not from the request, so the code can go only to the
  // owner's own phone.
  const Account account = me(principal);
  if (!account.phone) throw Refusal(Failure::NoPhone);
  // Kept for this session alone, and not limited with the number's sign-in codes: strangers
  // asking for sign-in codes to the number cannot hold back the owner's step-up.
  return sendCode(*account.phone, client, sessionHolder(principal), NumberLimit::Exempt);
}

Account AccountService::attachEmail(const Principal& principal, std::string_view email,
                                    std::string_view password, const StepUp& proof,
                                    std::string_view client) {
  const auto address = normaliseEmail(email);
  if (!address) throw Refusal(Failure::BadEmail);
  const std::string secret = checkedPassword(password);
  // Whether an address is taken is told only to the account's proven owner, and only as often
  // as registration tells it.
  confirmStepUp(principal, me(principal), proof, StepUpPurpose::Methods, client);
  admitRegistration(client);
  // An address held by this same account is no conflict, which lets the owner set a new password
  // while keeping the e-mail.
  if (const auto holder = storage_.findAccountByEmail(*address);
      holder && holder->id != principal.account) {
    throw Refusal(Failure::EmailTaken);
  }
  // A new password ends every other session; the device that set it stays signed in.
  if (storage_.setEmailAndPassword(principal.account, *address, hasher_.hash(secret),
                                   principal.session) != Uniqueness::Ok) {
    // Another account may take the address after the lookup above, so the write has the last word.
    throw Refusal(Failure::EmailTaken);
  }
  return me(principal);
}

Account AccountService::attachPhone(const Principal& principal, std::string_view phone,
                                    std::string_view code, const StepUp& proof,
                                    std::string_view client) {
  const auto number = normalisePhone(phone);
  if (!number) throw Refusal(Failure::BadPhone);
  // The new number's code is checked first, so a mistyped one does not spend the step-up
  // proof, and spent last, so a mistyped proof does not spend it.
  consumeCode(*number, code, client, addressHolder(client), CodeSpending::Later);
  confirmStepUp(principal, me(principal), proof, StepUpPurpose::Methods, client);
  // This is the full check again, not a formality: if the code expired or was used in the
  // meantime, it throws and the phone stays as it was.
  consumeCode(*number, code, client, addressHolder(client));
  // A number belonging to another account is reported only now, to someone who has proved they
  // receive its codes.
  if (storage_.setPhone(principal.account, *number) != Uniqueness::Ok) {
    throw Refusal(Failure::PhoneTaken);
  }
  return me(principal);
}

void AccountService::deleteAccount(const Principal& principal, const StepUp& proof,
                                   std::string_view client) {
  const Account account = me(principal);
  // Asks for the Delete purpose, so a confirmation given for changing sign-in methods does not
  // serve. It throws on any missing or wrong proof, and nothing is deleted then.
  confirmStepUp(principal, account, proof, StepUpPurpose::Delete, client);
  storage_.deleteAccount(account.id);
}

void AccountService::signOutEverywhere(const Principal& principal) {
  storage_.endAllSessions(principal.account);
}

}  // namespace vorenta::server
