#include "storage/sqlite/sqlite_backup.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "storage/migrations.hpp"

namespace vorenta::server {

namespace {

namespace fs = std::filesystem;

// One connection, closed with its scope; every failure becomes an exception naming `what`.
class Handle {
 public:
  Handle(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
  }
  ~Handle() { sqlite3_close(db_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  sqlite3* get() const { return db_; }
  std::string error() const { return sqlite3_errmsg(db_); }

  /// The primary result code of running `sql`, which takes no parameters and gives no rows.
  int tryExec(const char* sql) const {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) & 0xff;
  }

  /// The first column of every row `sql` gives, as text; std::nullopt when it cannot run.
  std::optional<std::vector<std::string>> column(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
    std::vector<std::string> values;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) return std::nullopt;
    return values;
  }

 private:
  sqlite3* db_ = nullptr;
};

int toNumber(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return -1;
  }
}

// The schema number recorded by migrations; throws UnusableDatabase when the records are not
// this server's.
int recordedSchema(const Handle& db, const std::string& path) {
  const auto known = sqliteMigrations();
  const auto refuse = [&](const std::string& why) { return UnusableDatabase(path + ": " + why); };
  const auto newer = [&](int version) {
    return refuse("made by a newer vorenta-server (schema " + std::to_string(version) +
                  ", this one knows up to " + std::to_string(known.size()) + ")");
  };
  const auto tables = db.column(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
      "('schema_migrations', 'accounts') ORDER BY name");
  if (!tables) throw refuse("not an SQLite database (" + db.error() + ")");
  const bool hasAccounts = std::find(tables->begin(), tables->end(), "accounts") != tables->end();
  if (!hasAccounts) throw refuse("not a vorenta-server database");
  const bool hasRecords = tables->size() == 2;
  if (!hasRecords) {
    // Databases from before the records existed counted their migrations in user_version.
    const auto counted = db.column("PRAGMA user_version");
    const int version = counted && !counted->empty() ? toNumber(counted->front()) : 0;
    if (version <= 0) throw refuse("not a vorenta-server database");
    if (version > static_cast<int>(known.size())) throw newer(version);
    return version;
  }
  const auto numbers = db.column("SELECT version FROM schema_migrations ORDER BY version");
  const auto names = db.column("SELECT name FROM schema_migrations ORDER BY version");
  if (!numbers || !names || numbers->empty()) throw refuse("not a vorenta-server database");
  const int latest = toNumber(numbers->back());
  if (latest > static_cast<int>(known.size())) throw newer(latest);
  for (std::size_t i = 0; i < numbers->size(); ++i) {
    const int number = toNumber((*numbers)[i]);
    if (number != static_cast<int>(i) + 1 || (*names)[i] != known[i].name) {
      throw refuse("not a vorenta-server database (unknown schema record " + (*numbers)[i] + ")");
    }
  }
  return latest;
}

// Copies every page of `source` into `target` within one read transaction of the source, so
// concurrent writers are never seen halfway. A busy source is tried again for a while.
void copyPages(const Handle& source, const Handle& target) {
  using namespace std::chrono_literals;
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (true) {
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup) throw std::runtime_error("cannot start the copy: " + target.error());
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped == SQLITE_DONE && finished == SQLITE_OK) return;
    const int code = stepped & 0xff;
    if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) ||
        std::chrono::steady_clock::now() > giveUp) {
      throw std::runtime_error(std::string("copy failed: ") + sqlite3_errstr(stepped));
    }
    std::this_thread::sleep_for(50ms);
  }
}

void syncDirectoryOf(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return fs::equivalent(a, b, ignored);
}

// Writes every page of `backup` over `database` in one transaction of the latter.
void replacePages(const std::string& backup, const std::string& database) {
  const Handle target(database, SQLITE_OPEN_READWRITE);
  // An exclusive lock held until the end: it fails at once while the server (or anything else)
  // has the database open, and keeps everyone out while the pages change.
  if (target.tryExec("PRAGMA locking_mode = EXCLUSIVE") != SQLITE_OK) {
    throw std::runtime_error(database + ": " + target.error());
  }
  if (const int locked = target.tryExec("BEGIN EXCLUSIVE"); locked != SQLITE_OK) {
    if (locked == SQLITE_BUSY || locked == SQLITE_LOCKED) {
      throw std::runtime_error(database + " is in use: stop vorenta-server first");
    }
    throw std::runtime_error(database + ": " + target.error());
  }
  target.tryExec("COMMIT");
  const Handle source(backup, SQLITE_OPEN_READONLY);
  copyPages(source, target);
  target.tryExec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Run as root for a service's database, a new file belongs to whoever owns its folder, so the
// service can open it.
void handToFolderOwner(const std::string& path) {
  if (::geteuid() != 0) return;
  const fs::path file(path);
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  struct stat owner {};
  if (::stat(folder.c_str(), &owner) != 0 ||
      ::chown(path.c_str(), owner.st_uid, owner.st_gid) != 0) {
    throw std::runtime_error("cannot hand " + path + " to the owner of its folder");
  }
}

}  // namespace

int checkSqliteDatabase(const std::string& path) {
  if (!fs::is_regular_file(path)) throw UnusableDatabase(path + ": no such file");
  std::optional<Handle> db;
  try {
    db.emplace(path, SQLITE_OPEN_READONLY);
  } catch (const std::runtime_error& failure) {
    throw UnusableDatabase(failure.what());
  }
  const int version = recordedSchema(*db, path);
  const auto checked = db->column("PRAGMA quick_check");
  if (!checked || checked->empty() || checked->front() != "ok") {
    throw UnusableDatabase(path + ": the database is damaged");
  }
  return version;
}

int backupSqlite(const std::string& database, const std::string& target) {
  if (!fs::is_regular_file(database)) throw std::runtime_error(database + ": no such database");
  if (sameFile(database, target)) throw std::runtime_error(target + " is the database itself");
  const Handle source(database, SQLITE_OPEN_READONLY);
  sqlite3_busy_timeout(source.get(), 5000);
  {
    // Only this server's databases: a wrong path should not quietly copy something else.
    const auto tables = source.column("SELECT 1 FROM sqlite_master WHERE name = 'accounts'");
    if (!tables || tables->empty()) {
      throw UnusableDatabase(database + ": not a vorenta-server database");
    }
  }

  // The copy grows under a name of its own and replaces `target` only once complete, so an
  // interrupted backup never leaves a half-written file where the last good one was.
  const std::string partial = target + ".partial";
  ::unlink(partial.c_str());
  const int fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + partial);
  ::close(fd);
  try {
    {
      const Handle copy(partial, SQLITE_OPEN_READWRITE);
      copyPages(source, copy);
      // A self-contained file: no journal files beside it when it is opened later.
      if (copy.tryExec("PRAGMA journal_mode = DELETE") != SQLITE_OK) {
        throw std::runtime_error("cannot finish the copy: " + copy.error());
      }
    }
    const int version = checkSqliteDatabase(partial);
    if (::rename(partial.c_str(), target.c_str()) != 0) {
      throw std::runtime_error("cannot move the copy to " + target);
    }
    syncDirectoryOf(target);
    return version;
  } catch (...) {
    ::unlink(partial.c_str());
    throw;
  }
}

int restoreSqlite(const std::string& backup, const std::string& database) {
  if (sameFile(backup, database)) throw std::runtime_error(backup + " is the database itself");
  const int version = checkSqliteDatabase(backup);

  const bool existed = fs::exists(database);
  if (!existed) {
    const int fd = ::open(database.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + database);
    ::close(fd);
  }
  try {
    replacePages(backup, database);
    if (!existed) handToFolderOwner(database);
  } catch (...) {
    if (!existed) ::unlink(database.c_str());
    throw;
  }
  return version;
}

}  // namespace vorenta::server
