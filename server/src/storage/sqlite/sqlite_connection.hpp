// One SQLite connection with its prepared statements, and the statement wrapper every SQLite
// query goes through. Failures are raised as StorageFull (the disk is full), StorageUnavailable
// (a lock or a statement outlived the call's deadline, or the storage was interrupted) or
// std::runtime_error.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorenta::server::sqlite {

[[noreturn]] void fail(sqlite3* db, const char* what);

// A prepared statement borrowed from its connection's cache; reset when it goes out of scope.
// Text and blobs are bound without copying, so they must outlive the statement's use.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bindBlob(int index, std::string_view bytes);

  /// True while rows come.
  bool step();
  void run();

  bool isNull(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::string blob(int column) const;
  std::optional<std::string> optionalText(int column) const;

 private:
  void check(int result);

  sqlite3* db_;
  sqlite3_stmt* statement_;
};

class Connection {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  /// Once `interrupted` is set (when given), every lock wait and statement on this connection
  /// ends at once.
  explicit Connection(const std::string& path, const std::atomic<bool>* interrupted = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Runs one or more statements that take no parameters.
  void exec(const char* sql);

  /// `sql` must be a string literal: its address is the cache key.
  Statement prepare(const char* sql);

  std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  sqlite3* handle() const { return db_; }

  /// Bounds what runs from now on: a wait for another connection's lock gives up, and a
  /// statement stops, at `deadline`. Without one a lock is waited for kLockWait at most.
  void limitTo(Deadline deadline) { deadline_ = deadline; }
  void unlimited() { deadline_ = Deadline::max(); }

  static constexpr std::chrono::milliseconds kLockWait{5000};

 private:
  static int onBusy(void* self, int attempt);
  static int onProgress(void* self);
  bool interrupted() const { return interrupted_ && interrupted_->load(); }

  sqlite3* db_ = nullptr;
  const std::atomic<bool>* interrupted_;
  Deadline deadline_ = Deadline::max();
  Deadline busySince_{};  // when the current lock wait began, for a connection without deadline
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace vorenta::server::sqlite
