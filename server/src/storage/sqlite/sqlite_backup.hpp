// Copies of the SQLite database taken while the server runs, and putting one back while it is
// stopped. Both go through SQLite's online backup, page by page inside one transaction, so a
// copy is always a whole database as it stood at one commit.
#pragma once

#include <stdexcept>
#include <string>

namespace vorenta::server {

/// A file that is not a database of this server, or one from a newer server.
class UnusableDatabase : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The schema number of the database in `path`, read without changing anything. Throws
/// UnusableDatabase for a file that is not one of this server's databases, is damaged, or was
/// made by a newer server.
int checkSqliteDatabase(const std::string& path);

/// Writes a consistent copy of the live `database` to `target`, which it replaces at once when
/// the copy is complete (readable by its owner only). The server may keep writing meanwhile.
/// Gives the copy's schema number; throws std::runtime_error on failure.
int backupSqlite(const std::string& database, const std::string& target);

/// Replaces the content of `database` (created when missing) with the copy in `backup`, in one
/// transaction. Refuses a file checkSqliteDatabase refuses, and a database another process has
/// open (a running server). Gives the restored schema number.
int restoreSqlite(const std::string& backup, const std::string& database);

}  // namespace vorenta::server
