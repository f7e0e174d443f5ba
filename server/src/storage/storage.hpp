// What the services need from a database. Every method is one transaction, so each backend
// (sqlite_storage.cpp, postgres_storage.cpp; open_storage.hpp picks one) gives the same
// guarantees; methods that decide something (renewing a token, using a code, accepting a push)
// decide it atomically, also when several server processes share one PostgreSQL database.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "services/clock.hpp"

namespace vorenta::server {

using AccountId = std::int64_t;
using SessionId = std::int64_t;

struct Account {
  AccountId id = 0;
  std::optional<std::string> email;  // the contact e-mail, lower case; set with a password
  std::optional<std::string> phone;
  std::optional<std::string> passwordHash;
  std::optional<std::string> name;
  std::optional<std::string> avatar;
  Millis createdAt = 0;
  /// What names an account made through a provider to its owner (the provider's e-mail, the
  /// messenger's user name), for an account with neither an e-mail nor a phone.
  std::optional<std::string> label;
};

struct NewAccount {
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> passwordHash;
  std::optional<std::string> name;
  Millis createdAt = 0;
  std::optional<std::string> label;
};

/// A user of a sign-in provider or of the messenger bot: the provider's name and its own id.
struct Identity {
  std::string provider;  // "telegram", "vk", "yandex", "google"
  std::string subject;
};

enum class Uniqueness { Ok, EmailTaken, PhoneTaken, IdentityTaken };

struct CreatedAccount {
  Uniqueness outcome = Uniqueness::Ok;
  AccountId id = 0;
};

struct ProfileChange {
  std::optional<std::string> name;                   // set when given; empty clears
  std::optional<std::optional<std::string>> avatar;  // set when given; none removes
};

enum class RefreshUse {
  Renewable,  // renewed again within the grace time still works (two renewals racing)
  Once,       // handed over in an address: a second renewal ends the session at once
};

/// Digests of a fresh token pair and when each stops working. An empty access digest stores
/// no access token (a session begun by a refresh token handed over in an address).
struct TokenPair {
  std::string accessDigest;
  Millis accessExpiresAt = 0;
  std::string refreshDigest;
  Millis refreshExpiresAt = 0;
  RefreshUse refreshUse = RefreshUse::Renewable;
  /// A handed-over refresh token of a sign-in started with a PKCE code challenge renews only
  /// with the verifier whose S256 this is; empty for none.
  std::string codeChallenge;
};

/// One renewal: the presented refresh token (its digest), the pair to replace it, and that
/// pair sealed under the presented token (sealForToken), kept so that the same token presented
/// again within the grace time gets the same pair back rather than a second one.
struct RenewalRequest {
  std::string refreshDigest;
  TokenPair next;
  std::string sealedNext;
  /// The S256 of the verifier presented with the token; empty when none came.
  std::string challenge;
};

struct Principal {
  AccountId account = 0;
  SessionId session = 0;
  /// When the session's sign-in happened; renewals keep it.
  Millis signedInAt = 0;
};

/// A sign-in through the messenger bot, from its token's issue to the account's confirmation.
enum class BotLoginState {
  Unknown,    // never issued, expired, or already answered
  Pending,    // issued, not yet confirmed in the messenger
  Confirmed,  // confirmed for `account`; answered once
};

struct BotLogin {
  BotLoginState state = BotLoginState::Unknown;
  AccountId account = 0;
};

/// What the bot's message names of a sign-in waiting for its confirmation.
struct PendingBotLogin {
  std::string device;  // as the start stored it (device_names.hpp)
  Millis createdAt = 0;
};

/// A step-up waiting for its confirmation in the messenger or at the provider.
struct PendingStepUp {
  AccountId account = 0;
  std::string purpose;  // "methods" or "delete"
};

enum class StepUpUse { Unknown, Pending, Confirmed };

/// What the start of a redirect sign-in leaves for its callback, found by the state's digest.
struct OAuthAttempt {
  std::string stateDigest;
  std::string provider;
  std::string verifier;  // the PKCE code verifier, sent with the code
  std::string nonce;     // expected in the ID token (OpenID Connect)
  std::string returnTo;  // where the browser goes at the end
  /// Digest of the random value in the browser's cookie: the callback must come from the
  /// browser that started.
  std::string browserDigest;
  Millis createdAt = 0;
  /// The client's PKCE challenge, which the handed-back token is bound to; empty for a step-up.
  std::string codeChallenge;
  /// The client's own state, sent back with the result; empty for none.
  std::string clientState;
  /// The digest of the step-up this redirect confirms; empty for a sign-in.
  std::string stepUpDigest;
};

enum class RenewalOutcome {
  Renewed,   // the new pair is stored
  Repeated,  // renewed before, within the grace time: `sealedNext` holds the pair it got then
  Refused,   // unknown, expired, its session has ended, or a verifier it needs is missing
  Reused,    // renewed before, outside the grace time: the whole session is ended
};

struct Renewal {
  RenewalOutcome outcome = RenewalOutcome::Refused;
  AccountId account = 0;
  std::string sealedNext;  // Repeated only
};

struct StoredCode {
  std::string salt;
  std::string digest;
};

/// One throttling key's events within a window.
struct EventTally {
  int count = 0;
  Millis first = 0;  // the oldest and the newest event; 0 when there is none
  Millis last = 0;
};

/// Given the wrong codes within the failure window of one client on a number and of the number
/// from every client: 0 lets the client try a code now, otherwise the time to wait.
using CodeAttemptRule = std::function<Millis(const EventTally& client, const EventTally& number)>;

/// Codes are kept per number and per holder: the client that asked for the code (a digest of
/// its address, or of its session for a step-up). Only the holder's own code is checked for it,
/// so nobody else's requests or wrong guesses touch it.
struct CodeIssueRules {
  Millis resendInterval = 0;  // per number and holder
  int perHour = 0;            // per number and holder
  /// Codes the number takes per hour from all holders that count for it; 0: this one does not
  /// count (a step-up code, asked for by the account's own session).
  int perNumberPerHour = 0;
  Millis failureWindow = 0;
  /// While the holder must wait before its next attempt, it gets no code: one could only cost
  /// a message.
  CodeAttemptRule attemptWait;
};

enum class CodeIssueOutcome {
  Issued,
  TooSoon,  // one sent too recently, or too many this hour
  Waiting,  // the holder's wrong codes make it wait before trying again
};

struct CodeIssue {
  CodeIssueOutcome outcome = CodeIssueOutcome::Issued;
  Millis wait = 0;  // with Waiting
};

struct CodeUseRules {
  Millis lifetime = 0;
  int attempts = 0;  // wrong attempts on one code
  Millis failureWindow = 0;
  CodeAttemptRule attemptWait;
  /// A matching code stays live, to be used by a later call: checked now, spent once the rest
  /// of the request has succeeded too.
  bool keepOnMatch = false;
};

enum class CodeUseOutcome { Accepted, Wrong, Expired, TooManyAttempts, Waiting };

struct CodeUse {
  CodeUseOutcome outcome = CodeUseOutcome::Expired;
  Millis wait = 0;  // with Waiting
};

/// What an e-mailed code confirms.
enum class EmailCodePurpose {
  Registration,   // that the address belongs to whoever registers it: the account is made then
  PasswordReset,  // that the account's owner may set a new password
};

/// A code mailed to an address, waiting to be typed in, found by the digest of the token the
/// client that asked for it holds (so nobody else's guesses count against it).
struct EmailCode {
  std::string tokenDigest;
  EmailCodePurpose purpose = EmailCodePurpose::Registration;
  std::string email;
  /// A reset's account; none for a registration, or a reset asked for an address no account has.
  std::optional<AccountId> account;
  std::optional<std::string> passwordHash;  // a registration's
  std::optional<std::string> name;          // a registration's
  StoredCode code;
  Millis createdAt = 0;
};

struct EmailCodeUse {
  CodeUseOutcome outcome = CodeUseOutcome::Expired;  // never Waiting
  /// With Accepted: the entry, now removed.
  std::optional<EmailCode> entry;
};

/// Given the tallies of the keys asked about, in their order: 0 admits the attempt, otherwise
/// the time to wait before the next one.
using AdmissionRule = std::function<Millis(const std::vector<EventTally>& tallies)>;

/// Document text shared without copying: a 200 KB copy is handed from the database (or a cache)
/// to the answer as is.
using SharedText = std::shared_ptr<const std::string>;

/// Which stored version a copy is: the row a push or restore wrote. Every write makes a new
/// one, so this names the current copy without its text (for a conditional pull).
struct CopyVersion {
  std::int64_t id = 0;
  double updatedAt = 0;
  Millis storedAt = 0;
};

struct SyncCopy {
  SharedText data;  // never null
  double updatedAt = 0;
  Millis storedAt = 0;
  std::int64_t version = 0;  // the version's id

  CopyVersion versionOf() const { return {version, updatedAt, storedAt}; }
};

struct HistoryEntry {
  std::int64_t id = 0;
  double updatedAt = 0;
  Millis storedAt = 0;
  Millis replacedAt = 0;
  std::int64_t bytes = 0;
};

/// The database did not answer within its deadline, cannot be reached, or the server is
/// stopping: nothing the call would have decided was decided (a commit whose answer was lost
/// excepted, which the message says). The request may be repeated later.
class StorageUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The database's disk (or its quota) is full: the call's transaction was rolled back, so
/// nothing of it was written. Reads still work.
class StorageFull : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PushOutcome {
  bool accepted = false;
  std::optional<SyncCopy> current;  // the copy that refused the push
};

/// Every method may raise StorageUnavailable or StorageFull besides what it documents.
class Storage {
 public:
  virtual ~Storage() = default;

  // The database itself.
  /// Returns when the database answers within `timeout`; raises StorageUnavailable otherwise.
  virtual void ping(Millis timeout) = 0;
  /// Ends every call in flight at once and refuses later ones with StorageUnavailable: the
  /// server is going away and will not wait for them. Safe from any thread.
  virtual void interrupt() = 0;

  // Accounts.
  virtual CreatedAccount createAccount(const NewAccount& account) = 0;
  virtual std::optional<Account> findAccount(AccountId id) = 0;
  virtual std::optional<Account> findAccountByEmail(std::string_view email) = 0;
  virtual std::optional<Account> findAccountByPhone(std::string_view phone) = 0;
  virtual void updateProfile(AccountId id, const ProfileChange& change) = 0;
  virtual void replacePasswordHash(AccountId id, std::string_view hash) = 0;
  /// Sets the contact e-mail and password and ends every other session of the account.
  virtual Uniqueness setEmailAndPassword(AccountId id, std::string_view email,
                                         std::string_view hash, SessionId keep) = 0;
  virtual Uniqueness setPhone(AccountId id, std::string_view phone) = 0;
  virtual std::optional<Account> findAccountByIdentity(const Identity& identity) = 0;
  /// Creates the account and links the identity to it, in one transaction: IdentityTaken when
  /// another sign-in linked it first.
  virtual CreatedAccount createAccountWithIdentity(const NewAccount& account,
                                                   const Identity& identity) = 0;
  /// Removes the account with its sessions, tokens and copies, rows and all, leaving none of
  /// their bytes in the database's files where the backend can see to it.
  virtual void deleteAccount(AccountId id) = 0;

  // Sessions: a session is the chain of token pairs that one sign-in starts.
  virtual void startSession(AccountId account, const TokenPair& tokens, Millis now) = 0;
  virtual std::optional<Principal> findAccessToken(std::string_view digest, Millis now) = 0;
  /// Renews the presented refresh token, once: presented again within `grace` it gives back the
  /// pair sealed the first time; later, or a token that works once presented again, ends its
  /// session. A token that needs a verifier and comes without the right one ends it too.
  virtual Renewal renewSession(const RenewalRequest& request, Millis now, Millis grace) = 0;
  virtual void endSession(std::string_view refreshDigest) = 0;
  /// Ends every session of the account: its refresh and access tokens stop working.
  virtual void endAllSessions(AccountId account) = 0;
  /// Drops expired tokens, codes, sign-in attempts and throttling records.
  virtual void purge(Millis now) = 0;

  // Phone codes: one live code per number and holder (see CodeIssueRules). Each decision is
  // taken with the counts it rests on in one transaction, so racing requests see each other.
  virtual CodeIssue issuePhoneCode(std::string_view phone, std::string_view holder,
                                   const StoredCode& code, Millis now,
                                   const CodeIssueRules& rules) = 0;
  virtual void withdrawPhoneCode(std::string_view phone, std::string_view holder) = 0;
  /// Uses the holder's live code when `matches` accepts it; counts a wrong attempt of the
  /// holder otherwise.
  virtual CodeUse usePhoneCode(std::string_view phone, std::string_view holder,
                               const std::function<bool(const StoredCode&)>& matches, Millis now,
                               const CodeUseRules& rules) = 0;

  // E-mailed codes (registrations waiting for their confirmation, password resets).
  virtual void addEmailCode(const EmailCode& entry) = 0;
  virtual void withdrawEmailCode(std::string_view tokenDigest) = 0;
  /// Checks the code of the entry with `purpose`, at most `lifetime` old: a match removes and
  /// gives it; a wrong code counts against it, and the `attempts`th voids it.
  virtual EmailCodeUse useEmailCode(std::string_view tokenDigest, EmailCodePurpose purpose,
                                    const std::function<bool(const StoredCode&)>& matches,
                                    Millis now, Millis lifetime, int attempts) = 0;
  /// Removes every registration of `email` still waiting: its owner has confirmed one.
  virtual void dropRegistrations(std::string_view email) = 0;

  // Throttling: events per key within a time window.
  /// Tallies each key's events since `since` and asks `rule`; an admitted attempt is recorded
  /// as one event at `now` under every key before the transaction ends, so attempts racing for
  /// the same keys are decided one after the other and each sees the ones before it. Gives
  /// what `rule` gave.
  virtual Millis admitEvent(const std::vector<std::string>& keys, Millis since, Millis now,
                            const AdmissionRule& rule) = 0;
  /// Takes back one event of `key` recorded at `at` (an admitted attempt that turned out well).
  virtual void withdrawEvent(std::string_view key, Millis at) = 0;
  virtual void clearEvents(std::string_view key) = 0;

  // Messenger bot sign-in: a token (by its digest) waits for its confirmation in the messenger.
  /// `binding` is the digest of the secret (or cookie) of the browser or window that asked, to
  /// which alone the sign-in is answered; `device` names it in the bot's message.
  virtual void addBotLogin(std::string_view digest, std::string_view binding,
                           std::string_view device, Millis now) = 0;
  /// A token that is issued, unexpired and not yet confirmed.
  virtual std::optional<PendingBotLogin> pendingBotLogin(std::string_view digest, Millis now,
                                                         Millis lifetime) = 0;
  /// Confirms a pending, unexpired token for `account`; false when there is none.
  virtual bool confirmBotLogin(std::string_view digest, AccountId account, Millis now,
                               Millis lifetime) = 0;
  /// The token's state for the holder of `binding` (Unknown for anyone else); a confirmed
  /// token is removed as it is answered, so it is answered once.
  virtual BotLogin takeBotLogin(std::string_view digest, std::string_view binding, Millis now,
                                Millis lifetime) = 0;

  // Step-ups confirmed elsewhere: a session asks, the owner confirms in the messenger or by
  // signing in at the provider again, and the session spends the confirmation once.
  virtual void addStepUp(std::string_view digest, SessionId session, std::string_view purpose,
                         Millis now) = 0;
  /// A step-up still waiting for its confirmation, younger than `lifetime`.
  virtual std::optional<PendingStepUp> pendingStepUp(std::string_view digest, Millis now,
                                                     Millis lifetime) = 0;
  /// Confirms a pending step-up of `account` younger than `lifetime`; false when none.
  virtual bool confirmStepUp(std::string_view digest, AccountId account, Millis now,
                             Millis lifetime) = 0;
  /// Spends the step-up of `session` asked for `purpose`: Confirmed (and removed) when confirmed
  /// at most `fresh` ago, Pending while it waits (younger than `lifetime`), Unknown otherwise.
  virtual StepUpUse useStepUp(std::string_view digest, SessionId session, std::string_view purpose,
                              Millis now, Millis lifetime, Millis fresh) = 0;
  /// The provider's or the messenger's user linked to the account, if any.
  virtual std::optional<Identity> findIdentityOf(AccountId account) = 0;

  // Redirect sign-in: the state a start leaves for its callback, used once.
  virtual void addOAuthAttempt(const OAuthAttempt& attempt) = 0;
  /// Removes and gives the attempt, however old.
  virtual std::optional<OAuthAttempt> takeOAuthAttempt(std::string_view stateDigest) = 0;

  // The synchronised document.
  virtual std::optional<SyncCopy> loadCopy(AccountId account) = 0;
  /// The current copy's version, read without its text; none before the first push.
  virtual std::optional<CopyVersion> loadCopyVersion(AccountId account) = 0;
  /// Stores the copy as `pushWins` decides against the stored stamp; the displaced copy goes to
  /// the history, which keeps the newest `historyLimit`.
  virtual PushOutcome pushCopy(AccountId account, std::string_view data, double updatedAt,
                               std::optional<double> base, Millis now, int historyLimit) = 0;
  virtual std::vector<HistoryEntry> listHistory(AccountId account) = 0;
  virtual std::optional<SyncCopy> loadHistoryCopy(AccountId account, std::int64_t id) = 0;
  /// Makes a copy from the history current again under the stamp `restoredStamp` gives; the
  /// displaced copy goes to the history.
  virtual std::optional<SyncCopy> restoreCopy(AccountId account, std::int64_t id, Millis now,
                                              double stampCeiling, int historyLimit) = 0;
};

/// Whether a push replaces the stored copy (none: there is none). A push that names the stamp
/// of the copy it grew from (`base`) wins only over that very copy, so it never replaces one
/// its device has not seen; one without keeps the older rule, a greater stamp wins. Either way
/// the stamp must grow, so a device holding the stored stamp knows its copy is not current.
inline bool pushWins(std::optional<double> stored, double updatedAt, std::optional<double> base) {
  if (!stored) return true;
  if (base && *base != *stored) return false;
  return updatedAt > *stored;
}

/// A restored copy's stamp: above both the server's clock and the stored stamp, so every device
/// takes it, unless the stored stamp is beyond what a push may carry now (`ceiling`, a stamp
/// left by an earlier version's unbounded push): then the server's clock alone.
inline double restoredStamp(Millis now, std::optional<double> stored, double ceiling) {
  const auto fresh = static_cast<double>(now);
  if (stored && *stored <= ceiling) return std::max(fresh, *stored + 1);
  return fresh;
}

}  // namespace vorenta::server
