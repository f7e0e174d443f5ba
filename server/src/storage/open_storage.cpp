/*
 * Picks the backend by the kind of the parsed URL. SQLite gets its location and a reader count
 * taken from the machine's cores; PostgreSQL gets its URI, with the password merged in first when
 * a password file is configured. Both get the configured timeout.
 */
#include "storage/open_storage.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "storage/database_url.hpp"
#include "storage/postgres/postgres_storage.hpp"
#include "storage/sqlite/sqlite_storage.hpp"

namespace vorenta::server {

namespace {

int sqliteReaderCount() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may give 0, which the lower bound turns into 2; 6 cores give 12, and 12
  // cores stop at 16.
  return std::clamp(cores * 2, 2, 16);
}

// The password file's first line: the whole secret, without its line ending.
std::string readPassword(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("database: cannot read the password file " + path);
  std::string password;
  std::getline(file, password);
  // getline drops the \n but leaves the \r of a CRLF line ending.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

}  // namespace

std::unique_ptr<Storage> openStorage(const Config& config) {
  const auto url = parseDatabaseUrl(config.database);
  if (!url) throw std::runtime_error("database: not a database URL: " + describeDatabase(config));
  if (url->kind == DatabaseKind::Sqlite) {
    return openSqliteStorage(url->location, sqliteReaderCount(), config.databaseTimeout);
  }
  const std::string uri =
      config.databasePasswordFile.empty()
          ? url->location
          : withPassword(url->location, readPassword(config.databasePasswordFile));
  return openPostgresqlStorage(uri, config.databaseConnections, config.databaseTimeout);
}

std::string describeDatabase(const Config& config) {
  return redactedDatabaseUrl(config.database);
}

}  // namespace vorenta::server
