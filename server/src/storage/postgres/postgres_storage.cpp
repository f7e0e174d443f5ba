// The storage on PostgreSQL. Several server processes may share the database, so nothing here
// remembers rows between calls (no cache: another process may have changed them), and every
// decision is taken under a row lock held by its own transaction: a push under its account's
// row, a renewal under its refresh token's row, a new code and a code check under a
// transaction-scoped advisory lock on its number (whose rows may not exist yet).
#include "storage/postgres/postgres_storage.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "services/crypto.hpp"
#include "storage/migrations.hpp"
#include "storage/postgres/postgres_pool.hpp"

namespace pqxx {

// Optional text is a nullable parameter.
template <>
struct string_traits<std::optional<std::string>> {
  static constexpr const char* name() noexcept { return "optional string"; }
  // Together with is_null this lets an empty optional be sent as SQL NULL instead of as empty
  // text.
  static constexpr bool has_null() noexcept { return true; }
  static bool is_null(const std::optional<std::string>& value) { return !value; }
  static std::optional<std::string> null() { return std::nullopt; }
  static void from_string(const char text[], std::optional<std::string>& value) { value = text; }
  // Dereferences without a check, so is_null has to be asked first: an empty optional has no text
  // to give.
  static std::string to_string(const std::optional<std::string>& value) { return *value; }
};

}  // namespace pqxx

namespace vorenta::server {

namespace {

using postgres::Pool;
// Helpers run inside a transaction or, for single-statement reads, without one.
using Transaction = pqxx::transaction_base;

// Rows of rotated refresh tokens are kept this long to recognise a stolen token used late.
constexpr Millis kRenewedTokenMemory = 14 * kDay;
// Phone-code and throttling records older than this no longer decide anything.
constexpr Millis kEventMemory = kDay;
// Advisory lock keys: one for running migrations, the rest derived from a phone number.
constexpr std::int64_t kMigrationLock = 0x766f72656e7461;  // "vorenta"

// Digests, salts and keys are raw bytes. Sent as a binary parameter they reach a bytea column
// unchanged, zero bytes and invalid UTF-8 included, which a text parameter could not do.
pqxx::binarystring bytes(std::string_view raw) {
  return pqxx::binarystring(raw.data(), raw.size());
}

// Takes the length from the field instead of searching for a terminator. A NULL field reads as an
// empty string here, so a nullable column goes through optionalText, or through COALESCE in its
// query.
std::string text(const pqxx::field& field) {
  return std::string(field.c_str(), field.size());
}

std::optional<std::string> optionalText(const pqxx::field& field) {
  if (field.is_null()) return std::nullopt;
  return text(field);
}

// Turns the escaped form in which a bytea arrives back into raw bytes, the reverse of bytes().
std::string binary(const pqxx::field& field) {
  return pqxx::binarystring(field).str();
}

// Stamps travel as the shortest text that reads back as the same double.
std::string stampText(double stamp) {
  // The shortest form of a double takes at most 24 characters, so 32 are enough and the error code
  // of to_chars need not be looked at. No terminator is written; the returned end gives the
  // length.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, stamp).ptr;
  return std::string(buffer, end);
}

// Reads what stampText wrote and gives the identical double, whatever the process's locale. Text
// that is no number leaves the value at 0.
double stamp(const pqxx::field& field) {
  double value = 0;
  const char* begin = field.c_str();
  std::from_chars(begin, begin + field.size(), value);
  return value;
}

// Raises on NULL. Callers test a nullable column with is_null first or have the query replace NULL
// with 0.
std::int64_t integer(const pqxx::field& field) {
  return field.as<std::int64_t>();
}

// A stable 64-bit key (FNV-1a) for an advisory lock; collisions only make two numbers wait
// for each other.
std::int64_t lockKey(std::string_view kind, std::string_view value) {
  std::uint64_t hash = 14695981039346656037ULL;
  const auto mix = [&hash](std::string_view part) {
    for (const unsigned char c : part) {
      hash ^= c;
      hash *= 1099511628211ULL;
    }
  };
  mix(kind);
  // The zero byte marks where the kind ends. Without it ("phone", "12") and ("phone1", "2") would
  // hash the same bytes and share a lock.
  mix(std::string_view("\0", 1));
  mix(value);
  // pg_advisory_xact_lock takes a signed bigint. A hash above the signed range becomes negative
  // with the same bits, so each process still arrives at the same key.
  return static_cast<std::int64_t>(hash);
}

// These names are stored in email_codes.purpose, and inserting, looking up and dropping entries
// all go through here. A changed name would no longer match the entries already in the table.
std::string_view purposeName(EmailCodePurpose purpose) {
  return purpose == EmailCodePurpose::Registration ? "registration" : "password_reset";
}

// Wrong phone codes for the number since `since`: the holder's, or with no holder everyone's.
EventTally failures(Transaction& tx, const std::string& phone,
                    std::optional<std::string_view> holder, Millis since) {
  // An aggregate without GROUP BY gives exactly one row, so exec_params1 also holds when nothing
  // matches, and COALESCE then makes the tally 0, 0, 0. The lower bound is exclusive: failures at
  // 100, 250 and 400 with `since` 100 give a count of 2, first 250, last 400.
  const auto row = holder ? tx.exec_params1(
                                "SELECT COUNT(*), COALESCE(MIN(at), 0), COALESCE(MAX(at), 0) "
                                "FROM phone_code_failures WHERE phone = $1 AND at > $2 "
                                "AND holder = $3",
                                phone, since, bytes(*holder))
                          : tx.exec_params1(
                                "SELECT COUNT(*), COALESCE(MIN(at), 0), COALESCE(MAX(at), 0) "
                                "FROM phone_code_failures WHERE phone = $1 AND at > $2",
                                phone, since);
  return {static_cast<int>(integer(row[0])), integer(row[1]), integer(row[2])};
}

// Reads by position, so the column order here, in ACCOUNT_COLUMNS and in the query of
// findAccountByIdentity must change together.
Account readAccount(const pqxx::row& row) {
  Account account;
  account.id = integer(row[0]);
  account.email = optionalText(row[1]);
  account.phone = optionalText(row[2]);
  account.passwordHash = optionalText(row[3]);
  account.name = optionalText(row[4]);
  account.avatar = optionalText(row[5]);
  account.createdAt = integer(row[6]);
  account.label = optionalText(row[7]);
  return account;
}

// A macro, so that the literal joins with the WHERE text written after it at compile time. The
// space at the end keeps the table name and WHERE apart.
#define ACCOUNT_COLUMNS \
  "SELECT id, email, phone, password_hash, name, avatar, created_at, label FROM accounts "

// The statement must hold exactly one placeholder, which the key fills. At most the first row is
// used, so the key has to name a single account.
std::optional<Account> findOne(Transaction& tx, const std::string& sql, const auto& key) {
  const auto rows = tx.exec_params(sql, key);
  if (rows.empty()) return std::nullopt;
  return readAccount(rows[0]);
}

// Tells whether an account other than `except` holds the value. The column name is pasted into the
// statement, not sent as a parameter, so it must be a literal from this code; the callers pass
// "email" or "phone". The answer can be outdated by the time of a write, and the unique columns
// have the last word.
bool taken(Transaction& tx, const char* column, std::string_view value, AccountId except) {
  return !tx.exec_params(
                std::string("SELECT 1 FROM accounts WHERE ") + column + " = $1 AND id <> $2",
                std::string(value), except)
              .empty();
}

void insertTokens(Transaction& tx, SessionId session, const TokenPair& tokens) {
  // A pair may come without an access token; then just the refresh token is stored.
  if (!tokens.accessDigest.empty()) {
    tx.exec_params("INSERT INTO access_tokens (digest, session_id, expires_at) VALUES ($1, $2, $3)",
                   bytes(tokens.accessDigest), session, tokens.accessExpiresAt);
  }
  // An empty challenge is stored as NULL, which renewSession reads as nothing to check. single_use
  // is kept with the token because it later decides whether a repeated renewal may fall within the
  // grace period.
  tx.exec_params(
      "INSERT INTO refresh_tokens (digest, session_id, expires_at, single_use, code_challenge) "
      "VALUES ($1, $2, $3, $4, $5)",
      bytes(tokens.refreshDigest), session, tokens.refreshExpiresAt,
      tokens.refreshUse == RefreshUse::Once,
      tokens.codeChallenge.empty() ? std::optional<std::string>() : tokens.codeChallenge);
}

// Inserts the account's row, or gives the unique column that refused it.
CreatedAccount insertAccount(Transaction& tx, const NewAccount& account) {
  // The unique columns decide, so two registrations racing for one address cannot both win.
  const auto rows = tx.exec_params(
      "INSERT INTO accounts (email, phone, password_hash, name, created_at, label) "
      "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING id",
      account.email, account.phone, account.passwordHash, account.name, account.createdAt,
      account.label);
  // On a clash DO NOTHING gives no row instead of an error. An error would abort the whole
  // transaction, and the query below that finds the reason could not run in it.
  if (!rows.empty()) return {Uniqueness::Ok, integer(rows[0][0])};
  // The email is asked about first, so a clash on both columns is reported as the email's. The 0
  // stands for no account to except, as the new one has no row.
  if (account.email && taken(tx, "email", *account.email, 0)) return {Uniqueness::EmailTaken, 0};
  return {Uniqueness::PhoneTaken, 0};
}

// The current copy is the account's one version whose replaced_at is NULL; storeVersion keeps it
// to one by marking the old version before it inserts the next. No such row means that nothing was
// ever pushed.
std::optional<SyncCopy> readCopy(Transaction& tx, AccountId account) {
  const auto rows = tx.exec_params(
      "SELECT data, updated_at, stored_at, id FROM sync_versions "
      "WHERE account_id = $1 AND replaced_at IS NULL",
      account);
  if (rows.empty()) return std::nullopt;
  return SyncCopy{std::make_shared<const std::string>(text(rows[0][0])), stamp(rows[0][1]),
                  integer(rows[0][2]), integer(rows[0][3])};
}

// The same row as in readCopy without its document, so asking which version is current does not
// transfer the data.
std::optional<CopyVersion> readCopyVersion(Transaction& tx, AccountId account) {
  const auto rows = tx.exec_params(
      "SELECT id, updated_at, stored_at FROM sync_versions "
      "WHERE account_id = $1 AND replaced_at IS NULL",
      account);
  if (rows.empty()) return std::nullopt;
  return CopyVersion{integer(rows[0][0]), stamp(rows[0][1]), integer(rows[0][2])};
}

// Holds the account's row until the transaction ends, so the pushes and restores of one account
// run one after the other across every process. False when the account is gone.
bool lockAccount(Transaction& tx, AccountId account) {
  // This lock conflicts with itself, which is what queues the pushes. It does not conflict with
  // the key-share lock that foreign key checks take, so inserting a row that refers to the account
  // does not have to wait for a long push.
  return !tx.exec_params("SELECT 1 FROM accounts WHERE id = $1 FOR NO KEY UPDATE", account).empty();
}

// Marks the current version replaced, stores the new one (its document written once) and keeps
// the newest `historyLimit` replaced versions. Runs under lockAccount. Gives the new version's id.
std::int64_t storeVersion(Transaction& tx, AccountId account, std::string_view data,
                          double updatedAt, Millis now, int historyLimit) {
  // Goes before the insert, so the account never has two versions with replaced_at NULL. On the
  // first push it matches no row.
  tx.exec_params(
      "UPDATE sync_versions SET replaced_at = $2 WHERE account_id = $1 AND replaced_at IS NULL",
      account, now);
  // The size is stored in its own column, from which listHistory reports it without reading the
  // documents. The stamp is sent as text so that it reads back as the same double.
  const auto inserted = tx.exec_params(
      "INSERT INTO sync_versions (account_id, updated_at, stored_at, bytes, data) "
      "VALUES ($1, $2, $3, $4, $5) RETURNING id",
      account, stampText(updatedAt), now, static_cast<std::int64_t>(data.size()),
      std::string(data));
  // A higher id counts as newer. With a limit of 3 and replaced versions 4, 7, 9 and 12, the inner
  // query keeps 12, 9 and 7, and 4 is deleted. A limit of 0 keeps no replaced version at all; the
  // current one is not touched either way.
  tx.exec_params(
      "DELETE FROM sync_versions WHERE account_id = $1 AND replaced_at IS NOT NULL AND id NOT IN "
      "(SELECT id FROM sync_versions WHERE account_id = $1 AND replaced_at IS NOT NULL "
      "ORDER BY id DESC LIMIT $2)",
      account, historyLimit);
  return integer(inserted[0][0]);
}

// Each operation is one unit of work on the pool: reads of a single statement go through read,
// whatever writes goes through transact. The pool may run a unit again after a rollback or a lost
// connection, so the lambdas leave their captured arguments unchanged and keep their working state
// in locals. An exception thrown inside a transact undoes its writes, while a returned refusal
// still commits them; several methods below depend on that difference.
class PostgresqlStorage final : public Storage {
 public:
  PostgresqlStorage(const std::string& uri, int connections, Millis timeout)
      : pool_(uri, connections, timeout) {
    // The schema is brought up to date before the object exists, so no other method can meet an
    // older one. A failure here leaves the constructor, and no storage is made.
    migrate();
  }

  // The given timeout covers waiting for a connection as well as the statement; 0 means the pool's
  // own. A connection found dead is replaced on the way, so success means the database answers
  // now.
  void ping(Millis timeout) override {
    pool_.read([](Transaction& tx) { tx.exec("SELECT 1"); }, timeout);
  }

  // There is no way back from this: the pool keeps its interrupted flag, and each later call
  // raises StorageUnavailable.
  void interrupt() override { pool_.interrupt(); }

  CreatedAccount createAccount(const NewAccount& account) override {
    return pool_.transact([&](Transaction& tx) { return insertAccount(tx, account); });
  }

  std::optional<Account> findAccountByIdentity(const Identity& identity) override {
    return pool_.read([&](Transaction& tx) -> std::optional<Account> {
      const auto rows = tx.exec_params(
          "SELECT a.id, a.email, a.phone, a.password_hash, a.name, a.avatar, a.created_at, "
          "a.label FROM identities i JOIN accounts a ON a.id = i.account_id "
          "WHERE i.provider = $1 AND i.subject = $2",
          identity.provider, identity.subject);
      if (rows.empty()) return std::nullopt;
      return readAccount(rows[0]);
    });
  }

  CreatedAccount createAccountWithIdentity(const NewAccount& account,
                                           const Identity& identity) override {
    return pool_.transact([&](Transaction& tx) -> CreatedAccount {
      // Sign-ins racing for one new identity wait here; the first one's account wins.
      tx.exec_params("SELECT pg_advisory_xact_lock($1)",
                     lockKey("identity", identity.provider + "\n" + identity.subject));
      // Has to come after the lock. At PostgreSQL's default isolation each statement sees what was
      // committed before it began, so a sign-in that waited finds the row the first one wrote.
      if (!tx.exec_params("SELECT 1 FROM identities WHERE provider = $1 AND subject = $2",
                          identity.provider, identity.subject)
               .empty()) {
        return {Uniqueness::IdentityTaken, 0};
      }
      const auto created = insertAccount(tx, account);
      // A refused insert left no row behind, so the commit that follows this return changes
      // nothing.
      if (created.outcome != Uniqueness::Ok) return created;
      // Written in the same transaction as the account. A failure here also takes the account
      // back, so none is left that its identity cannot reach.
      tx.exec_params(
          "INSERT INTO identities (provider, subject, account_id, created_at) "
          "VALUES ($1, $2, $3, $4)",
          identity.provider, identity.subject, created.id, account.createdAt);
      return created;
    });
  }

  std::optional<Account> findAccount(AccountId id) override {
    return pool_.read(
        [&](Transaction& tx) { return findOne(tx, ACCOUNT_COLUMNS "WHERE id = $1", id); });
  }
  std::optional<Account> findAccountByEmail(std::string_view email) override {
    return pool_.read([&](Transaction& tx) {
      return findOne(tx, ACCOUNT_COLUMNS "WHERE email = $1", std::string(email));
    });
  }
  std::optional<Account> findAccountByPhone(std::string_view phone) override {
    return pool_.read([&](Transaction& tx) {
      return findOne(tx, ACCOUNT_COLUMNS "WHERE phone = $1", std::string(phone));
    });
  }

  // A field that is not set leaves its column alone. Both updates share one transaction, so a
  // failure in the second also undoes the first.
  void updateProfile(AccountId id, const ProfileChange& change) override {
    pool_.transact([&](Transaction& tx) {
      if (change.name) {
        // An empty name means no name and is stored as NULL; the avatar below has no such rule and
        // is written as given.
        const std::optional<std::string> name = change.name->empty() ? std::nullopt : change.name;
        tx.exec_params("UPDATE accounts SET name = $1 WHERE id = $2", name, id);
      }
      if (change.avatar) {
        tx.exec_params("UPDATE accounts SET avatar = $1 WHERE id = $2", *change.avatar, id);
      }
    });
  }

  // Changes the hash alone and leaves the account's sessions running, unlike setEmailAndPassword.
  // An unknown id matches no row and raises nothing.
  void replacePasswordHash(AccountId id, std::string_view hash) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params("UPDATE accounts SET password_hash = $1 WHERE id = $2", std::string(hash), id);
    });
  }

  Uniqueness setEmailAndPassword(AccountId id, std::string_view email, std::string_view hash,
                                 SessionId keep) override {
    // The catch stands outside transact because a unique violation has already aborted the
    // transaction. By the time it arrives here everything was rolled back, so the password and the
    // sessions are as before.
    try {
      return pool_.transact([&](Transaction& tx) {
        // Excepts the account itself, so setting the address it already has is allowed.
        if (taken(tx, "email", email, id)) return Uniqueness::EmailTaken;
        tx.exec_params("UPDATE accounts SET email = $1, password_hash = $2 WHERE id = $3",
                       std::string(email), std::string(hash), id);
        // Ends each session but the one making the change. Looking up an access token and renewing
        // a refresh token both join on sessions, so the tokens of a deleted session stop working
        // at once. It commits together with the new password or not at all.
        tx.exec_params("DELETE FROM sessions WHERE account_id = $1 AND id <> $2", id, keep);
        return Uniqueness::Ok;
      });
    } catch (const pqxx::unique_violation&) {
      return Uniqueness::EmailTaken;  // another account took it after the check
    }
  }

  // Checks first and then relies on the unique column for a race, like setEmailAndPassword, but
  // leaves the account's sessions alone.
  Uniqueness setPhone(AccountId id, std::string_view phone) override {
    try {
      return pool_.transact([&](Transaction& tx) {
        if (taken(tx, "phone", phone, id)) return Uniqueness::PhoneTaken;
        tx.exec_params("UPDATE accounts SET phone = $1 WHERE id = $2", std::string(phone), id);
        return Uniqueness::Ok;
      });
    } catch (const pqxx::unique_violation&) {
      return Uniqueness::PhoneTaken;
    }
  }

  // One statement does it all: the first part deletes the account and passes its number on to the
  // others. PostgreSQL runs the deleting parts of a WITH to their end even if the main statement
  // does not read them. An account without a number passes on NULL, which IN matches with no row.
  void deleteAccount(AccountId id) override {
    pool_.transact([&](Transaction& tx) {
      // The number goes with the account: no record of codes sent to it is left behind.
      tx.exec_params(
          "WITH gone AS (DELETE FROM accounts WHERE id = $1 RETURNING phone), "
          "codes AS (DELETE FROM phone_codes WHERE phone IN (SELECT phone FROM gone)), "
          "failures AS (DELETE FROM phone_code_failures WHERE phone IN (SELECT phone FROM gone)) "
          "DELETE FROM phone_code_sends WHERE phone IN (SELECT phone FROM gone)",
          id);
    });
  }

  // The session and its tokens have to be committed together: purge deletes any session that has
  // no refresh token, so one committed alone could vanish before its tokens were written.
  void startSession(AccountId account, const TokenPair& tokens, Millis now) override {
    pool_.transact([&](Transaction& tx) {
      const auto row = tx.exec_params1(
          "INSERT INTO sessions (account_id, created_at) VALUES ($1, $2) RETURNING id", account,
          now);
      insertTokens(tx, integer(row[0]), tokens);
    });
  }

  // The expiry is exclusive: a token with expires_at equal to `now` is no longer found, the same
  // moment from which purge may delete it. The join makes a token useless as soon as its session
  // is gone, even if its own row were still there.
  std::optional<Principal> findAccessToken(std::string_view digest, Millis now) override {
    return pool_.read([&](Transaction& tx) -> std::optional<Principal> {
      const auto rows = tx.exec_params(
          "SELECT s.account_id, s.id, s.created_at FROM access_tokens a "
          "JOIN sessions s ON s.id = a.session_id WHERE a.digest = $1 AND a.expires_at > $2",
          bytes(digest), now);
      if (rows.empty()) return std::nullopt;
      return Principal{integer(rows[0][0]), integer(rows[0][1]), integer(rows[0][2])};
    });
  }

  // Locks the token's row, then decides in order: unknown or expired, wrong challenge, renewed
  // before, first renewal. A first renewal leaves the old token marked with its successor, so a
  // client that lost the answer can ask again within `grace`. With a grace of 30000 and a renewal
  // at 1000000, a repeat at 1020000 is given the same successor, and one at 1040000 ends the
  // session.
  Renewal renewSession(const RenewalRequest& request, Millis now, Millis grace) override {
    return pool_.transact([&](Transaction& tx) -> Renewal {
      // Renewals of one token wait for each other here, in every process.
      const auto rows = tx.exec_params(
          "SELECT r.session_id, r.expires_at, r.renewed_at, s.account_id, r.single_use, "
          "r.successor, r.code_challenge "
          "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id WHERE r.digest = $1 "
          "FOR UPDATE OF r",
          bytes(request.refreshDigest));
      // An unknown token and an expired one get the same answer, and neither touches the session.
      if (rows.empty() || integer(rows[0][1]) <= now) return {RenewalOutcome::Refused, 0, {}};
      const auto& row = rows[0];
      const SessionId session = integer(row[0]);
      const AccountId account = integer(row[3]);
      const bool renewed = !row[2].is_null();
      const Millis renewedAt = renewed ? integer(row[2]) : 0;
      const bool once = row[4].as<bool>();
      // Deleting the session cuts off every token of its chain. The outcome is returned rather
      // than thrown because an exception would roll the deletion back.
      const auto endSession = [&](RenewalOutcome outcome) -> Renewal {
        tx.exec_params("DELETE FROM sessions WHERE id = $1", session);
        return {outcome, account, {}};
      };
      // Comes before the look at renewed_at, so a repeat within the grace period needs the right
      // challenge too. Tokens stored without a challenge skip this.
      if (const auto challenge = optionalText(row[6]);
          challenge && !equalInConstantTime(*challenge, request.challenge)) {
        // Whoever holds the token without the verifier is not the one who started the sign-in.
        return endSession(RenewalOutcome::Refused);
      }
      if (renewed) {
        // A renewed token came back late: someone else holds a copy. End the whole chain.
        if (once || now - renewedAt > grace) return endSession(RenewalOutcome::Reused);
        // Without a stored successor there is nothing to hand out again, so the repeat is refused,
        // but the session goes on.
        if (row[5].is_null()) return {RenewalOutcome::Refused, account, {}};
        return {RenewalOutcome::Repeated, account, binary(row[5])};
      }
      // The old row is marked, not deleted. That is how a later use is recognised as a repeat
      // instead of an unknown token, until purge removes the row.
      tx.exec_params("UPDATE refresh_tokens SET renewed_at = $1, successor = $2 WHERE digest = $3",
                     now, bytes(request.sealedNext), bytes(request.refreshDigest));
      // The new pair joins the same session, which is why ending that one session reaches every
      // token descended from the first.
      insertTokens(tx, session, request.next);
      return {RenewalOutcome::Renewed, account, {}};
    });
  }

  // Finds the session through any refresh token still stored for it, also one that has expired or
  // was renewed. An unknown digest makes the subquery NULL, and nothing is deleted.
  void endSession(std::string_view refreshDigest) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params(
          "DELETE FROM sessions WHERE id = (SELECT session_id FROM refresh_tokens "
          "WHERE digest = $1)",
          bytes(refreshDigest));
    });
  }

  void endAllSessions(AccountId account) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params("DELETE FROM sessions WHERE account_id = $1", account);
    });
  }

  // Refresh tokens have to go before the sessions, because a session is judged by whether it still
  // has one. In the other order, a session whose last token expired would stay until the next
  // purge.
  void purge(Millis now) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params("DELETE FROM access_tokens WHERE expires_at <= $1", now);
      // An expired token goes at once. A renewed one goes after 14 days even if its expiry lies
      // further ahead; from then on its use is refused as unknown and no longer ends the session.
      tx.exec_params(
          "DELETE FROM refresh_tokens WHERE expires_at <= $1 OR "
          "(renewed_at IS NOT NULL AND renewed_at < $2)",
          now, now - kRenewedTokenMemory);
      // Tokens already renewed count as well, so a session stays as long as any of its refresh
      // tokens has a row.
      tx.exec(
          "DELETE FROM sessions s WHERE NOT EXISTS "
          "(SELECT 1 FROM refresh_tokens r WHERE r.session_id = s.id)");
      // From here on rows go by age alone, whatever their state. The lifetimes and failure windows
      // given to the other methods therefore have to stay within kEventMemory, one day, or the
      // rows they rely on disappear early.
      tx.exec_params("DELETE FROM phone_codes WHERE issued_at < $1", now - kEventMemory);
      tx.exec_params("DELETE FROM phone_code_sends WHERE sent_at < $1", now - kEventMemory);
      tx.exec_params("DELETE FROM throttle_events WHERE at < $1", now - kEventMemory);
      tx.exec_params("DELETE FROM phone_code_failures WHERE at < $1", now - kEventMemory);
      tx.exec_params("DELETE FROM bot_logins WHERE created_at < $1", now - kEventMemory);
      tx.exec_params("DELETE FROM email_codes WHERE created_at < $1", now - kEventMemory);
      tx.exec_params("DELETE FROM oauth_attempts WHERE created_at < $1", now - kEventMemory);
      tx.exec_params("DELETE FROM step_ups WHERE created_at < $1", now - kEventMemory);
    });
  }

  // Under the number's lock it checks, in order, the holder's last send, the holder's hourly
  // count, the number's hourly count and the wait earned by wrong codes. Once all allow it, the
  // code is stored and the send recorded. A refusal writes nothing, so asking too early does not
  // push the next allowed moment further away.
  CodeIssue issuePhoneCode(std::string_view phone, std::string_view holder, const StoredCode& code,
                           Millis now, const CodeIssueRules& rules) override {
    const std::string number(phone);
    return pool_.transact([&](Transaction& tx) -> CodeIssue {
      // The sends and failures that decide may not exist yet, so lock the number itself.
      tx.exec_params("SELECT pg_advisory_xact_lock($1)", lockKey("phone", phone));
      // Gives one row even with no sends: MAX is then NULL and COUNT is 0. It looks back one hour,
      // so a resend interval longer than that would not be held to its full length.
      const auto sent = tx.exec_params1(
          "SELECT MAX(sent_at), COUNT(*) FROM phone_code_sends "
          "WHERE phone = $1 AND holder = $2 AND sent_at > $3",
          number, bytes(holder), now - kHour);
      // With an interval of 60000, a request 45000 after the last send is too soon, and one at
      // exactly 60000 passes.
      if (!sent[0].is_null() && now - integer(sent[0]) < rules.resendInterval) {
        return {CodeIssueOutcome::TooSoon, 0};
      }
      // The count holds earlier sends only, so with perHour 5 the fifth send is allowed and the
      // sixth refused.
      if (integer(sent[1]) >= rules.perHour) return {CodeIssueOutcome::TooSoon, 0};
      // This limit spans all holders of the number, and 0 turns it off. It counts the rows marked
      // `counted`, those sent while such a limit was in force.
      if (rules.perNumberPerHour > 0 &&
          integer(tx.exec_params1("SELECT COUNT(*) FROM phone_code_sends "
                                  "WHERE phone = $1 AND counted AND sent_at > $2",
                                  number, now - kHour)[0]) >= rules.perNumberPerHour) {
        return {CodeIssueOutcome::TooSoon, 0};
      }
      const Millis since = now - rules.failureWindow;
      // The same wait that usePhoneCode applies, so a fresh code is no way around the pause that
      // wrong ones earned. The rule is given both the holder's tally and that of the whole number.
      if (const Millis wait = rules.attemptWait(failures(tx, number, holder, since),
                                                failures(tx, number, std::nullopt, since));
          wait > 0) {
        return {CodeIssueOutcome::Waiting, wait};
      }
      // One code exists for each pair of number and holder. A new one overwrites the old, which
      // stops working at once, and its count of wrong attempts starts at 0; the failures in
      // phone_code_failures stay and still count.
      tx.exec_params(
          "INSERT INTO phone_codes (phone, holder, salt, digest, issued_at, wrong_attempts) "
          "VALUES ($1, $2, $3, $4, $5, 0) ON CONFLICT (phone, holder) DO UPDATE SET "
          "salt = excluded.salt, digest = excluded.digest, issued_at = excluded.issued_at, "
          "wrong_attempts = 0",
          number, bytes(holder), bytes(code.salt), bytes(code.digest), now);
      tx.exec_params(
          "INSERT INTO phone_code_sends (phone, holder, counted, sent_at) VALUES ($1, $2, $3, $4)",
          number, bytes(holder), rules.perNumberPerHour > 0, now);
      return {CodeIssueOutcome::Issued, 0};
    });
  }

  // Removes the code but not its record in phone_code_sends, so a withdrawn code still counts
  // towards the resend interval and the hourly limits.
  void withdrawPhoneCode(std::string_view phone, std::string_view holder) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params("DELETE FROM phone_codes WHERE phone = $1 AND holder = $2", std::string(phone),
                     bytes(holder));
    });
  }

  // Takes the same lock as issuePhoneCode, so a code cannot be replaced while it is being judged.
  // A missing, used-up or expired code and a running wait are settled before `matches` is asked,
  // and such attempts add no failure. `matches` runs inside the transaction, holds up everyone
  // else on this number, and may be called again if the transaction is rerun.
  CodeUse usePhoneCode(std::string_view phone, std::string_view holder,
                       const std::function<bool(const StoredCode&)>& matches, Millis now,
                       const CodeUseRules& rules) override {
    const std::string number(phone);
    return pool_.transact([&](Transaction& tx) -> CodeUse {
      // Every attempt on the number waits for the one before, so the counts it is judged by
      // (its holder's and the number's) hold every earlier attempt.
      tx.exec_params("SELECT pg_advisory_xact_lock($1)", lockKey("phone", phone));
      const auto forget = [&] {
        tx.exec_params("DELETE FROM phone_codes WHERE phone = $1 AND holder = $2", number,
                       bytes(holder));
      };
      const auto rows = tx.exec_params(
          "SELECT salt, digest, issued_at, wrong_attempts FROM phone_codes "
          "WHERE phone = $1 AND holder = $2",
          number, bytes(holder));
      if (rows.empty()) return {CodeUseOutcome::Expired, 0};
      const StoredCode stored{binary(rows[0][0]), binary(rows[0][1])};
      const Millis issuedAt = integer(rows[0][2]);
      const int wrong = static_cast<int>(integer(rows[0][3]));
      // A used-up code keeps its row, so further attempts go on getting this answer until a new
      // code replaces it, it is withdrawn or purge removes it. Being checked before the lifetime,
      // it is not reported as expired either.
      if (wrong >= rules.attempts) return {CodeUseOutcome::TooManyAttempts, 0};
      // The lifetime is exclusive: with 300000, a code is good at an age of 299999 and expired at
      // 300000.
      if (now - issuedAt >= rules.lifetime) {
        forget();
        return {CodeUseOutcome::Expired, 0};
      }
      const Millis since = now - rules.failureWindow;
      // During a wait even the right code is not compared, so the answer does not tell whether it
      // was right.
      if (const Millis wait = rules.attemptWait(failures(tx, number, holder, since),
                                                failures(tx, number, std::nullopt, since));
          wait > 0) {
        return {CodeUseOutcome::Waiting, wait};
      }
      if (matches(stored)) {
        // A kept code retains its issue time and its wrong count, so the same code can be accepted
        // again, but no longer than its first lifetime allows.
        if (!rules.keepOnMatch) forget();
        // The holder proved it has the phone: its own mistakes are forgiven.
        tx.exec_params("DELETE FROM phone_code_failures WHERE phone = $1 AND holder = $2", number,
                       bytes(holder));
        return {CodeUseOutcome::Accepted, 0};
      }
      // A miss is noted twice: on the code, where it ends with that code, and below as a failure
      // of its own, which outlives the code and feeds the waits. Both stay because the miss is
      // returned and committed, not thrown.
      tx.exec_params(
          "UPDATE phone_codes SET wrong_attempts = wrong_attempts + 1 "
          "WHERE phone = $1 AND holder = $2",
          number, bytes(holder));
      tx.exec_params("INSERT INTO phone_code_failures (phone, holder, at) VALUES ($1, $2, $3)",
                     number, bytes(holder), now);
      // `wrong` was read before the update, hence the + 1. With 5 attempts allowed and 4 misses
      // stored, this fifth miss already answers TooManyAttempts.
      return {wrong + 1 >= rules.attempts ? CodeUseOutcome::TooManyAttempts : CodeUseOutcome::Wrong,
              0};
    });
  }

  // Stores the entry under the digest of its token, with its purpose by name. useEmailCode needs
  // both to find it again, and it gives the whole entry back once the code matches, so what is to
  // be done then must be in here from the start.
  void addEmailCode(const EmailCode& entry) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params(
          "INSERT INTO email_codes (token_digest, purpose, email, account_id, password_hash, name, "
          "code_salt, code_digest, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
          bytes(entry.tokenDigest), std::string(purposeName(entry.purpose)), entry.email,
          // As text: the parameter is typed by its column.
          entry.account ? std::optional<std::string>(std::to_string(*entry.account)) : std::nullopt,
          entry.passwordHash, entry.name, bytes(entry.code.salt), bytes(entry.code.digest),
          entry.createdAt);
    });
  }

  void withdrawEmailCode(std::string_view tokenDigest) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params("DELETE FROM email_codes WHERE token_digest = $1", bytes(tokenDigest));
    });
  }

  // The entry's own row is locked, without an advisory lock as for phones: if there is no row
  // there is nothing to count. The order is the same: used up, expired, compared, counted.
  // `matches` may run again when the transaction is rerun.
  EmailCodeUse useEmailCode(std::string_view tokenDigest, EmailCodePurpose purpose,
                            const std::function<bool(const StoredCode&)>& matches, Millis now,
                            Millis lifetime, int attempts) override {
    return pool_.transact([&](Transaction& tx) -> EmailCodeUse {
      // Attempts on one entry wait for each other here, so none goes uncounted.
      const auto rows = tx.exec_params(
          "SELECT email, account_id, password_hash, name, code_salt, code_digest, created_at, "
          "wrong_attempts FROM email_codes WHERE token_digest = $1 AND purpose = $2 FOR UPDATE",
          bytes(tokenDigest), std::string(purposeName(purpose)));
      // The purpose is part of the lookup, so a token made for a registration is not found when
      // used for a password reset, and that reads as expired.
      if (rows.empty()) return {CodeUseOutcome::Expired, std::nullopt};
      const auto& row = rows[0];
      // A full copy is taken before anything is decided, because an accepted entry is deleted and
      // then handed to the caller.
      EmailCode entry{std::string(tokenDigest),
                      purpose,
                      text(row[0]),
                      row[1].is_null() ? std::nullopt : std::optional<AccountId>(integer(row[1])),
                      optionalText(row[2]),
                      optionalText(row[3]),
                      {binary(row[4]), binary(row[5])},
                      integer(row[6])};
      const int wrong = static_cast<int>(integer(row[7]));
      const auto forget = [&] {
        tx.exec_params("DELETE FROM email_codes WHERE token_digest = $1", bytes(tokenDigest));
      };
      // The row is kept, so later attempts get this answer as well, even after the lifetime has
      // passed, until purge removes it.
      if (wrong >= attempts) return {CodeUseOutcome::TooManyAttempts, std::nullopt};
      if (now - entry.createdAt >= lifetime) {
        forget();
        return {CodeUseOutcome::Expired, std::nullopt};
      }
      if (matches(entry.code)) {
        // Deleted in the transaction that accepts it. A second request with the right code waits
        // on the row lock, then finds no row and gets Expired.
        forget();
        return {CodeUseOutcome::Accepted, std::move(entry)};
      }
      tx.exec_params(
          "UPDATE email_codes SET wrong_attempts = wrong_attempts + 1 WHERE token_digest = $1",
          bytes(tokenDigest));
      // Counts the miss just stored: with 3 attempts allowed and 2 stored, this third miss already
      // answers TooManyAttempts.
      return {wrong + 1 >= attempts ? CodeUseOutcome::TooManyAttempts : CodeUseOutcome::Wrong,
              std::nullopt};
    });
  }

  // Drops all pending registrations for the address, however many tokens were given out. Password
  // resets for the same address stay valid.
  void dropRegistrations(std::string_view email) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params("DELETE FROM email_codes WHERE email = $1 AND purpose = $2",
                     std::string(email), std::string(purposeName(EmailCodePurpose::Registration)));
    });
  }

  // Counts the events of each key after `since`, lets the rule judge all tallies together and
  // records the event under each key only if the rule asks for no wait. Gives 0 when admitted,
  // else how long to wait.
  Millis admitEvent(const std::vector<std::string>& keys, Millis since, Millis now,
                    const AdmissionRule& rule) override {
    return pool_.transact([&](Transaction& tx) {
      // The events that decide may not exist yet, so lock the keys themselves, in one order
      // so two admissions never wait for each other crosswise.
      std::vector<std::int64_t> locks;
      locks.reserve(keys.size());
      for (const auto& key : keys) locks.push_back(lockKey("throttle", key));
      std::sort(locks.begin(), locks.end());
      // Keys that repeat, or whose hashes collide, need one lock between them. Hashes 9, 3 and 9
      // become 3 and 9, taken in that order.
      locks.erase(std::unique(locks.begin(), locks.end()), locks.end());
      for (const auto lock : locks) tx.exec_params("SELECT pg_advisory_xact_lock($1)", lock);
      std::vector<EventTally> tallies;
      tallies.reserve(keys.size());
      // Follows the order of `keys`, not that of the sorted locks, so the rule can tell by
      // position which tally belongs to which key.
      for (const auto& key : keys) {
        const auto row = tx.exec_params1(
            "SELECT COUNT(*), COALESCE(MIN(at), 0), COALESCE(MAX(at), 0) FROM throttle_events "
            "WHERE key = $1 AND at > $2",
            bytes(key), since);
        tallies.push_back({static_cast<int>(integer(row[0])), integer(row[1]), integer(row[2])});
      }
      const Millis wait = rule(tallies);
      // A refused event is not recorded, so trying again during a wait does not lengthen it.
      if (wait > 0) return wait;
      for (const auto& key : keys) {
        tx.exec_params("INSERT INTO throttle_events (key, at) VALUES ($1, $2)", bytes(key), now);
      }
      // Typed as Millis because the lambda's return type is deduced and must agree with the return
      // of `wait` above.
      return Millis{0};
    });
  }

  // Two events may share a key and a time, and a plain DELETE would remove both. The ctid is a
  // row's physical place in the table, so this takes back one event, or none if no such event is
  // stored.
  void withdrawEvent(std::string_view key, Millis at) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params(
          "DELETE FROM throttle_events WHERE ctid = "
          "(SELECT ctid FROM throttle_events WHERE key = $1 AND at = $2 LIMIT 1)",
          bytes(key), at);
    });
  }

  void clearEvents(std::string_view key) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params("DELETE FROM throttle_events WHERE key = $1", bytes(key));
    });
  }

  void addBotLogin(std::string_view digest, std::string_view binding, std::string_view device,
                   Millis now) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params(
          "INSERT INTO bot_logins (digest, created_at, binding_digest, device) "
          "VALUES ($1, $2, $3, $4)",
          bytes(digest), now, bytes(binding), std::string(device));
    });
  }

  // Finds a login as long as it is neither confirmed nor older than `lifetime`. The binding is not
  // asked for here; takeBotLogin checks it. A login stored without a device gives an empty one.
  std::optional<PendingBotLogin> pendingBotLogin(std::string_view digest, Millis now,
                                                 Millis lifetime) override {
    return pool_.read([&](Transaction& tx) -> std::optional<PendingBotLogin> {
      const auto rows = tx.exec_params(
          "SELECT COALESCE(device, ''), created_at FROM bot_logins WHERE digest = $1 "
          "AND account_id IS NULL AND created_at > $2",
          bytes(digest), now - lifetime);
      if (rows.empty()) return std::nullopt;
      return PendingBotLogin{text(rows[0][0]), integer(rows[0][1])};
    });
  }

  // The condition on account_id lets the first confirmation win. A second one racing it waits for
  // the row, sees the account already set, changes nothing and gives false, so a login cannot be
  // moved to another account.
  bool confirmBotLogin(std::string_view digest, AccountId account, Millis now,
                       Millis lifetime) override {
    return pool_.transact([&](Transaction& tx) {
      return !tx.exec_params(
                    "UPDATE bot_logins SET account_id = $1 "
                    "WHERE digest = $2 AND account_id IS NULL AND created_at > $3 RETURNING 1",
                    account, bytes(digest), now - lifetime)
                  .empty();
    });
  }

  // Gives the account to whoever holds both the token and the binding, once. An unknown or too old
  // token and a wrong binding get the same answer, and a wrong binding leaves the row in place, so
  // the rightful holder can still collect it.
  BotLogin takeBotLogin(std::string_view digest, std::string_view binding, Millis now,
                        Millis lifetime) override {
    return pool_.transact([&](Transaction& tx) -> BotLogin {
      // Two checks racing wait for each other here, so a confirmed token is answered once.
      const auto rows = tx.exec_params(
          "SELECT account_id, binding_digest FROM bot_logins WHERE digest = $1 "
          "AND created_at > $2 FOR UPDATE",
          bytes(digest), now - lifetime);
      if (rows.empty()) return {BotLoginState::Unknown, 0};
      // Anyone else holding the token (it was in a link) learns nothing of it.
      if (rows[0][1].is_null() || !equalInConstantTime(binary(rows[0][1]), binding)) {
        return {BotLoginState::Unknown, 0};
      }
      // The row stays while it is unconfirmed, so the caller can ask repeatedly until the
      // confirmation arrives or the lifetime ends.
      if (rows[0][0].is_null()) return {BotLoginState::Pending, 0};
      // Deletes the row in the transaction that answers. A check that waited on the lock then
      // finds nothing and gets Unknown.
      tx.exec_params("DELETE FROM bot_logins WHERE digest = $1", bytes(digest));
      return {BotLoginState::Confirmed, integer(rows[0][0])};
    });
  }

  void addStepUp(std::string_view digest, SessionId session, std::string_view purpose,
                 Millis now) override {
    pool_.transact([&](Transaction& tx) {
      tx.exec_params(
          "INSERT INTO step_ups (digest, session_id, purpose, created_at) VALUES ($1, $2, $3, $4)",
          bytes(digest), session, std::string(purpose), now);
    });
  }

  // The join gives the account behind the session, and a step-up whose session has ended is no
  // longer found.
  std::optional<PendingStepUp> pendingStepUp(std::string_view digest, Millis now,
                                             Millis lifetime) override {
    return pool_.read([&](Transaction& tx) -> std::optional<PendingStepUp> {
      const auto rows = tx.exec_params(
          "SELECT s.account_id, u.purpose FROM step_ups u JOIN sessions s ON s.id = u.session_id "
          "WHERE u.digest = $1 AND u.confirmed_at IS NULL AND u.created_at > $2",
          bytes(digest), now - lifetime);
      if (rows.empty()) return std::nullopt;
      return PendingStepUp{integer(rows[0][0]), text(rows[0][1])};
    });
  }

  // Succeeds only if the step-up belongs to a session of this very account. A step-up confirmed
  // before gives false and keeps its first confirmed_at, so confirming again does not extend the
  // time in which it can be used.
  bool confirmStepUp(std::string_view digest, AccountId account, Millis now,
                     Millis lifetime) override {
    return pool_.transact([&](Transaction& tx) {
      return !tx.exec_params(
                    "UPDATE step_ups SET confirmed_at = $1 WHERE digest = $2 "
                    "AND confirmed_at IS NULL AND created_at > $3 AND session_id IN "
                    "(SELECT id FROM sessions WHERE account_id = $4) RETURNING 1",
                    now, bytes(digest), now - lifetime, account)
                  .empty();
    });
  }

  // The digest, the session and the purpose all have to match, so a confirmation cannot serve
  // another session or another action. Until it is confirmed, its age is measured from its
  // creation against `lifetime`; afterwards just the time since the confirmation counts, against
  // `fresh`.
  StepUpUse useStepUp(std::string_view digest, SessionId session, std::string_view purpose,
                      Millis now, Millis lifetime, Millis fresh) override {
    return pool_.transact([&](Transaction& tx) {
      const auto rows = tx.exec_params(
          "SELECT created_at, confirmed_at FROM step_ups WHERE digest = $1 AND session_id = $2 "
          "AND purpose = $3 FOR UPDATE",
          bytes(digest), session, std::string(purpose));
      if (rows.empty()) return StepUpUse::Unknown;
      if (rows[0][1].is_null()) {
        // Neither answer deletes the row: a pending one may still be confirmed, and an expired one
        // is left to purge.
        return integer(rows[0][0]) > now - lifetime ? StepUpUse::Pending : StepUpUse::Unknown;
      }
      // With `fresh` 300000 and a confirmation at 1000000, use at 1299999 is recent and use at
      // 1300000 is not.
      const bool recent = integer(rows[0][1]) > now - fresh;
      // Spent either way: a confirmation is used once, and an old one never again.
      tx.exec_params("DELETE FROM step_ups WHERE digest = $1", bytes(digest));
      return recent ? StepUpUse::Confirmed : StepUpUse::Unknown;
    });
  }

  // Gives one identity. If an account has several, which one comes back is not fixed, as the query
  // sets no order.
  std::optional<Identity> findIdentityOf(AccountId account) override {
    return pool_.read([&](Transaction& tx) -> std::optional<Identity> {
      const auto rows = tx.exec_params(
          "SELECT provider, subject FROM identities WHERE account_id = $1 LIMIT 1", account);
      if (rows.empty()) return std::nullopt;
      return Identity{text(rows[0][0]), text(rows[0][1])};
    });
  }

  void addOAuthAttempt(const OAuthAttempt& attempt) override {
    // Empty texts are stored as NULL, and takeOAuthAttempt turns NULL back into an empty text, so
    // the attempt comes back as it was given.
    const auto optional = [](const std::string& text) {
      return text.empty() ? std::nullopt : std::optional<std::string>(text);
    };
    pool_.transact([&](Transaction& tx) {
      tx.exec_params(
          "INSERT INTO oauth_attempts (state_digest, provider, verifier, nonce, return_to, "
          "browser_digest, created_at, code_challenge, client_state, step_up_digest) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
          bytes(attempt.stateDigest), attempt.provider, attempt.verifier, attempt.nonce,
          attempt.returnTo, bytes(attempt.browserDigest), attempt.createdAt,
          optional(attempt.codeChallenge), optional(attempt.clientState),
          bytes(attempt.stepUpDigest));
    });
  }

  // Gives back any stored attempt, however old, with its createdAt; whether it is still in time is
  // for the caller to judge. Since it is deleted first, one that is then judged too old is used up
  // as well.
  std::optional<OAuthAttempt> takeOAuthAttempt(std::string_view stateDigest) override {
    return pool_.transact([&](Transaction& tx) -> std::optional<OAuthAttempt> {
      // Deleted as it is read: a state is used once, also by callbacks racing in two processes.
      const auto rows = tx.exec_params(
          "DELETE FROM oauth_attempts WHERE state_digest = $1 RETURNING provider, verifier, "
          "nonce, return_to, browser_digest, created_at, COALESCE(code_challenge, ''), "
          "COALESCE(client_state, ''), COALESCE(step_up_digest, ''::bytea)",
          bytes(stateDigest));
      if (rows.empty()) return std::nullopt;
      const auto& row = rows[0];
      // Filled by position: the order of the columns after RETURNING has to follow the fields of
      // OAuthAttempt, whose first one, the digest, comes from the argument.
      return OAuthAttempt{
          std::string(stateDigest), text(row[0]),    text(row[1]), text(row[2]), text(row[3]),
          binary(row[4]),           integer(row[5]), text(row[6]), text(row[7]), binary(row[8])};
    });
  }

  std::optional<SyncCopy> loadCopy(AccountId account) override {
    return pool_.read([&](Transaction& tx) { return readCopy(tx, account); });
  }

  std::optional<CopyVersion> loadCopyVersion(AccountId account) override {
    return pool_.read([&](Transaction& tx) { return readCopyVersion(tx, account); });
  }

  // Locks the account, reads the current stamp, lets pushWins decide and then either stores the
  // document or gives back the copy that stands. Without the lock two pushes could both be judged
  // against the same stamp, and the later write would replace the earlier one unseen.
  PushOutcome pushCopy(AccountId account, std::string_view data, double updatedAt,
                       std::optional<double> base, Millis now, int historyLimit) override {
    return pool_.transact([&](Transaction& tx) -> PushOutcome {
      if (!lockAccount(tx, account)) throw std::runtime_error("database: no such account");
      // Under the lock no other push for this account can come between this check and the write.
      const auto current = tx.exec_params(
          "SELECT updated_at FROM sync_versions WHERE account_id = $1 AND replaced_at IS NULL",
          account);
      // No current version gives no stamp, which tells pushWins that this is the first push; a
      // stored stamp of 0 remains something different.
      const auto stored = current.empty() ? std::nullopt : std::optional(stamp(current[0][0]));
      if (!pushWins(stored, updatedAt, base)) {
        // Read under the same lock, so the copy returned is the very one the push lost to.
        return {false, readCopy(tx, account)};
      }
      storeVersion(tx, account, data, updatedAt, now, historyLimit);
      return {true, std::nullopt};
    });
  }

  // Newest first, by id. Sizes come from the stored column, so the documents themselves are not
  // read, and the current version is not listed.
  std::vector<HistoryEntry> listHistory(AccountId account) override {
    return pool_.read([&](Transaction& tx) {
      const auto rows = tx.exec_params(
          "SELECT id, updated_at, stored_at, replaced_at, bytes FROM sync_versions "
          "WHERE account_id = $1 AND replaced_at IS NOT NULL ORDER BY id DESC",
          account);
      std::vector<HistoryEntry> entries;
      for (const auto& row : rows) {
        entries.push_back(
            {integer(row[0]), stamp(row[1]), integer(row[2]), integer(row[3]), integer(row[4])});
      }
      return entries;
    });
  }

  // The account is part of the condition, so the id of another account's version finds nothing.
  // Neither does the id of the current version, which is not history yet.
  std::optional<SyncCopy> loadHistoryCopy(AccountId account, std::int64_t id) override {
    return pool_.read([&](Transaction& tx) -> std::optional<SyncCopy> {
      const auto rows = tx.exec_params(
          "SELECT data, updated_at, stored_at FROM sync_versions "
          "WHERE account_id = $1 AND id = $2 AND replaced_at IS NOT NULL",
          account, id);
      if (rows.empty()) return std::nullopt;
      return SyncCopy{std::make_shared<const std::string>(text(rows[0][0])), stamp(rows[0][1]),
                      integer(rows[0][2]), id};
    });
  }

  // Stores the chosen version's document again as a new current version. The copy it replaces goes
  // into the history, so a restore can itself be undone as long as the limit is above 0.
  std::optional<SyncCopy> restoreCopy(AccountId account, std::int64_t id, Millis now,
                                      double stampCeiling, int historyLimit) override {
    return pool_.transact([&](Transaction& tx) -> std::optional<SyncCopy> {
      // A missing account is an ordinary empty answer here, the same as an unknown version, while
      // pushCopy raises for it.
      if (!lockAccount(tx, account)) return std::nullopt;
      const auto chosen = tx.exec_params(
          "SELECT data FROM sync_versions "
          "WHERE account_id = $1 AND id = $2 AND replaced_at IS NOT NULL",
          account, id);
      if (chosen.empty()) return std::nullopt;
      // Has to be read before storeVersion, which may trim the chosen row. With a limit of 3,
      // history 4, 7 and 9 and current version 12, restoring 4 moves 12 into the history and
      // deletes 4; its document lives on in the new version.
      std::string data = text(chosen[0][0]);
      const auto current = tx.exec_params(
          "SELECT updated_at FROM sync_versions WHERE account_id = $1 AND replaced_at IS NULL",
          account);
      // The restored copy gets a new stamp worked out from the time, the current copy's stamp and
      // the ceiling, not the stamp it had in the history.
      const double restored = restoredStamp(
          now, current.empty() ? std::nullopt : std::optional(stamp(current[0][0])), stampCeiling);
      const auto version = storeVersion(tx, account, data, restored, now, historyLimit);
      return SyncCopy{std::make_shared<const std::string>(std::move(data)), restored, now, version};
    });
  }

 private:
  // Applies the migrations this database has not run yet, in one transaction with their rows in
  // schema_migrations. Servers starting together take turns on an advisory lock.
  void migrate() {
    const auto migrations = postgresqlMigrations();
    // However long a migration, or another server's before it, takes, it must finish.
    const auto apply = [&](Transaction& tx) {
      // LOCAL ends with the transaction, so the connection returns to the pool with its usual
      // statement_timeout. It comes before the lock because waiting for that is a statement too.
      tx.exec("SET LOCAL statement_timeout = 0");
      // Taken before the table is created: two sessions running CREATE TABLE IF NOT EXISTS at once
      // can still clash. It is released by the commit or the rollback.
      tx.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
      tx.exec(
          "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
          "name TEXT NOT NULL, applied_at BIGINT NOT NULL)");
      // Read after the lock, so a server that waited sees what the one before it applied and does
      // not run it again. An empty table gives 0.
      const auto version =
          static_cast<int>(integer(tx.exec1("SELECT COALESCE(MAX(version), 0) FROM "
                                            "schema_migrations")[0]));
      // With 12 migrations built in and a database at 14, the server stops here before it changes
      // anything in a schema it does not know.
      if (version > static_cast<int>(migrations.size())) {
        throw std::runtime_error("database: made by a newer vorenta-server (schema " +
                                 std::to_string(version) + ")");
      }
      // Migration n sits at index n - 1, so leaving out the first `version` entries starts at the
      // next one: version 3 of 5 runs 4 and 5. With nothing to do the span is empty. This needs
      // the numbers to run from 1 without gaps.
      for (const auto& migration : migrations.subspan(version)) {
        // Sent without parameters, which lets one file hold several statements. They all run
        // inside this transaction, so a migration cannot use commands that PostgreSQL refuses
        // there, such as CREATE INDEX CONCURRENTLY, and a failure undoes every migration of this
        // start.
        tx.exec(std::string(migration.sql));
        // now() is the start of the transaction, so migrations applied together carry the same
        // time, in milliseconds.
        tx.exec_params(
            "INSERT INTO schema_migrations (version, name, applied_at) "
            "VALUES ($1, $2, (extract(epoch FROM now()) * 1000)::bigint)",
            migration.number, std::string(migration.name));
      }
    };
    // Lifts the pool's deadline as well, since the watchdog would otherwise cut the connection in
    // the middle of a migration. If the transaction is rolled back and rerun, it begins again from
    // the version query with nothing applied.
    pool_.transact(apply, Pool::kNoDeadline);
  }

  Pool pool_;
};

}  // namespace

// Returns once the first connection is open and the schema is up to date; a failure in either
// raises from here.
std::unique_ptr<Storage> openPostgresqlStorage(const std::string& uri, int connections,
                                               Millis timeout) {
  return std::make_unique<PostgresqlStorage>(uri, connections, timeout);
}

}  // namespace vorenta::server
