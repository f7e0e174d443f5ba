/*
 * Runs registration and password reset as two steps each, joined by a row in storage. The starting
 * step passes the mail limits, stores the digest of a fresh code under the digest of a fresh
 * token, and only then delivers the code. The finishing step goes through usedCode, which checks
 * token, purpose, lifetime and attempts, then changes the account and signs it in. The plain code
 * and token are not stored, so the client has to send both back.
 */
#include "services/email_proof.hpp"

#include <algorithm>

#include "checks/errors.hpp"
#include "checks/validation.hpp"
#include "services/throttle.hpp"

namespace vorenta::server {

EmailProof::EmailProof(Storage& storage, PasswordHasher& hasher, const Clock& clock, Random& random,
                       const Limits& limits, AccountService& accounts, MailSender* mail,
                       bool testMode)
    : storage_(storage),
      hasher_(hasher),
      clock_(clock),
      random_(random),
      limits_(limits),
      accounts_(accounts),
      mail_(mail),
      testMode_(testMode) {}

// Weighs two counters in one admitEvent call: mails to this address from this client, and all
// mails of the server. The tallies are read in the order of the keys, so index 0 is the pair and 1
// the total.
EmailProof::CountedMail EmailProof::admitMail(const std::string& email, std::string_view client) {
  const std::string pair =
      accounts_.throttleKey("mail-to:" + email + "\n" + throttleAddress(client));
  const std::string everyone = accounts_.throttleKey("mails:*");
  const Millis now = clock_.now();
  bool tooOften = false;
  const Millis wait = storage_.admitEvent(
      {pair, everyone}, now - kHour, now, [&](const std::vector<EventTally>& tallies) {
        const EventTally& toAddress = tallies[0];
        Millis pairWait = countLimitWait(toAddress, limits_.mailsPerAddressPerHour, kHour, now);
        // With a resend interval of 60 seconds, a mail sent 20 seconds ago leaves a wait of 40.
        // The longer of this and the hourly limit's wait holds.
        if (toAddress.count > 0) {
          pairWait = std::max(pairWait, toAddress.last + limits_.mailResendInterval - now);
        }
        // Records which limit refused. A pair that must wait gives MailTooOften even if the
        // server's total is used up as well, though the seconds reported are the longer wait of
        // the two.
        tooOften = pairWait > 0;
        return std::max(pairWait,
                        countLimitWait(tallies[1], limits_.mailsPerHourOverall, kHour, now));
      });
  if (wait > 0) {
    throw Refusal(tooOften ? Failure::MailTooOften : Failure::RateLimited, retrySeconds(wait));
  }
  // The keys and the exact time go back to the caller because deliver() needs both to withdraw
  // this very event.
  return {{pair, everyone}, now};
}

EmailProof::FreshCode EmailProof::freshCode() {
  // The digest starts empty, as it is computed from the salt, token and code, which must exist
  // first. The 16 bytes of salt are the shortest key BLAKE2b takes here.
  FreshCode fresh{newToken(random_), newSixDigitCode(random_), {random_.bytes(16), {}}};
  // Bound to the token: a code is worth nothing beside another entry's token.
  fresh.stored.digest = codeDigest(fresh.stored.salt, fresh.token, fresh.code);
  return fresh;
}

// The callers store the entry before calling this, so a code is usable as soon as its mail
// arrives; that is why a failed send has to remove it again.
MailedCode EmailProof::deliver(const FreshCode& fresh, const std::string& email,
                               const MailText& text, const CountedMail& counted) {
  // Must come before mail_ is used, which may be null in test mode. Outside it, the callers'
  // enabled() check has ruled null out.
  if (testMode_) return {fresh.token, fresh.code};
  if (!mail_->send(email, text.subject, text.text)) {
    // Nothing went out: neither the address nor the server's budget has had a mail.
    storage_.withdrawEmailCode(tokenDigest(fresh.token));
    for (const auto& key : counted.keys) storage_.withdrawEvent(key, counted.at);
    throw Refusal(Failure::MailFailed);
  }
  return {fresh.token, std::nullopt};
}

MailedCode EmailProof::startRegistration(std::string_view email, std::string_view password,
                                         const std::optional<std::string>& name,
                                         MailLanguage language, std::string_view client) {
  if (!enabled()) throw Refusal(Failure::NotConfigured);
  // Checked before admitMail, so a registration refused here uses up none of the mail limits.
  const Registration registration = accounts_.checkedRegistration(email, password, name, client);
  const CountedMail counted = admitMail(registration.email, client);
  const FreshCode fresh = freshCode();
  // The password waits as a hash and is not asked for again: confirmRegistration moves this hash
  // into the account.
  storage_.addEmailCode({tokenDigest(fresh.token), EmailCodePurpose::Registration,
                         registration.email, std::nullopt, hasher_.hash(registration.password),
                         registration.name, fresh.stored, clock_.now()});
  // Integer division rounds down, so a lifetime of 90 minutes is announced as 1 hour and the mail
  // does not promise more time than there is.
  const int hours = static_cast<int>(limits_.registrationLifetime / kHour);
  return deliver(fresh, registration.email, registrationMail(fresh.code, hours, language), counted);
}

EmailCode EmailProof::usedCode(std::string_view token, std::string_view code,
                               EmailCodePurpose purpose, Millis lifetime, std::string_view client) {
  const std::string typed(code);
  // A malformed code is refused before anything is counted, so it costs the client no check and
  // the entry no attempt.
  if (!isSixDigits(typed)) throw Refusal(Failure::WrongCode);
  // Counted before the comparison and forgiven only on Accepted, so wrong, expired and exhausted
  // tries all stay counted against the client.
  const Millis countedAt = accounts_.admitCodeCheck(client);
  // Storage calls this with the entry's salt and digest. The digest is computed anew from the
  // token and the typed code, in the same argument order as in freshCode(); a change in one must
  // be made in both.
  const auto matches = [&](const StoredCode& stored) {
    return equalInConstantTime(codeDigest(stored.salt, token, typed), stored.digest);
  };
  auto use = storage_.useEmailCode(tokenDigest(token), purpose, matches, clock_.now(), lifetime,
                                   limits_.emailCodeAttempts);
  switch (use.outcome) {
    case CodeUseOutcome::Accepted:
      accounts_.forgiveCodeCheck(client, countedAt);
      return std::move(*use.entry);
    case CodeUseOutcome::Wrong:
      throw Refusal(Failure::WrongCode);
    case CodeUseOutcome::TooManyAttempts:
      throw Refusal(Failure::TooManyAttempts);
    case CodeUseOutcome::Expired:
    case CodeUseOutcome::Waiting:
      break;
  }
  throw Refusal(Failure::CodeExpired);
}

SignIn EmailProof::confirmRegistration(std::string_view token, std::string_view code,
                                       std::string_view client) {
  if (!enabled()) throw Refusal(Failure::NotConfigured);
  const EmailCode entry =
      usedCode(token, code, EmailCodePurpose::Registration, limits_.registrationLifetime, client);
  const auto created = storage_.createAccount(
      {entry.email, std::nullopt, entry.passwordHash, entry.name, clock_.now(), std::nullopt});
  // Someone else's confirmation came first: only the address's owner receives its codes, so
  // that is another registration of theirs.
  if (created.outcome != Uniqueness::Ok) throw Refusal(Failure::EmailTaken);
  // Done only once the account exists, so a refusal above leaves the other registrations in place.
  storage_.dropRegistrations(entry.email);
  return accounts_.signInAs(*storage_.findAccount(created.id));
}

MailedCode EmailProof::startPasswordReset(std::string_view email, MailLanguage language,
                                          std::string_view client) {
  if (!enabled()) throw Refusal(Failure::NotConfigured);
  const auto address = normaliseEmail(email);
  if (!address) throw Refusal(Failure::BadEmail);
  const Millis now = clock_.now();
  // Keyed by the client alone: asking for many different addresses adds up here, while the pair
  // counter in admitMail starts afresh for each address.
  const std::string resetsKey = accounts_.throttleKey("password-reset:" + throttleAddress(client));
  const Millis wait =
      storage_.admitEvent({resetsKey}, now - kHour, now, [&](const std::vector<EventTally>& t) {
        return countLimitWait(t[0], limits_.passwordResetsPerAddressPerHour, kHour, now);
      });
  if (wait > 0) throw Refusal(Failure::RateLimited, retrySeconds(wait));
  // Both limits are applied before the account is looked up, so these refusals do not depend on
  // whether one exists.
  const CountedMail counted = admitMail(*address, client);

  const auto account = storage_.findAccountByEmail(*address);
  const FreshCode fresh = freshCode();
  // An address no account has still gets an entry, whose code nobody ever learns: the answers
  // to the reset and to its codes are the same either way.
  storage_.addEmailCode({tokenDigest(fresh.token), EmailCodePurpose::PasswordReset, *address,
                         account ? std::optional<AccountId>(account->id) : std::nullopt,
                         std::nullopt, std::nullopt, fresh.stored, now});
  // No mail is sent, yet the count made by admitMail stays, so repeated requests meet the same
  // limits as for an address with an account.
  if (!account) return {fresh.token, std::nullopt};
  const int minutes = static_cast<int>(limits_.passwordResetLifetime / kMinute);
  return deliver(fresh, *address, passwordResetMail(fresh.code, minutes, language), counted);
}

SignIn EmailProof::finishPasswordReset(std::string_view token, std::string_view code,
                                       std::string_view password, std::string_view client) {
  if (!enabled()) throw Refusal(Failure::NotConfigured);
  // A password that would be refused spends no code.
  const std::string secret = accounts_.checkedPassword(password);
  const EmailCode entry =
      usedCode(token, code, EmailCodePurpose::PasswordReset, limits_.passwordResetLifetime, client);
  const auto account = entry.account ? storage_.findAccount(*entry.account) : std::nullopt;
  // The account went, or signs in with another address by now: the code no longer names it.
  if (!account || account->email != entry.email) throw Refusal(Failure::CodeExpired);
  // Every session ends: whoever knew the old password is signed out everywhere.
  if (storage_.setEmailAndPassword(account->id, entry.email, hasher_.hash(secret), 0) !=
      Uniqueness::Ok) {
    throw Refusal(Failure::CodeExpired);
  }
  // Reads the account again, since the copy above predates the new password, and signs in only
  // after the old sessions have ended, so the new one remains.
  return accounts_.signInAs(*storage_.findAccount(account->id));
}

}  // namespace vorenta::server
