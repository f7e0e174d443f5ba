// The storage on SQLite: one writer connection behind a mutex, so every transaction that decides
// something runs alone, and a small pool of readers that WAL lets run beside it.
//
// The server is the only writer of its database file, so it keeps the caches of
// sqlite_caches.hpp, which every write updates while it still holds the writer: each account's
// current copy (a GET then touches neither the database nor the document's bytes) and the
// access tokens recently seen. WAL checkpoints run on a thread of their own, so no push waits for
// one.
#include "storage/sqlite/sqlite_storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "services/crypto.hpp"
#include "storage/migrations.hpp"
#include "storage/sqlite/sqlite_caches.hpp"
#include "storage/sqlite/sqlite_checkpointer.hpp"
#include "storage/sqlite/sqlite_connection.hpp"

namespace vorenta::server {

namespace {

using sqlite::Connection;

// Rows of rotated refresh tokens are kept this long to recognise a stolen token used late.
constexpr Millis kRenewedTokenMemory = 14 * kDay;
// Phone-code and throttling records older than this no longer decide anything.
constexpr Millis kEventMemory = kDay;

// Reads one account by whatever column `sql` compares with its single parameter; the type of `key`
// picks the bind overload, integer or text. The column numbers below follow the order in
// ACCOUNT_COLUMNS, so a column added there in the middle shifts them all.
std::optional<Account> readAccount(Connection& db, const char* sql, auto key) {
  auto statement = db.prepare(sql);
  statement.bind(1, key);
  if (!statement.step()) return std::nullopt;
  Account account;
  account.id = statement.integer(0);
  account.email = statement.optionalText(1);
  account.phone = statement.optionalText(2);
  account.passwordHash = statement.optionalText(3);
  account.name = statement.optionalText(4);
  account.avatar = statement.optionalText(5);
  account.createdAt = statement.integer(6);
  account.label = statement.optionalText(7);
  return account;
}

// A macro rather than a constant, so that it joins the WHERE clause after it into one string
// literal: Connection::prepare caches by the literal's address. findAccountByIdentity spells out
// the same columns with a table prefix and must keep the same order.
#define ACCOUNT_COLUMNS \
  "SELECT id, email, phone, password_hash, name, avatar, created_at, label FROM accounts "

// Tells whether an account other than `except` has the value. A caller changing an existing
// account passes its own id, so that keeping the present e-mail or phone is not reported as a
// clash. The answer holds until the insert or update only because both run in one write
// transaction.
bool taken(Connection& db, const char* sql, std::string_view value, AccountId except) {
  auto statement = db.prepare(sql);
  statement.bind(1, value).bind(2, except);
  return statement.step();
}

// The same test for a key made of two texts, such as an identity's provider and subject, with no
// account left out.
bool taken(Connection& db, const char* sql, std::string_view first, std::string_view second) {
  auto statement = db.prepare(sql);
  statement.bind(1, first).bind(2, second);
  return statement.step();
}

void insertTokens(Connection& db, SessionId session, const TokenPair& tokens) {
  // A pair without an access digest stores the refresh token alone.
  if (!tokens.accessDigest.empty()) {
    db.prepare("INSERT INTO access_tokens (digest, session_id, expires_at) VALUES (?, ?, ?)")
        .bindBlob(1, tokens.accessDigest)
        .bind(2, session)
        .bind(3, tokens.accessExpiresAt)
        .run();
  }
  // single_use and code_challenge are read back by renewSession. An empty challenge is stored as
  // NULL, which there means that no challenge is checked. The temporary optional bound for it
  // lives until the end of the whole expression, so it outlasts run(), as uncopied text must.
  db.prepare(
        "INSERT INTO refresh_tokens (digest, session_id, expires_at, single_use, code_challenge) "
        "VALUES (?, ?, ?, ?, ?)")
      .bindBlob(1, tokens.refreshDigest)
      .bind(2, session)
      .bind(3, tokens.refreshExpiresAt)
      .bind(4, std::int64_t{tokens.refreshUse == RefreshUse::Once ? 1 : 0})
      .bind(5, tokens.codeChallenge.empty() ? std::nullopt
                                            : std::optional<std::string>(tokens.codeChallenge))
      .run();
}

// Inserts the account's row; the uniqueness of e-mail and phone is checked first.
CreatedAccount insertAccount(Connection& db, const NewAccount& account) {
  // The e-mail is tested first, so an account that clashes on both is reported as EmailTaken. A
  // refusal has inserted nothing and gives 0 in place of an id.
  if (account.email &&
      taken(db, "SELECT 1 FROM accounts WHERE email = ? AND id <> ?", *account.email, 0)) {
    return {Uniqueness::EmailTaken, 0};
  }
  if (account.phone &&
      taken(db, "SELECT 1 FROM accounts WHERE phone = ? AND id <> ?", *account.phone, 0)) {
    return {Uniqueness::PhoneTaken, 0};
  }
  db.prepare(
        "INSERT INTO accounts (email, phone, password_hash, name, created_at, label) "
        "VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, account.email)
      .bind(2, account.phone)
      .bind(3, account.passwordHash)
      .bind(4, account.name)
      .bind(5, account.createdAt)
      .bind(6, account.label)
      .run();
  // Read before anything else is inserted on this connection, since each insert into an ordinary
  // table replaces the last id.
  return {Uniqueness::Ok, db.lastInsertId()};
}

// The stamp of the account's current version, which is the one whose replaced_at is NULL, or
// nothing when the account has none. It leaves the document unread.
std::optional<double> currentStamp(Connection& db, AccountId account) {
  auto statement = db.prepare(
      "SELECT updated_at FROM sync_versions WHERE account_id = ? AND replaced_at IS NULL");
  statement.bind(1, account);
  if (!statement.step()) return std::nullopt;
  return statement.real(0);
}

std::optional<SyncCopy> readCopy(Connection& db, AccountId account) {
  auto statement = db.prepare(
      "SELECT d.data, v.updated_at, v.stored_at, v.id FROM sync_versions v "
      "JOIN sync_documents d ON d.version_id = v.id "
      "WHERE v.account_id = ? AND v.replaced_at IS NULL");
  statement.bind(1, account);
  if (!statement.step()) return std::nullopt;
  // The document sits behind a shared pointer, so the cache and the callers that hold this copy
  // share one buffer, which is const for that reason.
  return SyncCopy{std::make_shared<const std::string>(statement.text(0)), statement.real(1),
                  statement.integer(2), statement.integer(3)};
}

// The current version without its document, for callers that need only its id and stamps.
std::optional<CopyVersion> readCopyVersion(Connection& db, AccountId account) {
  auto statement = db.prepare(
      "SELECT id, updated_at, stored_at FROM sync_versions "
      "WHERE account_id = ? AND replaced_at IS NULL");
  statement.bind(1, account);
  if (!statement.step()) return std::nullopt;
  return CopyVersion{statement.integer(0), statement.real(1), statement.integer(2)};
}

// Marks the current version (if any) replaced, keeps the newest `historyLimit` replaced
// versions and stores the new one. The document is written once; nothing is copied. Trimming
// first lets the new document take the pages the dropped one freed, in the same transaction,
// instead of growing the file. Gives the new version's id.
std::int64_t storeVersion(Connection& db, AccountId account, std::string_view data,
                          double updatedAt, Millis now, int historyLimit) {
  // Has to come before the insert, which would otherwise be marked replaced as well. It also keeps
  // to one current version per account, on which the reads by `replaced_at IS NULL` depend.
  db.prepare(
        "UPDATE sync_versions SET replaced_at = ? WHERE account_id = ? AND replaced_at IS NULL")
      .bind(1, now)
      .bind(2, account)
      .run();
  // With a limit of 2, replaced versions 5 and 7 and version 9 just marked, the subquery picks 9
  // and 7, and 5 is deleted. A limit of 0 picks none, so every replaced version goes; a negative
  // one is no limit in SQLite and keeps them all.
  db.prepare(
        "DELETE FROM sync_versions WHERE account_id = ? AND replaced_at IS NOT NULL AND id NOT IN "
        "(SELECT id FROM sync_versions WHERE account_id = ? AND replaced_at IS NOT NULL "
        "ORDER BY id DESC LIMIT ?)")
      .bind(1, account)
      .bind(2, account)
      .bind(3, std::int64_t{historyLimit})
      .run();
  db.prepare(
        "INSERT INTO sync_versions (account_id, updated_at, stored_at, bytes) VALUES (?, ?, ?, ?)")
      .bind(1, account)
      .bind(2, updatedAt)
      .bind(3, now)
      .bind(4, static_cast<std::int64_t>(data.size()))
      .run();
  // Taken now because the insert into sync_documents below may change the connection's last id.
  const std::int64_t version = db.lastInsertId();
  db.prepare("INSERT INTO sync_documents (version_id, data) VALUES (?, ?)")
      .bind(1, version)
      .bind(2, data)
      .run();
  return version;
}

// These words are stored in email_codes.purpose and compared by later queries, so changing one
// leaves the codes already stored under the old word unfindable.
std::string_view purposeName(EmailCodePurpose purpose) {
  return purpose == EmailCodePurpose::Registration ? "registration" : "password_reset";
}

// Wrong phone codes for the number since `since`: the holder's, or with no holder everyone's.
EventTally failures(Connection& db, std::string_view phone, std::optional<std::string_view> holder,
                    Millis since) {
  // Two separate literals, so each form gets its own cached statement. MIN and MAX give NULL over
  // no rows, which COALESCE turns into 0. Failures at 100 and 250 with `since` 90 give {2, 100,
  // 250}; with `since` 100 the first no longer counts and the result is {1, 250, 250}.
  auto statement =
      db.prepare(holder ? "SELECT COUNT(*), COALESCE(MIN(at), 0), COALESCE(MAX(at), 0) "
                          "FROM phone_code_failures WHERE phone = ? AND at > ? AND holder = ?"
                        : "SELECT COUNT(*), COALESCE(MIN(at), 0), COALESCE(MAX(at), 0) "
                          "FROM phone_code_failures WHERE phone = ? AND at > ?");
  statement.bind(1, phone).bind(2, since);
  if (holder) statement.bindBlob(3, *holder);
  // A query of aggregates without GROUP BY gives exactly one row, so there is no empty result to
  // handle.
  statement.step();
  return {static_cast<int>(statement.integer(0)), statement.integer(1), statement.integer(2)};
}

using Clock = std::chrono::steady_clock;

// Bounds one call's work on a connection by the call's deadline.
class Limited {
 public:
  // The deadline stays on the connection until the destructor lifts it, on an exception too.
  // Otherwise the next call on the same connection would start under a deadline that may already
  // have passed.
  Limited(Connection& db, Connection::Deadline deadline) : db_(db) { db_.limitTo(deadline); }
  ~Limited() { db_.unlimited(); }
  Limited(const Limited&) = delete;
  Limited& operator=(const Limited&) = delete;

 private:
  Connection& db_;
};

// Thrown at start-up when the database counts more migrations than this program has, so that an
// older server does not write to a schema it does not know.
std::runtime_error newerSchema(int version) {
  return std::runtime_error("database: made by a newer vorenta-server (schema " +
                            std::to_string(version) + ")");
}

// Nearly every method hands a lambda to write or read. In write, a normal return commits, even
// when the lambda declines the request, and an exception rolls everything back, so a counter of
// wrong attempts survives only if the lambda returns. Changes to the caches are not made by the
// lambda itself but left in afterCommit_.
class SqliteStorage final : public Storage {
 public:
  SqliteStorage(const std::string& path, int readers, Millis timeout)
      : timeout_(timeout), writer_(path, &interrupted_) {
    // WAL mode is recorded in the database file, so the checkpointer's connection and the readers
    // opened later find it set.
    writer_.exec("PRAGMA journal_mode = WAL");
    // Every acknowledged write is on disk before the answer leaves.
    writer_.exec("PRAGMA synchronous = FULL");
    // SQLite keeps this setting per connection and ignores a change to it inside a transaction, so
    // it is set here, on the connection that does the writing, before migrate begins one.
    writer_.exec("PRAGMA foreign_keys = ON");
    // Whatever is deleted is overwritten with zeros, so a deleted account's documents do not
    // linger in free pages of the file.
    writer_.exec("PRAGMA secure_delete = ON");
    // Runs before the checkpointer and the readers exist, so no reader sees a half-migrated
    // schema, and writeWithin has to cope with an empty checkpointer_.
    migrate();
    // Checkpoints leave the writer: the hook sees the WAL's size after every commit.
    checkpointer_ = std::make_unique<sqlite::Checkpointer>(path);
    // The hook keeps a plain pointer to the checkpointer, which the destructor takes back before
    // the checkpointer goes.
    checkpointer_->watch(writer_);
    // At least one reader is opened even for 0 or a negative number, since read would otherwise
    // find the pool empty until its deadline on every call.
    for (int i = 0; i < std::max(1, readers); ++i) {
      auto reader = std::make_unique<Connection>(path, &interrupted_);
      // SQLite then refuses a write on this connection, so a change put into read by mistake fails
      // instead of passing by the writer's mutex and the caches.
      reader->exec("PRAGMA query_only = ON");
      // A plain pointer is enough: readers_ owns the connection, and a unique_ptr moved by the
      // growing vector leaves the connection where it is.
      idleReaders_.push_back(reader.get());
      readers_.push_back(std::move(reader));
    }
  }

  // The members are destroyed after this body, in reverse order, so the checkpointer goes before
  // the writer. Without this line the writer would keep a hook pointing at a destroyed object.
  ~SqliteStorage() override { sqlite::Checkpointer::unwatch(writer_); }
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  // Ready means a write could start now: the writer is free and the file is not locked by
  // another process. Reads would pass even then.
  void ping(Millis timeout) override {
    // The caller's own timeout, not timeout_, bounds both the wait for the mutex and the wait for
    // the file's lock.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    std::unique_lock lock(writerMutex_, std::defer_lock);
    if (!lock.try_lock_until(deadline)) throw busyWriter();
    refuseWhenInterrupted();
    const Limited limit(writer_, deadline);
    // IMMEDIATE asks for the write lock at once; a plain BEGIN would succeed without touching the
    // file.
    writer_.exec("BEGIN IMMEDIATE");
    // Lifted before the ROLLBACK, so that a deadline passing just now cannot stop it and leave the
    // transaction open for the next write to trip over.
    writer_.unlimited();
    writer_.exec("ROLLBACK");
  }

  void interrupt() override {
    // Set before the calls below: sqlite3_interrupt stops only what is running now, while the flag
    // makes the busy and progress handlers stop whatever starts later. Nothing sets it back, so
    // from here on write and read refuse new work.
    interrupted_ = true;
    sqlite3_interrupt(writer_.handle());
    for (const auto& reader : readers_) sqlite3_interrupt(reader->handle());
    { std::lock_guard lock(readerMutex_); }
    // The empty lock above closes a gap: a thread that had tested the flag but was not yet waiting
    // holds readerMutex_ until it waits, so it cannot miss this notice. All are woken, because
    // each has to see the flag and give up.
    readerFree_.notify_all();
  }

  CreatedAccount createAccount(const NewAccount& account) override {
    return write([&](Connection& db) { return insertAccount(db, account); });
  }

  std::optional<Account> findAccountByIdentity(const Identity& identity) override {
    return read([&](Connection& db) {
      // Columns 0 to 7 come in the order of ACCOUNT_COLUMNS. The join yields no row for an unknown
      // identity, which leaves the result empty.
      auto statement = db.prepare(
          "SELECT a.id, a.email, a.phone, a.password_hash, a.name, a.avatar, a.created_at, "
          "a.label FROM identities i JOIN accounts a ON a.id = i.account_id "
          "WHERE i.provider = ? AND i.subject = ?");
      statement.bind(1, std::string_view(identity.provider))
          .bind(2, std::string_view(identity.subject));
      std::optional<Account> account;
      if (statement.step()) {
        account =
            Account{statement.integer(0),      statement.optionalText(1), statement.optionalText(2),
                    statement.optionalText(3), statement.optionalText(4), statement.optionalText(5),
                    statement.integer(6),      statement.optionalText(7)};
      }
      return account;
    });
  }

  CreatedAccount createAccountWithIdentity(const NewAccount& account,
                                           const Identity& identity) override {
    return write([&](Connection& db) -> CreatedAccount {
      // Under the writer nobody links the identity between this check and the insert.
      if (taken(db, "SELECT 1 FROM identities WHERE provider = ? AND subject = ?",
                identity.provider, identity.subject)) {
        return {Uniqueness::IdentityTaken, 0};
      }
      const auto created = insertAccount(db, account);
      // A clash on e-mail or phone returns before the identity is written. The transaction still
      // commits, but there is nothing in it.
      if (created.outcome != Uniqueness::Ok) return created;
      // In the same transaction as the account, so a failure here takes the new account back too,
      // and none is left that its identity cannot reach.
      db.prepare(
            "INSERT INTO identities (provider, subject, account_id, created_at) "
            "VALUES (?, ?, ?, ?)")
          .bind(1, std::string_view(identity.provider))
          .bind(2, std::string_view(identity.subject))
          .bind(3, created.id)
          .bind(4, account.createdAt)
          .run();
      return created;
    });
  }

  std::optional<Account> findAccount(AccountId id) override {
    return read(
        [&](Connection& db) { return readAccount(db, ACCOUNT_COLUMNS "WHERE id = ?", id); });
  }
  std::optional<Account> findAccountByEmail(std::string_view email) override {
    return read(
        [&](Connection& db) { return readAccount(db, ACCOUNT_COLUMNS "WHERE email = ?", email); });
  }
  std::optional<Account> findAccountByPhone(std::string_view phone) override {
    return read(
        [&](Connection& db) { return readAccount(db, ACCOUNT_COLUMNS "WHERE phone = ?", phone); });
  }

  void updateProfile(AccountId id, const ProfileChange& change) override {
    write([&](Connection& db) {
      // A field that is not set leaves its column alone. A name given as an empty text is stored
      // as NULL, so later reads give no name rather than an empty one.
      if (change.name) {
        db.prepare("UPDATE accounts SET name = ? WHERE id = ?")
            .bind(1, change.name->empty() ? std::nullopt : change.name)
            .bind(2, id)
            .run();
      }
      if (change.avatar) {
        db.prepare("UPDATE accounts SET avatar = ? WHERE id = ?")
            .bind(1, *change.avatar)
            .bind(2, id)
            .run();
      }
    });
  }

  void replacePasswordHash(AccountId id, std::string_view hash) override {
    write([&](Connection& db) {
      // Sessions are left running, unlike in setEmailAndPassword, so the token cache needs no
      // clearing.
      db.prepare("UPDATE accounts SET password_hash = ? WHERE id = ?")
          .bind(1, hash)
          .bind(2, id)
          .run();
    });
  }

  Uniqueness setEmailAndPassword(AccountId id, std::string_view email, std::string_view hash,
                                 SessionId keep) override {
    return write([&](Connection& db) {
      // Leaves out this account, so that it can set a new password while keeping its e-mail.
      if (taken(db, "SELECT 1 FROM accounts WHERE email = ? AND id <> ?", email, id)) {
        return Uniqueness::EmailTaken;
      }
      db.prepare("UPDATE accounts SET email = ?, password_hash = ? WHERE id = ?")
          .bind(1, email)
          .bind(2, hash)
          .bind(3, id)
          .run();
      // Ends the account's other sessions; the one in `keep`, from which the change is made, goes
      // on.
      db.prepare("DELETE FROM sessions WHERE account_id = ? AND id <> ?")
          .bind(1, id)
          .bind(2, keep)
          .run();
      // The whole cache is emptied, including tokens of the session that was kept and of other
      // accounts. That costs them only one read of the database each, after which findAccessToken
      // offers them again.
      afterCommit_ = [this] { tokens_.clear(); };
      return Uniqueness::Ok;
    });
  }

  Uniqueness setPhone(AccountId id, std::string_view phone) override {
    return write([&](Connection& db) {
      if (taken(db, "SELECT 1 FROM accounts WHERE phone = ? AND id <> ?", phone, id)) {
        return Uniqueness::PhoneTaken;
      }
      // No session or cached copy depends on the phone, so no cache is touched.
      db.prepare("UPDATE accounts SET phone = ? WHERE id = ?").bind(1, phone).bind(2, id).run();
      return Uniqueness::Ok;
    });
  }

  void deleteAccount(AccountId id) override {
    write([&](Connection& db) {
      // The number goes with the account: no record of codes sent to it is left behind.
      for (const char* sql : {"DELETE FROM phone_codes WHERE phone = "
                              "(SELECT phone FROM accounts WHERE id = ?)",
                              "DELETE FROM phone_code_failures WHERE phone = "
                              "(SELECT phone FROM accounts WHERE id = ?)",
                              "DELETE FROM phone_code_sends WHERE phone = "
                              "(SELECT phone FROM accounts WHERE id = ?)"}) {
        // These run before the account's row is deleted, because each finds the number through
        // that row. An account without a phone gives NULL, which equals nothing, so nothing is
        // deleted.
        db.prepare(sql).bind(1, id).run();
      }
      db.prepare("DELETE FROM accounts WHERE id = ?").bind(1, id).run();
      // Runs after COMMIT, because SQLite refuses a checkpoint on a connection whose write
      // transaction is open. `id` is captured by value, since the lambda around this has returned
      // by then.
      afterCommit_ = [this, id] {
        // Besides dropping the entry this raises the cache's write count, so a reader that loaded
        // the copy just before the deletion cannot put it back.
        copies_.erase(id);
        tokens_.clear();
        // The log still holds the account's rows as they were written: copy the zeroed pages
        // into the file and empty the log. Busy readers make this wait (the busy timeout), or
        // leave the truncation to the next deletion.
        sqlite3_wal_checkpoint_v2(writer_.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                  nullptr);
      };
    });
  }

  void startSession(AccountId account, const TokenPair& tokens, Millis now) override {
    write([&](Connection& db) {
      db.prepare("INSERT INTO sessions (account_id, created_at) VALUES (?, ?)")
          .bind(1, account)
          .bind(2, now)
          .run();
      // The argument is evaluated before insertTokens inserts anything, so it is still the id of
      // the new session.
      insertTokens(db, db.lastInsertId(), tokens);
    });
  }

  std::optional<Principal> findAccessToken(std::string_view digest, Millis now) override {
    // A hit needs no reader from the pool. Digests that are not found are not remembered, so an
    // unknown one is looked up in the database each time.
    if (auto known = tokens_.find(digest, now)) return known;
    // Has to be taken before the read. If a session ends after the row was read but before the
    // offer, the count has gone from, say, 4 to 5, and the offer made with 4 is dropped instead of
    // reviving a revoked token.
    const auto revocationsBefore = tokens_.revocations();
    return read([&](Connection& db) -> std::optional<Principal> {
      auto statement = db.prepare(
          "SELECT s.account_id, s.id, a.expires_at, s.created_at FROM access_tokens a "
          "JOIN sessions s ON s.id = a.session_id WHERE a.digest = ? AND a.expires_at > ?");
      // A token is expired at its very expires_at: at 1000 it is found with `now` 999 and no
      // longer with 1000. TokenCache::find draws the line at the same point.
      statement.bindBlob(1, digest).bind(2, now);
      if (!statement.step()) return std::nullopt;
      const Principal principal{statement.integer(0), statement.integer(1), statement.integer(3)};
      tokens_.offer(digest, principal, statement.integer(2), revocationsBefore);
      return principal;
    });
  }

  Renewal renewSession(const RenewalRequest& request, Millis now, Millis grace) override {
    return write([&](Connection& db) -> Renewal {
      SessionId session = 0;
      AccountId account = 0;
      std::optional<Millis> renewedAt;
      bool once = false;
      std::optional<std::string> successor;
      std::optional<std::string> challenge;
      {
        // Everything needed is copied out inside this block, whose end resets the statement, so it
        // is no longer reading these tables when they are changed below.
        auto statement = db.prepare(
            "SELECT r.session_id, r.expires_at, r.renewed_at, s.account_id, r.single_use, "
            "r.successor, r.code_challenge "
            "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id WHERE r.digest = ?");
        statement.bindBlob(1, request.refreshDigest);
        // An unknown token and an expired one get the same answer, with 0 for the account, and the
        // session is left as it is.
        if (!statement.step() || statement.integer(1) <= now)
          return {RenewalOutcome::Refused, 0, {}};
        session = statement.integer(0);
        // NULL means that the token has not been renewed yet; a value sends the request down the
        // path for repeated use below.
        if (!statement.isNull(2)) renewedAt = statement.integer(2);
        account = statement.integer(3);
        once = statement.integer(4) != 0;
        if (!statement.isNull(5)) successor = statement.blob(5);
        challenge = statement.optionalText(6);
      }
      // Ends the session the token belongs to and still names the account to the caller.
      // findAccessToken joins on sessions, so access tokens of this one stop being found once its
      // row is gone; the cache has to forget them as well.
      const auto endSession = [&](RenewalOutcome outcome) -> Renewal {
        db.prepare("DELETE FROM sessions WHERE id = ?").bind(1, session).run();
        afterCommit_ = [this] { tokens_.clear(); };
        return {outcome, account, {}};
      };
      // Tested before the renewal state, so a wrong challenge ends the session even when the token
      // has not been used before. A token stored without a challenge skips the test.
      if (challenge && !equalInConstantTime(*challenge, request.challenge)) {
        // Whoever holds the token without the verifier is not the one who started the sign-in.
        return endSession(RenewalOutcome::Refused);
      }
      // With a grace of 5000, a token renewed at 10000 may come again up to 15000; at 15001 the
      // session ends. A single-use token has no grace, so its second use ends the session at once.
      if (renewedAt) {
        // A renewed token came back late: someone else holds a copy. End the whole chain.
        if (once || now - *renewedAt > grace) return endSession(RenewalOutcome::Reused);
        // Within the grace but with no successor on record there is nothing to repeat, so the
        // request is refused and the session goes on.
        if (!successor) return {RenewalOutcome::Refused, account, {}};
        // Gives back what the first renewal stored as sealedNext, not this request's own. A client
        // that lost the first answer so ends up with the same tokens, and no second chain of them
        // starts.
        return {RenewalOutcome::Repeated, account, *successor};
      }
      // The old row is marked, not deleted, because recognising a later reuse depends on finding
      // it. Marking it and inserting the next tokens happen in one transaction, so after a failure
      // the old token can still be renewed.
      db.prepare("UPDATE refresh_tokens SET renewed_at = ?, successor = ? WHERE digest = ?")
          .bind(1, now)
          .bindBlob(2, request.sealedNext)
          .bindBlob(3, request.refreshDigest)
          .run();
      insertTokens(db, session, request.next);
      return {RenewalOutcome::Renewed, account, {}};
    });
  }

  void endSession(std::string_view refreshDigest) override {
    write([&](Connection& db) {
      // For an unknown digest the subquery gives NULL, which matches no session, so signing out
      // twice does no harm.
      db.prepare(
            "DELETE FROM sessions WHERE id = (SELECT session_id FROM refresh_tokens WHERE digest = "
            "?)")
          .bindBlob(1, refreshDigest)
          .run();
      afterCommit_ = [this] { tokens_.clear(); };
    });
  }

  void endAllSessions(AccountId account) override {
    write([&](Connection& db) {
      db.prepare("DELETE FROM sessions WHERE account_id = ?").bind(1, account).run();
      afterCommit_ = [this] { tokens_.clear(); };
    });
  }

  void purge(Millis now) override {
    write([&](Connection& db) {
      db.prepare("DELETE FROM access_tokens WHERE expires_at <= ?").bind(1, now).run();
      // A renewed token goes 14 days after its renewal even if it has not expired. Used after that
      // it is merely refused as unknown by renewSession, instead of ending the session.
      db.prepare(
            "DELETE FROM refresh_tokens WHERE expires_at <= ? OR "
            "(renewed_at IS NOT NULL AND renewed_at < ?)")
          .bind(1, now)
          .bind(2, now - kRenewedTokenMemory)
          .run();
      // Has to follow the deletion of refresh tokens, which is what leaves sessions without any.
      // Such a session can no longer be renewed, and it ends here.
      db.prepare("DELETE FROM sessions WHERE id NOT IN (SELECT session_id FROM refresh_tokens)")
          .run();
      db.prepare("DELETE FROM phone_codes WHERE issued_at < ?").bind(1, now - kEventMemory).run();
      db.prepare("DELETE FROM phone_code_sends WHERE sent_at < ?")
          .bind(1, now - kEventMemory)
          .run();
      // Limits that count rows over a window rely on this age: a window longer than kEventMemory
      // would miss events already deleted here.
      db.prepare("DELETE FROM throttle_events WHERE at < ?").bind(1, now - kEventMemory).run();
      db.prepare("DELETE FROM phone_code_failures WHERE at < ?").bind(1, now - kEventMemory).run();
      db.prepare("DELETE FROM bot_logins WHERE created_at < ?").bind(1, now - kEventMemory).run();
      db.prepare("DELETE FROM email_codes WHERE created_at < ?").bind(1, now - kEventMemory).run();
      db.prepare("DELETE FROM oauth_attempts WHERE created_at < ?")
          .bind(1, now - kEventMemory)
          .run();
      db.prepare("DELETE FROM step_ups WHERE created_at < ?").bind(1, now - kEventMemory).run();
      // Sessions may have ended above, and cached tokens of theirs must not outlive them.
      afterCommit_ = [this] { tokens_.clear(); };
    });
  }

  CodeIssue issuePhoneCode(std::string_view phone, std::string_view holder, const StoredCode& code,
                           Millis now, const CodeIssueRules& rules) override {
    return write([&](Connection& db) -> CodeIssue {
      {
        // Sends to this number by this holder in the last hour: the latest and how many. MAX is
        // NULL when there were none, hence the isNull test. A resendInterval of more than an hour
        // would not be held in full, as older sends are not read.
        auto statement = db.prepare(
            "SELECT MAX(sent_at), COUNT(*) FROM phone_code_sends "
            "WHERE phone = ? AND holder = ? AND sent_at > ?");
        statement.bind(1, phone).bindBlob(2, holder).bind(3, now - kHour);
        statement.step();
        // With an interval of 60000 ms and a code sent at 100000, a request at 159999 is too soon
        // and one at 160000 passes.
        if (!statement.isNull(0) && now - statement.integer(0) < rules.resendInterval) {
          return {CodeIssueOutcome::TooSoon, 0};
        }
        // The sends counted are those before this one: with perHour 5, the sixth request within an
        // hour is refused.
        if (statement.integer(1) >= rules.perHour) return {CodeIssueOutcome::TooSoon, 0};
      }
      // A limit for the number over all holders, switched off by 0. Only rows with counted = 1
      // matter, and those are written while the limit is on, so sends made without it do not count
      // against it later.
      if (rules.perNumberPerHour > 0) {
        auto statement = db.prepare(
            "SELECT COUNT(*) FROM phone_code_sends WHERE phone = ? AND counted = 1 AND sent_at > "
            "?");
        statement.bind(1, phone).bind(2, now - kHour);
        statement.step();
        if (statement.integer(0) >= rules.perNumberPerHour) return {CodeIssueOutcome::TooSoon, 0};
      }
      const Millis since = now - rules.failureWindow;
      // The rule gets two tallies, the holder's own wrong codes and everyone's for this number,
      // and answers how long to wait. Asking here as well as in usePhoneCode means that no new
      // code is sent while its use would be refused.
      if (const Millis wait =
              rules.attemptWait(failures(db, phone, holder, since), failures(db, phone, {}, since));
          wait > 0) {
        return {CodeIssueOutcome::Waiting, wait};
      }
      // Replaces the holder's earlier code for the number, if any, and starts its wrong attempts
      // at 0. The rows of phone_code_failures stay, so a fresh code does not wipe out the wait
      // earned by earlier mistakes.
      db.prepare(
            "INSERT OR REPLACE INTO phone_codes (phone, holder, salt, digest, issued_at, "
            "wrong_attempts) VALUES (?, ?, ?, ?, ?, 0)")
          .bind(1, phone)
          .bindBlob(2, holder)
          .bindBlob(3, code.salt)
          .bindBlob(4, code.digest)
          .bind(5, now)
          .run();
      // Recorded together with the code, so the next request already sees this send. A request
      // refused above adds no row and does not prolong its own wait.
      db.prepare(
            "INSERT INTO phone_code_sends (phone, holder, counted, sent_at) VALUES (?, ?, ?, ?)")
          .bind(1, phone)
          .bindBlob(2, holder)
          .bind(3, std::int64_t{rules.perNumberPerHour > 0 ? 1 : 0})
          .bind(4, now)
          .run();
      return {CodeIssueOutcome::Issued, 0};
    });
  }

  void withdrawPhoneCode(std::string_view phone, std::string_view holder) override {
    write([&](Connection& db) {
      // Only the code goes. Its row in phone_code_sends stays and keeps counting towards the
      // limits of issuePhoneCode.
      db.prepare("DELETE FROM phone_codes WHERE phone = ? AND holder = ?")
          .bind(1, phone)
          .bindBlob(2, holder)
          .run();
    });
  }

  CodeUse usePhoneCode(std::string_view phone, std::string_view holder,
                       const std::function<bool(const StoredCode&)>& matches, Millis now,
                       const CodeUseRules& rules) override {
    return write([&](Connection& db) -> CodeUse {
      // Runs inside the caller's transaction, so dropping the code and the outcome returned with
      // it are committed together.
      const auto forget = [&] {
        db.prepare("DELETE FROM phone_codes WHERE phone = ? AND holder = ?")
            .bind(1, phone)
            .bindBlob(2, holder)
            .run();
      };
      StoredCode stored;
      Millis issuedAt = 0;
      int wrong = 0;
      {
        auto statement = db.prepare(
            "SELECT salt, digest, issued_at, wrong_attempts FROM phone_codes "
            "WHERE phone = ? AND holder = ?");
        statement.bind(1, phone).bindBlob(2, holder);
        // A code that was never issued, was withdrawn or was already used up looks the same to the
        // caller as one that is too old.
        if (!statement.step()) return {CodeUseOutcome::Expired, 0};
        stored = {statement.blob(0), statement.blob(1)};
        issuedAt = statement.integer(2);
        wrong = static_cast<int>(statement.integer(3));
      }
      // The row is kept, so a code with its attempts spent goes on answering this way, even past
      // its lifetime, until it is replaced, withdrawn or purged.
      if (wrong >= rules.attempts) return {CodeUseOutcome::TooManyAttempts, 0};
      if (now - issuedAt >= rules.lifetime) {
        forget();
        return {CodeUseOutcome::Expired, 0};
      }
      const Millis since = now - rules.failureWindow;
      // Comes before the comparison, so during a wait even the right code is not looked at, and
      // the try is not counted as a wrong one.
      if (const Millis wait =
              rules.attemptWait(failures(db, phone, holder, since), failures(db, phone, {}, since));
          wait > 0) {
        return {CodeUseOutcome::Waiting, wait};
      }
      // The callback runs while the writer is held, so it has to be quick and must not call back
      // into this storage, whose writer mutex this thread already owns.
      if (matches(stored)) {
        // With keepOnMatch the code stays and can be accepted again until its lifetime ends;
        // otherwise it is gone before another request can try it.
        if (!rules.keepOnMatch) forget();
        // The holder proved it has the phone: its own mistakes are forgiven.
        db.prepare("DELETE FROM phone_code_failures WHERE phone = ? AND holder = ?")
            .bind(1, phone)
            .bindBlob(2, holder)
            .run();
        return {CodeUseOutcome::Accepted, 0};
      }
      // A wrong code is counted twice: on the code itself, which limits the tries for that one
      // code, and in phone_code_failures below, which outlasts the code and feeds attemptWait.
      db.prepare(
            "UPDATE phone_codes SET wrong_attempts = wrong_attempts + 1 "
            "WHERE phone = ? AND holder = ?")
          .bind(1, phone)
          .bindBlob(2, holder)
          .run();
      db.prepare("INSERT INTO phone_code_failures (phone, holder, at) VALUES (?, ?, ?)")
          .bind(1, phone)
          .bindBlob(2, holder)
          .bind(3, now)
          .run();
      // `wrong` was read before the update, hence the + 1. With 3 attempts and 2 wrong ones
      // stored, this third one already answers TooManyAttempts, not Wrong.
      return {wrong + 1 >= rules.attempts ? CodeUseOutcome::TooManyAttempts : CodeUseOutcome::Wrong,
              0};
    });
  }

  void addEmailCode(const EmailCode& entry) override {
    write([&](Connection& db) {
      auto statement = db.prepare(
          "INSERT INTO email_codes (token_digest, purpose, email, account_id, password_hash, name, "
          "code_salt, code_digest, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
      statement.bindBlob(1, entry.tokenDigest)
          .bind(2, purposeName(entry.purpose))
          .bind(3, std::string_view(entry.email));
      // Without an account parameter 4 stays unbound and is stored as NULL. That is sound because
      // Statement's destructor clears the bindings, so an earlier call's account cannot linger in
      // the cached statement.
      if (entry.account) statement.bind(4, *entry.account);
      statement.bind(5, entry.passwordHash)
          .bind(6, entry.name)
          .bindBlob(7, entry.code.salt)
          .bindBlob(8, entry.code.digest)
          .bind(9, entry.createdAt)
          .run();
    });
  }

  void withdrawEmailCode(std::string_view tokenDigest) override {
    write([&](Connection& db) {
      db.prepare("DELETE FROM email_codes WHERE token_digest = ?").bindBlob(1, tokenDigest).run();
    });
  }

  EmailCodeUse useEmailCode(std::string_view tokenDigest, EmailCodePurpose purpose,
                            const std::function<bool(const StoredCode&)>& matches, Millis now,
                            Millis lifetime, int attempts) override {
    return write([&](Connection& db) -> EmailCodeUse {
      EmailCode entry;
      int wrong = 0;
      {
        // The purpose is part of the lookup, so a token issued for one purpose is reported as
        // Expired when used for the other, and its attempts are not touched.
        auto statement = db.prepare(
            "SELECT email, account_id, password_hash, name, code_salt, code_digest, created_at, "
            "wrong_attempts FROM email_codes WHERE token_digest = ? AND purpose = ?");
        statement.bindBlob(1, tokenDigest).bind(2, purposeName(purpose));
        if (!statement.step()) return {CodeUseOutcome::Expired, std::nullopt};
        // Copied out in full, since the row is no longer there once the code has been accepted.
        // The values follow the order of EmailCode's fields.
        entry = {
            std::string(tokenDigest),
            purpose,
            statement.text(0),
            statement.isNull(1) ? std::nullopt : std::optional<AccountId>(statement.integer(1)),
            statement.optionalText(2),
            statement.optionalText(3),
            {statement.blob(4), statement.blob(5)},
            statement.integer(6)};
        wrong = static_cast<int>(statement.integer(7));
      }
      const auto forget = [&] {
        db.prepare("DELETE FROM email_codes WHERE token_digest = ?").bindBlob(1, tokenDigest).run();
      };
      // As with phone codes, spent attempts are tested before the age, and the row stays to keep
      // answering so.
      if (wrong >= attempts) return {CodeUseOutcome::TooManyAttempts, std::nullopt};
      if (now - entry.createdAt >= lifetime) {
        forget();
        return {CodeUseOutcome::Expired, std::nullopt};
      }
      // The callback runs under the writer here too. Since the code is deleted in the same
      // transaction, of two requests bringing the right code at once only the first is accepted;
      // the second finds no row.
      if (matches(entry.code)) {
        forget();
        return {CodeUseOutcome::Accepted, std::move(entry)};
      }
      db.prepare(
            "UPDATE email_codes SET wrong_attempts = wrong_attempts + 1 WHERE token_digest = ?")
          .bindBlob(1, tokenDigest)
          .run();
      // Counts the attempt just made: with 5 attempts and 4 wrong ones stored, this one gives
      // TooManyAttempts.
      return {wrong + 1 >= attempts ? CodeUseOutcome::TooManyAttempts : CodeUseOutcome::Wrong,
              std::nullopt};
    });
  }

  void dropRegistrations(std::string_view email) override {
    write([&](Connection& db) {
      // Codes for a password reset sent to the same address are left alone.
      db.prepare("DELETE FROM email_codes WHERE email = ? AND purpose = ?")
          .bind(1, email)
          .bind(2, purposeName(EmailCodePurpose::Registration))
          .run();
    });
  }

  Millis admitEvent(const std::vector<std::string>& keys, Millis since, Millis now,
                    const AdmissionRule& rule) override {
    // The single writer decides one admission at a time.
    return write([&](Connection& db) {
      // One tally for each key, in the order of `keys`, so the rule can tell them apart by
      // position and decide on all of them together.
      std::vector<EventTally> tallies;
      tallies.reserve(keys.size());
      for (const auto& key : keys) {
        auto statement = db.prepare(
            "SELECT COUNT(*), COALESCE(MIN(at), 0), COALESCE(MAX(at), 0) FROM throttle_events "
            "WHERE key = ? AND at > ?");
        statement.bindBlob(1, key).bind(2, since);
        statement.step();
        tallies.push_back(
            {static_cast<int>(statement.integer(0)), statement.integer(1), statement.integer(2)});
      }
      const Millis wait = rule(tallies);
      // A refused event is recorded under none of its keys, so repeated tries during a wait do not
      // lengthen it.
      if (wait > 0) return wait;
      // Every key gets the same time, `now`, and withdrawEvent needs exactly that value to take an
      // event back.
      for (const auto& key : keys) {
        db.prepare("INSERT INTO throttle_events (key, at) VALUES (?, ?)")
            .bindBlob(1, key)
            .bind(2, now)
            .run();
      }
      return Millis{0};
    });
  }

  void withdrawEvent(std::string_view key, Millis at) override {
    write([&](Connection& db) {
      // LIMIT 1 takes back a single event, even when several were admitted for the key in the same
      // millisecond. With no match the subquery gives NULL and nothing is deleted.
      db.prepare(
            "DELETE FROM throttle_events WHERE rowid = "
            "(SELECT rowid FROM throttle_events WHERE key = ? AND at = ? LIMIT 1)")
          .bindBlob(1, key)
          .bind(2, at)
          .run();
    });
  }

  void clearEvents(std::string_view key) override {
    write([&](Connection& db) {
      db.prepare("DELETE FROM throttle_events WHERE key = ?").bindBlob(1, key).run();
    });
  }

  void addBotLogin(std::string_view digest, std::string_view binding, std::string_view device,
                   Millis now) override {
    write([&](Connection& db) {
      // account_id is not among the columns written: a NULL there is what marks a login as pending
      // until confirmBotLogin fills it in.
      db.prepare(
            "INSERT INTO bot_logins (digest, created_at, binding_digest, device) "
            "VALUES (?, ?, ?, ?)")
          .bindBlob(1, digest)
          .bind(2, now)
          .bindBlob(3, binding)
          .bind(4, device)
          .run();
    });
  }

  std::optional<PendingBotLogin> pendingBotLogin(std::string_view digest, Millis now,
                                                 Millis lifetime) override {
    return read([&](Connection& db) -> std::optional<PendingBotLogin> {
      // Finds only logins that are neither confirmed nor too old. With a lifetime of 300000 ms,
      // one created at 0 is found at 299999 and no longer at 300000.
      auto statement = db.prepare(
          "SELECT COALESCE(device, ''), created_at FROM bot_logins "
          "WHERE digest = ? AND account_id IS NULL AND created_at > ?");
      statement.bindBlob(1, digest).bind(2, now - lifetime);
      if (!statement.step()) return std::nullopt;
      return PendingBotLogin{statement.text(0), statement.integer(1)};
    });
  }

  bool confirmBotLogin(std::string_view digest, AccountId account, Millis now,
                       Millis lifetime) override {
    return write([&](Connection& db) {
      // The conditions stand in the UPDATE itself, so a login can be confirmed once: a second
      // confirmation finds account_id filled and cannot change it to another account.
      db.prepare(
            "UPDATE bot_logins SET account_id = ? "
            "WHERE digest = ? AND account_id IS NULL AND created_at > ?")
          .bind(1, account)
          .bindBlob(2, digest)
          .bind(3, now - lifetime)
          .run();
      // Counts the rows of the UPDATE just run, so it has to be read before another write on this
      // connection. It is 0 for an unknown, expired or already confirmed login.
      return sqlite3_changes(db.handle()) > 0;
    });
  }

  BotLogin takeBotLogin(std::string_view digest, std::string_view binding, Millis now,
                        Millis lifetime) override {
    return write([&](Connection& db) -> BotLogin {
      std::optional<AccountId> account;
      {
        auto statement = db.prepare(
            "SELECT account_id, binding_digest FROM bot_logins WHERE digest = ? AND created_at > "
            "?");
        statement.bindBlob(1, digest).bind(2, now - lifetime);
        if (!statement.step()) return {BotLoginState::Unknown, 0};
        // Anyone else holding the token (it was in a link) learns nothing of it.
        if (statement.isNull(1) || !equalInConstantTime(statement.blob(1), binding)) {
          return {BotLoginState::Unknown, 0};
        }
        // The row stays, so the client can ask again until the login is confirmed or too old.
        if (statement.isNull(0)) return {BotLoginState::Pending, 0};
        account = statement.integer(0);
      }
      // Deleted in the transaction that read it, so a confirmed login is handed out once, and a
      // second request gets Unknown.
      db.prepare("DELETE FROM bot_logins WHERE digest = ?").bindBlob(1, digest).run();
      return {BotLoginState::Confirmed, *account};
    });
  }

  void addStepUp(std::string_view digest, SessionId session, std::string_view purpose,
                 Millis now) override {
    write([&](Connection& db) {
      db.prepare(
            "INSERT INTO step_ups (digest, session_id, purpose, created_at) VALUES (?, ?, ?, ?)")
          .bindBlob(1, digest)
          .bind(2, session)
          .bind(3, purpose)
          .bind(4, now)
          .run();
    });
  }

  std::optional<PendingStepUp> pendingStepUp(std::string_view digest, Millis now,
                                             Millis lifetime) override {
    return read([&](Connection& db) -> std::optional<PendingStepUp> {
      // The join gives the account behind the session, and hides a step-up whose session has
      // ended.
      auto statement = db.prepare(
          "SELECT s.account_id, u.purpose FROM step_ups u JOIN sessions s ON s.id = u.session_id "
          "WHERE u.digest = ? AND u.confirmed_at IS NULL AND u.created_at > ?");
      statement.bindBlob(1, digest).bind(2, now - lifetime);
      if (!statement.step()) return std::nullopt;
      return PendingStepUp{statement.integer(0), statement.text(1)};
    });
  }

  bool confirmStepUp(std::string_view digest, AccountId account, Millis now,
                     Millis lifetime) override {
    return write([&](Connection& db) {
      // The subquery lets an account confirm only step-ups of its own sessions. For anyone else's
      // no row changes and the answer is false, the same as for an unknown or expired one.
      db.prepare(
            "UPDATE step_ups SET confirmed_at = ? WHERE digest = ? AND confirmed_at IS NULL "
            "AND created_at > ? AND session_id IN (SELECT id FROM sessions WHERE account_id = ?)")
          .bind(1, now)
          .bindBlob(2, digest)
          .bind(3, now - lifetime)
          .bind(4, account)
          .run();
      return sqlite3_changes(db.handle()) > 0;
    });
  }

  StepUpUse useStepUp(std::string_view digest, SessionId session, std::string_view purpose,
                      Millis now, Millis lifetime, Millis fresh) override {
    return write([&](Connection& db) {
      bool recent = false;
      {
        // Digest, session and purpose have to match together, so a confirmation cannot be carried
        // over to another session or another action. A mismatch leaves the row for its rightful
        // use.
        auto statement = db.prepare(
            "SELECT created_at, confirmed_at FROM step_ups "
            "WHERE digest = ? AND session_id = ? AND purpose = ?");
        statement.bindBlob(1, digest).bind(2, session).bind(3, purpose);
        if (!statement.step()) return StepUpUse::Unknown;
        // Not confirmed yet: it is Pending while within its lifetime, and the row stays so that it
        // can still be confirmed.
        if (statement.isNull(1)) {
          return statement.integer(0) > now - lifetime ? StepUpUse::Pending : StepUpUse::Unknown;
        }
        // From here on the time of confirmation counts, not that of creation. With `fresh` 60000,
        // one confirmed at 100000 is still recent at 159999 but not at 160000.
        recent = statement.integer(1) > now - fresh;
      }
      // Spent either way: a confirmation is used once, and an old one never again.
      db.prepare("DELETE FROM step_ups WHERE digest = ?").bindBlob(1, digest).run();
      return recent ? StepUpUse::Confirmed : StepUpUse::Unknown;
    });
  }

  std::optional<Identity> findIdentityOf(AccountId account) override {
    return read([&](Connection& db) -> std::optional<Identity> {
      // Without an ORDER BY, which identity comes back for an account with several is not
      // determined.
      auto statement =
          db.prepare("SELECT provider, subject FROM identities WHERE account_id = ? LIMIT 1");
      statement.bind(1, account);
      if (!statement.step()) return std::nullopt;
      return Identity{statement.text(0), statement.text(1)};
    });
  }

  void addOAuthAttempt(const OAuthAttempt& attempt) override {
    // Optional fields are stored as NULL when empty; takeOAuthAttempt turns NULL back into an
    // empty text. The temporaries this returns live until run() has finished, which the uncopied
    // binding needs.
    const auto optional = [](const std::string& text) {
      return text.empty() ? std::nullopt : std::optional<std::string>(text);
    };
    write([&](Connection& db) {
      db.prepare(
            "INSERT INTO oauth_attempts (state_digest, provider, verifier, nonce, return_to, "
            "browser_digest, created_at, code_challenge, client_state, step_up_digest) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
          .bindBlob(1, attempt.stateDigest)
          .bind(2, std::string_view(attempt.provider))
          .bind(3, std::string_view(attempt.verifier))
          .bind(4, std::string_view(attempt.nonce))
          .bind(5, std::string_view(attempt.returnTo))
          .bindBlob(6, attempt.browserDigest)
          .bind(7, attempt.createdAt)
          .bind(8, optional(attempt.codeChallenge))
          .bind(9, optional(attempt.clientState))
          .bindBlob(10, attempt.stepUpDigest)
          .run();
    });
  }

  std::optional<OAuthAttempt> takeOAuthAttempt(std::string_view stateDigest) override {
    // A write although it looks something up: reading and deleting in one transaction lets each
    // state be taken once. The age is not tested here; createdAt goes back to the caller with the
    // rest.
    return write([&](Connection& db) -> std::optional<OAuthAttempt> {
      OAuthAttempt attempt;
      {
        auto statement = db.prepare(
            "SELECT provider, verifier, nonce, return_to, browser_digest, created_at, "
            "COALESCE(code_challenge, ''), COALESCE(client_state, ''), "
            "COALESCE(step_up_digest, X'') FROM oauth_attempts WHERE state_digest = ?");
        statement.bindBlob(1, stateDigest);
        if (!statement.step()) return std::nullopt;
        attempt = {std::string(stateDigest), statement.text(0), statement.text(1),
                   statement.text(2),        statement.text(3), statement.blob(4),
                   statement.integer(5),     statement.text(6), statement.text(7),
                   statement.blob(8)};
      }
      db.prepare("DELETE FROM oauth_attempts WHERE state_digest = ?")
          .bindBlob(1, stateDigest)
          .run();
      return attempt;
    });
  }

  std::optional<SyncCopy> loadCopy(AccountId account) override {
    // The outer optional says whether the account is cached and the inner one whether it has a
    // copy, so a known absence also returns here without a read.
    if (auto known = copies_.find(account)) return *known;
    // Taken before the read, for the reason given in findAccessToken. The count covers all
    // accounts, so a write to another one may also void the offer, which costs no more than a
    // later read.
    const auto writesBefore = copies_.writes();
    auto copy = read([&](Connection& db) { return readCopy(db, account); });
    copies_.offer(account, copy, writesBefore);
    return copy;
  }

  std::optional<CopyVersion> loadCopyVersion(AccountId account) override {
    if (auto known = copies_.find(account)) {
      if (!*known) return std::nullopt;
      return (*known)->versionOf();
    }
    // The result is not offered to the cache, because a cache entry needs the document and this
    // query leaves it out.
    return read([&](Connection& db) { return readCopyVersion(db, account); });
  }

  PushOutcome pushCopy(AccountId account, std::string_view data, double updatedAt,
                       std::optional<double> base, Millis now, int historyLimit) override {
    return write([&](Connection& db) -> PushOutcome {
      // Under the writer the cache holds what the database holds.
      std::optional<SyncCopy> current;
      if (auto known = copies_.find(account)) {
        // May itself be empty, when the cache knows that the account has no copy. In either case
        // the database need not be read for the decision.
        current = std::move(*known);
      } else {
        current = readCopy(db, account);
      }
      // pushWins sees only stamps: the current one if there is a copy, the pushed one and the
      // base. When the push loses, the current copy goes back with the refusal, so the caller
      // needs no second call that might see a newer one.
      if (!pushWins(current ? std::optional(current->updatedAt) : std::nullopt, updatedAt, base)) {
        return {false, std::move(current)};
      }
      const auto version = storeVersion(db, account, data, updatedAt, now, historyLimit);
      SyncCopy stored{std::make_shared<const std::string>(data), updatedAt, now, version};
      // Captured by value, because this runs in commit, after the work's own variables are gone.
      // Should the COMMIT fail, it does not run and the cache keeps the copy that is still
      // current.
      afterCommit_ = [this, account, stored = std::move(stored)] { copies_.put(account, stored); };
      return {true, std::nullopt};
    });
  }

  std::vector<HistoryEntry> listHistory(AccountId account) override {
    return read([&](Connection& db) {
      // Newest first, since ids grow with each stored version. The sizes come from the bytes
      // column, so no document is read.
      auto statement = db.prepare(
          "SELECT id, updated_at, stored_at, replaced_at, bytes FROM sync_versions "
          "WHERE account_id = ? AND replaced_at IS NOT NULL ORDER BY id DESC");
      statement.bind(1, account);
      std::vector<HistoryEntry> entries;
      while (statement.step()) {
        entries.push_back({statement.integer(0), statement.real(1), statement.integer(2),
                           statement.integer(3), statement.integer(4)});
      }
      return entries;
    });
  }

  std::optional<SyncCopy> loadHistoryCopy(AccountId account, std::int64_t id) override {
    return read([&](Connection& db) -> std::optional<SyncCopy> {
      // Matching the account as well as the id keeps one account from reading another's versions.
      // The current version is not history, so its id gives nothing here.
      auto statement = db.prepare(
          "SELECT d.data, v.updated_at, v.stored_at FROM sync_versions v "
          "JOIN sync_documents d ON d.version_id = v.id "
          "WHERE v.account_id = ? AND v.id = ? AND v.replaced_at IS NOT NULL");
      statement.bind(1, account).bind(2, id);
      if (!statement.step()) return std::nullopt;
      return SyncCopy{std::make_shared<const std::string>(statement.text(0)), statement.real(1),
                      statement.integer(2), id};
    });
  }

  std::optional<SyncCopy> restoreCopy(AccountId account, std::int64_t id, Millis now,
                                      double stampCeiling, int historyLimit) override {
    return write([&](Connection& db) -> std::optional<SyncCopy> {
      std::string data;
      {
        auto statement = db.prepare(
            "SELECT d.data FROM sync_versions v JOIN sync_documents d ON d.version_id = v.id "
            "WHERE v.account_id = ? AND v.id = ? AND v.replaced_at IS NOT NULL");
        statement.bind(1, account).bind(2, id);
        if (!statement.step()) return std::nullopt;
        // Copied out before storeVersion, which may trim the very version being restored. With a
        // limit of 2, history 5 and 7 and current 9, restoring 5 marks 9 replaced, keeps 9 and 7
        // and drops 5; its text lives on as the new version.
        data = statement.text(0);
      }
      // The current stamp has to be read before storeVersion marks that version replaced, after
      // which there would be none to find.
      const double stamp = restoredStamp(now, currentStamp(db, account), stampCeiling);
      const auto version = storeVersion(db, account, data, stamp, now, historyLimit);
      // `data` may be moved from only now, since storeVersion was given a view of it.
      SyncCopy restored{std::make_shared<const std::string>(std::move(data)), stamp, now, version};
      // The cached copy and the returned one share the document; only the pointer is copied.
      afterCommit_ = [this, account, restored] { copies_.put(account, restored); };
      return restored;
    });
  }

 private:
  // Applies the migrations this database has not run yet, each in one transaction together with
  // its row in schema_migrations.
  void migrate() {
    // However long a migration takes, it must finish: no call deadline here.
    const auto migrations = sqliteMigrations();
    writeWithin(Connection::Deadline::max(), [&](Connection& db) {
      db.exec(
          "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
          "name TEXT NOT NULL, applied_at INTEGER NOT NULL)");
      // Databases made before the table existed counted their migrations in user_version.
      int legacy = 0;
      {
        // In a block of its own, so that this statement is reset before user_version is set below.
        auto counted = db.prepare("PRAGMA user_version");
        if (counted.step()) legacy = static_cast<int>(counted.integer(0));
      }
      // Zero means a new database or one converted earlier, so the conversion happens once.
      if (legacy == 0) return;
      // The throw rolls the transaction back, together with the table just created, so a database
      // that is refused is left as it was.
      if (legacy > static_cast<int>(migrations.size())) throw newerSchema(legacy);
      // A count of 3 becomes rows 1, 2 and 3, with 0 for the unknown time. Setting user_version to
      // 0 commits along with them, so a crash leaves either the old count or the finished rows.
      for (int number = 1; number <= legacy; ++number) {
        db.prepare(
              "INSERT OR IGNORE INTO schema_migrations (version, name, applied_at) "
              "VALUES (?, ?, 0)")
            .bind(1, std::int64_t{number})
            .bind(2, migrations[number - 1].name)
            .run();
      }
      db.exec("PRAGMA user_version = 0");
    });
    int version = 0;
    {
      // Uses the writer without its mutex, which is fine only because migrate runs in the
      // constructor, before another thread can reach this object.
      auto statement = writer_.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
      if (statement.step()) version = static_cast<int>(statement.integer(0));
    }
    if (version > static_cast<int>(migrations.size())) throw newerSchema(version);
    // Position and number go together: at version 3 of 5, subspan(3) holds migrations 4 and 5.
    // This needs the list to be in order and numbered from 1 without gaps.
    for (const auto& migration : migrations.subspan(version)) {
      // One transaction for each migration, so when one fails those before it stay recorded, and
      // the next start resumes at the failed one.
      writeWithin(Connection::Deadline::max(), [&](Connection& db) {
        // Run through exec, which takes several statements at once and caches nothing; the
        // temporary string could not serve prepare, whose key is the text's address.
        db.exec(std::string(migration.sql).c_str());
        db.prepare(
              "INSERT INTO schema_migrations (version, name, applied_at) "
              "VALUES (?, ?, CAST(strftime('%s', 'now') AS INTEGER) * 1000)")
            .bind(1, std::int64_t{migration.number})
            .bind(2, migration.name)
            .run();
      });
    }
  }

  template <typename Work>
  auto write(Work work) -> decltype(work(std::declval<Connection&>())) {
    // The deadline is fixed before the wait for the mutex, so waiting and working share one
    // timeout_ instead of having one each.
    return writeWithin(callDeadline(), std::move(work));
  }

  // One transaction on the writer, which it waits for until `deadline` at most; the deadline
  // also bounds the waits for the file's lock and every statement.
  template <typename Work>
  auto writeWithin(Connection::Deadline deadline, Work work)
      -> decltype(work(std::declval<Connection&>())) {
    std::unique_lock lock(writerMutex_, std::defer_lock);
    if (deadline == Connection::Deadline::max()) {
      lock.lock();
    } else if (!lock.try_lock_until(deadline)) {
      throw busyWriter();
    }
    // Tested after the mutex is held, so that calls which were queued when interrupt came are
    // refused as well.
    refuseWhenInterrupted();
    // Declared after the lock and therefore destroyed before it: the deadline is lifted while the
    // writer is still held, and cannot wipe out that of the next call.
    const Limited limit(writer_, deadline);
    // Before BEGIN, because the checkpoint cannot run inside this connection's own transaction,
    // and because the transaction that follows is the one that can start the log over. There is no
    // checkpointer yet while the constructor migrates.
    if (checkpointer_) checkpointer_->finish(writer_);
    // Takes the write lock before the work reads anything, so what the work checks is still true
    // when it writes, and it cannot fail halfway for want of the lock.
    writer_.exec("BEGIN IMMEDIATE");
    afterCommit_ = nullptr;
    // The caches change only once the commit has succeeded, still under the writer.
    const auto commit = [this] {
      writer_.exec("COMMIT");
      if (afterCommit_) {
        // Moved out of the member first, so that what it captured, possibly a whole document, is
        // released when the update is done.
        auto update = std::move(afterCommit_);
        afterCommit_ = nullptr;
        update();
      }
    };
    try {
      // A void result cannot be kept in a variable across the commit, hence the two branches. In
      // the other one the caller gets the result only if the commit has succeeded.
      if constexpr (std::is_void_v<decltype(work(writer_))>) {
        work(writer_);
        commit();
      } else {
        auto result = work(writer_);
        commit();
        return result;
      }
    } catch (...) {
      // The work may have set this before the failure; its change was not committed and must not
      // reach the caches.
      afterCommit_ = nullptr;
      // Past the deadline too: a transaction left open would refuse every later BEGIN.
      writer_.unlimited();
      try {
        writer_.exec("ROLLBACK");
      } catch (...) {  // already rolled back by SQLite after a hard failure
      }
      throw;
    }
  }

  template <typename Work>
  auto read(Work work) -> decltype(work(std::declval<Connection&>())) {
    const auto deadline = callDeadline();
    Connection* reader = nullptr;
    {
      std::unique_lock lock(readerMutex_);
      // Gives false only if the deadline passes with no reader idle and no interruption. An
      // interruption also ends the wait, and refuseWhenInterrupted then throws before a reader is
      // taken.
      if (!readerFree_.wait_until(lock, deadline,
                                  [&] { return interrupted_ || !idleReaders_.empty(); })) {
        throw StorageUnavailable("database: no reader free within the deadline");
      }
      refuseWhenInterrupted();
      reader = idleReaders_.back();
      idleReaders_.pop_back();
    }
    // Gives the reader back however the work ends; one lost to an exception would shrink the pool
    // for good.
    struct Return {
      SqliteStorage& self;
      Connection* reader;
      ~Return() {
        {
          std::lock_guard lock(self.readerMutex_);
          self.idleReaders_.push_back(reader);
        }
        self.readerFree_.notify_one();
      }
    } giveBack{*this, reader};
    // Destroyed before giveBack, so the deadline is lifted while the reader is still ours. The
    // other way round, another thread could take the reader and have its new deadline wiped out.
    const Limited limit(*reader, deadline);
    // No transaction is opened around the work, so each statement sees the latest commit at its
    // own start. The reads here use a single statement each; one that needs two to agree would
    // have to open a transaction.
    return work(*reader);
  }

  Connection::Deadline callDeadline() const {
    return Clock::now() + std::chrono::milliseconds(timeout_);
  }

  void refuseWhenInterrupted() const {
    if (interrupted_) throw StorageUnavailable("database: the server is stopping");
  }

  static StorageUnavailable busyWriter() {
    return StorageUnavailable("database: the writer stayed busy past the deadline");
  }

  const Millis timeout_;
  // Declared before the connections, which keep a pointer to it: it is made first and destroyed
  // last.
  std::atomic<bool> interrupted_{false};
  Connection writer_;
  // Held for the whole of a write and guards writer_ itself. It is a timed mutex so that a call
  // can give up at its deadline.
  std::timed_mutex writerMutex_;
  std::function<void()> afterCommit_;  // set by a write's work; guarded by writerMutex_
  // 256 << 20 is 268435456 bytes, or 256 MiB of documents over all accounts.
  sqlite::CopyCache copies_{std::size_t{256} << 20};
  sqlite::TokenCache tokens_;
  // Declared after writer_, so it is destroyed first. Empty until migrate is done.
  std::unique_ptr<sqlite::Checkpointer> checkpointer_;
  std::vector<std::unique_ptr<Connection>> readers_;
  // The readers not lent out at the moment, guarded by readerMutex_; readers_ owns them all and
  // does not change after the constructor.
  std::vector<Connection*> idleReaders_;
  std::mutex readerMutex_;
  std::condition_variable readerFree_;
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int readers, Millis timeout) {
  const std::filesystem::path file(path);
  // A bare file name has no parent path and needs no directory. One that already exists keeps its
  // permissions.
  if (file.has_parent_path() && !std::filesystem::exists(file.parent_path())) {
    std::filesystem::create_directories(file.parent_path());
    // Applies to the last directory only; any missing ones above it were created with the default
    // permissions.
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
  }
  // Accounts and documents are private: create the file for its owner alone (SQLite gives its
  // journal files the same mode).
  if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  // A file that existed before keeps its mode. If it could not be opened above, the writer's own
  // open is left to report the reason.
  return std::make_unique<SqliteStorage>(path, readers, timeout);
}

}  // namespace vorenta::server
