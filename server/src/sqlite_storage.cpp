// The storage on SQLite: one writer connection behind a mutex, so every transaction that decides
// something runs alone, and a small pool of readers that WAL lets run beside it.
//
// The server is the only writer of its database file, so it keeps two caches that every write
// updates while it still holds the writer: each account's current copy (a GET then touches
// neither the database nor the document's bytes) and the access tokens recently seen. WAL
// checkpoints run on a thread of their own, so no push waits for one.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "storage.hpp"

namespace vorenta::server {

namespace {

// Numbered migrations; the database's user_version says how many have run. Append only.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  email TEXT UNIQUE,
  phone TEXT UNIQUE,
  password_hash TEXT,
  name TEXT,
  avatar TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_account ON sessions(account_id);
CREATE TABLE access_tokens (
  digest BLOB PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX access_tokens_by_session ON access_tokens(session_id);
CREATE TABLE refresh_tokens (
  digest BLOB PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  renewed_at INTEGER
) WITHOUT ROWID;
CREATE INDEX refresh_tokens_by_session ON refresh_tokens(session_id);
CREATE TABLE phone_codes (
  phone TEXT PRIMARY KEY,
  salt BLOB NOT NULL,
  digest BLOB NOT NULL,
  issued_at INTEGER NOT NULL,
  wrong_attempts INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
CREATE TABLE phone_code_sends (
  phone TEXT NOT NULL,
  sent_at INTEGER NOT NULL
);
CREATE INDEX phone_code_sends_by_phone ON phone_code_sends(phone, sent_at);
CREATE TABLE throttle_events (
  key BLOB NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX throttle_events_by_key ON throttle_events(key, at);
CREATE TABLE sync_copies (
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  data TEXT NOT NULL,
  updated_at REAL NOT NULL,
  stored_at INTEGER NOT NULL
);
CREATE TABLE sync_history (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  data TEXT NOT NULL,
  updated_at REAL NOT NULL,
  stored_at INTEGER NOT NULL,
  replaced_at INTEGER NOT NULL
);
CREATE INDEX sync_history_by_account ON sync_history(account_id, id);
)sql",
};

// Rows of rotated refresh tokens are kept this long to recognise a stolen token used late.
constexpr Millis kRenewedTokenMemory = 14 * kDay;
// Phone-code and throttling records older than this no longer decide anything.
constexpr Millis kEventMemory = kDay;

[[noreturn]] void fail(sqlite3* db, const char* what) {
  throw std::runtime_error(std::string("database: ") + what + ": " + sqlite3_errmsg(db));
}

// A prepared statement borrowed from its connection's cache; reset when it goes out of scope.
// Text and blobs are bound without copying, so they must outlive the statement's use.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  ~Statement() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Statement& bind(int index, double value) {
    check(sqlite3_bind_double(statement_, index, value));
    return *this;
  }
  Statement& bind(int index, std::string_view text) {
    check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC,
                              SQLITE_UTF8));
    return *this;
  }
  Statement& bind(int index, const std::optional<std::string>& text) {
    if (!text) {
      check(sqlite3_bind_null(statement_, index));
      return *this;
    }
    return bind(index, std::string_view(*text));
  }
  Statement& bindBlob(int index, std::string_view bytes) {
    check(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC));
    return *this;
  }

  /// True while rows come.
  bool step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    fail(db_, "step");
  }
  void run() {
    while (step()) {
    }
  }

  bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  double real(int column) const { return sqlite3_column_double(statement_, column); }
  std::string text(int column) const {
    const auto* data = sqlite3_column_text(statement_, column);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  }
  std::string blob(int column) const {
    const auto* data = sqlite3_column_blob(statement_, column);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
  }
  std::optional<std::string> optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
  }

 private:
  void check(int result) {
    if (result != SQLITE_OK) fail(db_, "bind");
  }

  sqlite3* db_;
  sqlite3_stmt* statement_;
};

class Connection {
 public:
  explicit Connection(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("database: cannot open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Connection() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message ? message : "unknown error";
      sqlite3_free(message);
      throw std::runtime_error(std::string("database: ") + text);
    }
  }

  /// `sql` must be a string literal: its address is the cache key.
  Statement prepare(const char* sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
          SQLITE_OK) {
        fail(db_, "prepare");
      }
      found = statements_.emplace(sql, statement).first;
    }
    return Statement(db_, found->second);
  }

  std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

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
  return account;
}

#define ACCOUNT_COLUMNS \
  "SELECT id, email, phone, password_hash, name, avatar, created_at FROM accounts "

bool taken(Connection& db, const char* sql, std::string_view value, AccountId except) {
  auto statement = db.prepare(sql);
  statement.bind(1, value).bind(2, except);
  return statement.step();
}

void insertTokens(Connection& db, SessionId session, const TokenPair& tokens) {
  db.prepare("INSERT INTO access_tokens (digest, session_id, expires_at) VALUES (?, ?, ?)")
      .bindBlob(1, tokens.accessDigest)
      .bind(2, session)
      .bind(3, tokens.accessExpiresAt)
      .run();
  db.prepare("INSERT INTO refresh_tokens (digest, session_id, expires_at) VALUES (?, ?, ?)")
      .bindBlob(1, tokens.refreshDigest)
      .bind(2, session)
      .bind(3, tokens.refreshExpiresAt)
      .run();
}

std::optional<double> currentStamp(Connection& db, AccountId account) {
  auto statement = db.prepare("SELECT updated_at FROM sync_copies WHERE account_id = ?");
  statement.bind(1, account);
  if (!statement.step()) return std::nullopt;
  return statement.real(0);
}

std::optional<SyncCopy> readCopy(Connection& db, AccountId account) {
  auto statement =
      db.prepare("SELECT data, updated_at, stored_at FROM sync_copies WHERE account_id = ?");
  statement.bind(1, account);
  if (!statement.step()) return std::nullopt;
  return SyncCopy{std::make_shared<const std::string>(statement.text(0)), statement.real(1),
                  statement.integer(2)};
}

// Moves the current copy (if any) to the history, stores the new one and trims the history.
void replaceCopy(Connection& db, AccountId account, std::string_view data, double updatedAt,
                 Millis now, int historyLimit) {
  db.prepare(
        "INSERT INTO sync_history (account_id, data, updated_at, stored_at, replaced_at) "
        "SELECT account_id, data, updated_at, stored_at, ? FROM sync_copies WHERE account_id = ?")
      .bind(1, now)
      .bind(2, account)
      .run();
  db.prepare(
        "INSERT INTO sync_copies (account_id, data, updated_at, stored_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (account_id) DO UPDATE SET data = excluded.data, "
        "updated_at = excluded.updated_at, stored_at = excluded.stored_at")
      .bind(1, account)
      .bind(2, data)
      .bind(3, updatedAt)
      .bind(4, now)
      .run();
  db.prepare(
        "DELETE FROM sync_history WHERE account_id = ? AND id NOT IN "
        "(SELECT id FROM sync_history WHERE account_id = ? ORDER BY id DESC LIMIT ?)")
      .bind(1, account)
      .bind(2, account)
      .bind(3, std::int64_t{historyLimit})
      .run();
}

// Each account's current copy (or the knowledge that it has none), the most recently used first,
// within a bound on the bytes held. Writers put and erase after their commit, under the writer;
// a reader that missed offers what it read, which is taken only if no write came in between.
class CopyCache {
 public:
  explicit CopyCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  /// Set when the account is cached: its copy, or none.
  std::optional<std::optional<SyncCopy>> find(AccountId account) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(account);
    if (found == entries_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, found->second.place);
    return found->second.copy;
  }
  std::uint64_t writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  void offer(AccountId account, const std::optional<SyncCopy>& copy, std::uint64_t writesBefore) {
    std::lock_guard lock(mutex_);
    if (writes_ == writesBefore) install(account, copy);
  }
  void put(AccountId account, const std::optional<SyncCopy>& copy) {
    std::lock_guard lock(mutex_);
    ++writes_;
    install(account, copy);
  }
  void erase(AccountId account) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (const auto found = entries_.find(account); found != entries_.end()) drop(found);
  }

 private:
  struct Entry {
    std::optional<SyncCopy> copy;
    std::list<AccountId>::iterator place;
  };
  static std::size_t sizeOf(const std::optional<SyncCopy>& copy) {
    return copy ? copy->data->size() : 0;
  }
  void drop(std::unordered_map<AccountId, Entry>::iterator entry) {
    bytes_ -= sizeOf(entry->second.copy);
    order_.erase(entry->second.place);
    entries_.erase(entry);
  }
  void install(AccountId account, const std::optional<SyncCopy>& copy) {
    if (const auto found = entries_.find(account); found != entries_.end()) drop(found);
    if (sizeOf(copy) > maxBytes_) return;
    order_.push_front(account);
    entries_.emplace(account, Entry{copy, order_.begin()});
    bytes_ += sizeOf(copy);
    while (bytes_ > maxBytes_ || entries_.size() > kMaxEntries) {
      drop(entries_.find(order_.back()));
    }
  }

  static constexpr std::size_t kMaxEntries = 100'000;
  std::mutex mutex_;
  std::unordered_map<AccountId, Entry> entries_;
  std::list<AccountId> order_;
  std::size_t bytes_ = 0;
  std::size_t maxBytes_;
  std::uint64_t writes_ = 0;
};

// Access-token digests seen lately, with their session and expiry. Any write that can end a
// session empties it (under the writer, after the commit), so a revoked token is refused from
// the next request on; expiry is checked against the caller's clock on every use.
class TokenCache {
 public:
  std::optional<Principal> find(std::string_view digest, Millis now) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(std::string(digest));
    if (found == entries_.end() || found->second.expiresAt <= now) return std::nullopt;
    return found->second.principal;
  }
  std::uint64_t revocations() {
    std::lock_guard lock(mutex_);
    return revocations_;
  }
  void offer(std::string_view digest, const Principal& principal, Millis expiresAt,
             std::uint64_t revocationsBefore) {
    std::lock_guard lock(mutex_);
    if (revocations_ != revocationsBefore) return;
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_.insert_or_assign(std::string(digest), Entry{principal, expiresAt});
  }
  void clear() {
    std::lock_guard lock(mutex_);
    ++revocations_;
    entries_.clear();
  }

 private:
  struct Entry {
    Principal principal;
    Millis expiresAt = 0;
  };
  static constexpr std::size_t kMaxEntries = 100'000;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t revocations_ = 0;
};

// Copies the WAL back into the database on its own connection once enough has been written, so
// the commit that crosses the threshold does not pay for it. PASSIVE never blocks the writer or
// readers; each commit is already durable in the WAL (synchronous=FULL) before it is answered.
class Checkpointer {
 public:
  explicit Checkpointer(const std::string& path) : db_(path), thread_([this] { run(); }) {
    db_.exec("PRAGMA synchronous = FULL");
  }
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  /// Called by the writer after each commit with the WAL's size in pages.
  void committed(int walPages) {
    if (walPages < kPages) return;
    {
      std::lock_guard lock(mutex_);
      due_ = true;
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return due_ || stopping_; });
      if (stopping_) return;
      due_ = false;
      lock.unlock();
      // A failure (a busy database) only leaves the work for the next round.
      sqlite3_wal_checkpoint_v2(db_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  }

  static constexpr int kPages = 1000;  // SQLite's own automatic threshold
  Connection db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

int walPagesOf(void* checkpointer, sqlite3*, const char*, int pages) {
  static_cast<Checkpointer*>(checkpointer)->committed(pages);
  return SQLITE_OK;
}

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(const std::string& path, int readers) : writer_(path) {
    writer_.exec("PRAGMA journal_mode = WAL");
    // Every acknowledged write is on disk before the answer leaves.
    writer_.exec("PRAGMA synchronous = FULL");
    writer_.exec("PRAGMA foreign_keys = ON");
    // Deleted accounts and copies are overwritten where that costs no extra I/O.
    writer_.exec("PRAGMA secure_delete = FAST");
    migrate();
    // Checkpoints leave the writer: the hook sees the WAL's size after every commit.
    checkpointer_ = std::make_unique<Checkpointer>(path);
    sqlite3_wal_hook(writer_.handle(), walPagesOf, checkpointer_.get());
    for (int i = 0; i < std::max(1, readers); ++i) {
      auto reader = std::make_unique<Connection>(path);
      reader->exec("PRAGMA query_only = ON");
      idleReaders_.push_back(reader.get());
      readers_.push_back(std::move(reader));
    }
  }

  ~SqliteStorage() override { sqlite3_wal_hook(writer_.handle(), nullptr, nullptr); }
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  CreatedAccount createAccount(const NewAccount& account) override {
    return write([&](Connection& db) -> CreatedAccount {
      if (account.email &&
          taken(db, "SELECT 1 FROM accounts WHERE email = ? AND id <> ?", *account.email, 0)) {
        return {Uniqueness::EmailTaken, 0};
      }
      if (account.phone &&
          taken(db, "SELECT 1 FROM accounts WHERE phone = ? AND id <> ?", *account.phone, 0)) {
        return {Uniqueness::PhoneTaken, 0};
      }
      db.prepare(
            "INSERT INTO accounts (email, phone, password_hash, name, created_at) "
            "VALUES (?, ?, ?, ?, ?)")
          .bind(1, account.email)
          .bind(2, account.phone)
          .bind(3, account.passwordHash)
          .bind(4, account.name)
          .bind(5, account.createdAt)
          .run();
      return {Uniqueness::Ok, db.lastInsertId()};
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
      db.prepare("UPDATE accounts SET password_hash = ? WHERE id = ?")
          .bind(1, hash)
          .bind(2, id)
          .run();
    });
  }

  Uniqueness setEmailAndPassword(AccountId id, std::string_view email, std::string_view hash,
                                 SessionId keep) override {
    return write([&](Connection& db) {
      if (taken(db, "SELECT 1 FROM accounts WHERE email = ? AND id <> ?", email, id)) {
        return Uniqueness::EmailTaken;
      }
      db.prepare("UPDATE accounts SET email = ?, password_hash = ? WHERE id = ?")
          .bind(1, email)
          .bind(2, hash)
          .bind(3, id)
          .run();
      db.prepare("DELETE FROM sessions WHERE account_id = ? AND id <> ?")
          .bind(1, id)
          .bind(2, keep)
          .run();
      afterCommit_ = [this] { tokens_.clear(); };
      return Uniqueness::Ok;
    });
  }

  Uniqueness setPhone(AccountId id, std::string_view phone) override {
    return write([&](Connection& db) {
      if (taken(db, "SELECT 1 FROM accounts WHERE phone = ? AND id <> ?", phone, id)) {
        return Uniqueness::PhoneTaken;
      }
      db.prepare("UPDATE accounts SET phone = ? WHERE id = ?").bind(1, phone).bind(2, id).run();
      return Uniqueness::Ok;
    });
  }

  void deleteAccount(AccountId id) override {
    write([&](Connection& db) {
      db.prepare("DELETE FROM accounts WHERE id = ?").bind(1, id).run();
      afterCommit_ = [this, id] {
        copies_.erase(id);
        tokens_.clear();
      };
    });
  }

  void startSession(AccountId account, const TokenPair& tokens, Millis now) override {
    write([&](Connection& db) {
      db.prepare("INSERT INTO sessions (account_id, created_at) VALUES (?, ?)")
          .bind(1, account)
          .bind(2, now)
          .run();
      insertTokens(db, db.lastInsertId(), tokens);
    });
  }

  std::optional<Principal> findAccessToken(std::string_view digest, Millis now) override {
    if (auto known = tokens_.find(digest, now)) return known;
    const auto revocationsBefore = tokens_.revocations();
    return read([&](Connection& db) -> std::optional<Principal> {
      auto statement = db.prepare(
          "SELECT s.account_id, s.id, a.expires_at FROM access_tokens a "
          "JOIN sessions s ON s.id = a.session_id WHERE a.digest = ? AND a.expires_at > ?");
      statement.bindBlob(1, digest).bind(2, now);
      if (!statement.step()) return std::nullopt;
      const Principal principal{statement.integer(0), statement.integer(1)};
      tokens_.offer(digest, principal, statement.integer(2), revocationsBefore);
      return principal;
    });
  }

  Renewal renewSession(std::string_view refreshDigest, const TokenPair& next, Millis now,
                       Millis grace) override {
    return write([&](Connection& db) -> Renewal {
      SessionId session = 0;
      AccountId account = 0;
      std::optional<Millis> renewedAt;
      {
        auto statement = db.prepare(
            "SELECT r.session_id, r.expires_at, r.renewed_at, s.account_id FROM refresh_tokens r "
            "JOIN sessions s ON s.id = r.session_id WHERE r.digest = ?");
        statement.bindBlob(1, refreshDigest);
        if (!statement.step() || statement.integer(1) <= now) return {RenewalOutcome::Refused, 0};
        session = statement.integer(0);
        if (!statement.isNull(2)) renewedAt = statement.integer(2);
        account = statement.integer(3);
      }
      if (renewedAt && now - *renewedAt > grace) {
        // A renewed token came back late: someone else holds a copy. End the whole chain.
        db.prepare("DELETE FROM sessions WHERE id = ?").bind(1, session).run();
        afterCommit_ = [this] { tokens_.clear(); };
        return {RenewalOutcome::Reused, account};
      }
      if (!renewedAt) {
        db.prepare("UPDATE refresh_tokens SET renewed_at = ? WHERE digest = ?")
            .bind(1, now)
            .bindBlob(2, refreshDigest)
            .run();
      }
      insertTokens(db, session, next);
      return {RenewalOutcome::Renewed, account};
    });
  }

  void endSession(std::string_view refreshDigest) override {
    write([&](Connection& db) {
      db.prepare(
            "DELETE FROM sessions WHERE id = (SELECT session_id FROM refresh_tokens WHERE digest = "
            "?)")
          .bindBlob(1, refreshDigest)
          .run();
      afterCommit_ = [this] { tokens_.clear(); };
    });
  }

  void purge(Millis now) override {
    write([&](Connection& db) {
      db.prepare("DELETE FROM access_tokens WHERE expires_at <= ?").bind(1, now).run();
      db.prepare(
            "DELETE FROM refresh_tokens WHERE expires_at <= ? OR "
            "(renewed_at IS NOT NULL AND renewed_at < ?)")
          .bind(1, now)
          .bind(2, now - kRenewedTokenMemory)
          .run();
      db.prepare("DELETE FROM sessions WHERE id NOT IN (SELECT session_id FROM refresh_tokens)")
          .run();
      db.prepare("DELETE FROM phone_codes WHERE issued_at < ?").bind(1, now - kEventMemory).run();
      db.prepare("DELETE FROM phone_code_sends WHERE sent_at < ?")
          .bind(1, now - kEventMemory)
          .run();
      db.prepare("DELETE FROM throttle_events WHERE at < ?").bind(1, now - kEventMemory).run();
      afterCommit_ = [this] { tokens_.clear(); };
    });
  }

  CodeIssue issuePhoneCode(std::string_view phone, const StoredCode& code, Millis now,
                           const CodeIssueRules& rules) override {
    return write([&](Connection& db) {
      {
        auto statement = db.prepare(
            "SELECT MAX(sent_at), COUNT(*) FROM phone_code_sends WHERE phone = ? AND sent_at > ?");
        statement.bind(1, phone).bind(2, now - kHour);
        statement.step();
        if (!statement.isNull(0) && now - statement.integer(0) < rules.resendInterval) {
          return CodeIssue::TooSoon;
        }
        if (statement.integer(1) >= rules.perHour) return CodeIssue::TooSoon;
      }
      db.prepare(
            "INSERT OR REPLACE INTO phone_codes (phone, salt, digest, issued_at, wrong_attempts) "
            "VALUES (?, ?, ?, ?, 0)")
          .bind(1, phone)
          .bindBlob(2, code.salt)
          .bindBlob(3, code.digest)
          .bind(4, now)
          .run();
      db.prepare("INSERT INTO phone_code_sends (phone, sent_at) VALUES (?, ?)")
          .bind(1, phone)
          .bind(2, now)
          .run();
      return CodeIssue::Issued;
    });
  }

  void withdrawPhoneCode(std::string_view phone) override {
    write([&](Connection& db) {
      db.prepare("DELETE FROM phone_codes WHERE phone = ?").bind(1, phone).run();
    });
  }

  CodeUse usePhoneCode(std::string_view phone,
                       const std::function<bool(const StoredCode&)>& matches, Millis now,
                       const CodeUseRules& rules) override {
    return write([&](Connection& db) {
      StoredCode stored;
      Millis issuedAt = 0;
      int wrong = 0;
      {
        auto statement = db.prepare(
            "SELECT salt, digest, issued_at, wrong_attempts FROM phone_codes WHERE phone = ?");
        statement.bind(1, phone);
        if (!statement.step()) return CodeUse::Expired;
        stored = {statement.blob(0), statement.blob(1)};
        issuedAt = statement.integer(2);
        wrong = static_cast<int>(statement.integer(3));
      }
      if (wrong >= rules.attempts) return CodeUse::TooManyAttempts;
      if (now - issuedAt >= rules.lifetime) {
        db.prepare("DELETE FROM phone_codes WHERE phone = ?").bind(1, phone).run();
        return CodeUse::Expired;
      }
      if (matches(stored)) {
        db.prepare("DELETE FROM phone_codes WHERE phone = ?").bind(1, phone).run();
        return CodeUse::Accepted;
      }
      db.prepare("UPDATE phone_codes SET wrong_attempts = wrong_attempts + 1 WHERE phone = ?")
          .bind(1, phone)
          .run();
      return wrong + 1 >= rules.attempts ? CodeUse::TooManyAttempts : CodeUse::Wrong;
    });
  }

  int countEvents(std::string_view key, Millis since) override {
    return read([&](Connection& db) {
      auto statement = db.prepare("SELECT COUNT(*) FROM throttle_events WHERE key = ? AND at > ?");
      statement.bindBlob(1, key).bind(2, since);
      statement.step();
      return static_cast<int>(statement.integer(0));
    });
  }

  void recordEvent(std::string_view key, Millis now) override {
    write([&](Connection& db) {
      db.prepare("INSERT INTO throttle_events (key, at) VALUES (?, ?)")
          .bindBlob(1, key)
          .bind(2, now)
          .run();
    });
  }

  void clearEvents(std::string_view key) override {
    write([&](Connection& db) {
      db.prepare("DELETE FROM throttle_events WHERE key = ?").bindBlob(1, key).run();
    });
  }

  std::optional<SyncCopy> loadCopy(AccountId account) override {
    if (auto known = copies_.find(account)) return *known;
    const auto writesBefore = copies_.writes();
    auto copy = read([&](Connection& db) { return readCopy(db, account); });
    copies_.offer(account, copy, writesBefore);
    return copy;
  }

  PushOutcome pushCopy(AccountId account, std::string_view data, double updatedAt, Millis now,
                       int historyLimit) override {
    return write([&](Connection& db) -> PushOutcome {
      // Under the writer the cache holds what the database holds.
      std::optional<SyncCopy> current;
      if (auto known = copies_.find(account)) {
        current = std::move(*known);
      } else {
        current = readCopy(db, account);
      }
      if (current && !(updatedAt > current->updatedAt)) return {false, std::move(current)};
      replaceCopy(db, account, data, updatedAt, now, historyLimit);
      SyncCopy stored{std::make_shared<const std::string>(data), updatedAt, now};
      afterCommit_ = [this, account, stored = std::move(stored)] { copies_.put(account, stored); };
      return {true, std::nullopt};
    });
  }

  std::vector<HistoryEntry> listHistory(AccountId account) override {
    return read([&](Connection& db) {
      auto statement = db.prepare(
          "SELECT id, updated_at, stored_at, replaced_at, length(CAST(data AS BLOB)) "
          "FROM sync_history WHERE account_id = ? ORDER BY id DESC");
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
      auto statement = db.prepare(
          "SELECT data, updated_at, stored_at FROM sync_history WHERE account_id = ? AND id = ?");
      statement.bind(1, account).bind(2, id);
      if (!statement.step()) return std::nullopt;
      return SyncCopy{std::make_shared<const std::string>(statement.text(0)), statement.real(1),
                      statement.integer(2)};
    });
  }

  std::optional<SyncCopy> restoreCopy(AccountId account, std::int64_t id, Millis now,
                                      int historyLimit) override {
    return write([&](Connection& db) -> std::optional<SyncCopy> {
      std::string data;
      {
        auto statement =
            db.prepare("SELECT data FROM sync_history WHERE account_id = ? AND id = ?");
        statement.bind(1, account).bind(2, id);
        if (!statement.step()) return std::nullopt;
        data = statement.text(0);
      }
      double stamp = static_cast<double>(now);
      if (const auto current = currentStamp(db, account)) stamp = std::max(stamp, *current + 1);
      replaceCopy(db, account, data, stamp, now, historyLimit);
      SyncCopy restored{std::make_shared<const std::string>(std::move(data)), stamp, now};
      afterCommit_ = [this, account, restored] { copies_.put(account, restored); };
      return restored;
    });
  }

 private:
  void migrate() {
    int version = 0;
    {
      auto statement = writer_.prepare("PRAGMA user_version");
      if (statement.step()) version = static_cast<int>(statement.integer(0));
    }
    const int known = static_cast<int>(std::size(kMigrations));
    if (version > known) {
      throw std::runtime_error("database: made by a newer vorenta-server (schema " +
                               std::to_string(version) + ")");
    }
    for (int step = version; step < known; ++step) {
      write([&](Connection& db) {
        db.exec(kMigrations[step]);
        db.exec(("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
      });
    }
  }

  template <typename Work>
  auto write(Work work) -> decltype(work(std::declval<Connection&>())) {
    std::lock_guard lock(writerMutex_);
    writer_.exec("BEGIN IMMEDIATE");
    afterCommit_ = nullptr;
    // The caches change only once the commit has succeeded, still under the writer.
    const auto commit = [this] {
      writer_.exec("COMMIT");
      if (afterCommit_) {
        auto update = std::move(afterCommit_);
        afterCommit_ = nullptr;
        update();
      }
    };
    try {
      if constexpr (std::is_void_v<decltype(work(writer_))>) {
        work(writer_);
        commit();
      } else {
        auto result = work(writer_);
        commit();
        return result;
      }
    } catch (...) {
      afterCommit_ = nullptr;
      try {
        writer_.exec("ROLLBACK");
      } catch (...) {  // already rolled back by SQLite after a hard failure
      }
      throw;
    }
  }

  template <typename Work>
  auto read(Work work) -> decltype(work(std::declval<Connection&>())) {
    Connection* reader = nullptr;
    {
      std::unique_lock lock(readerMutex_);
      readerFree_.wait(lock, [&] { return !idleReaders_.empty(); });
      reader = idleReaders_.back();
      idleReaders_.pop_back();
    }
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
    return work(*reader);
  }

  Connection writer_;
  std::mutex writerMutex_;
  std::function<void()> afterCommit_;  // set by a write's work; guarded by writerMutex_
  CopyCache copies_{std::size_t{256} << 20};
  TokenCache tokens_;
  std::unique_ptr<Checkpointer> checkpointer_;
  std::vector<std::unique_ptr<Connection>> readers_;
  std::vector<Connection*> idleReaders_;
  std::mutex readerMutex_;
  std::condition_variable readerFree_;
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int readers) {
  const std::filesystem::path file(path);
  if (file.has_parent_path() && !std::filesystem::exists(file.parent_path())) {
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
  }
  // Accounts and documents are private: create the file for its owner alone (SQLite gives its
  // journal files the same mode).
  if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  return std::make_unique<SqliteStorage>(path, readers);
}

}  // namespace vorenta::server
