// One SQLite connection with its prepared statements, and the statement wrapper every SQLite
// query goes through.
#pragma once

#include <sqlite3.h>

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
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Runs one or more statements that take no parameters.
  void exec(const char* sql);

  /// `sql` must be a string literal: its address is the cache key.
  Statement prepare(const char* sql);

  std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace vorenta::server::sqlite
