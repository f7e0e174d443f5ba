// Backups of the SQLite database: one taken by the real program while 20 clients push holds
// every copy acknowledged before it began; a restore puts a copy back whole, and refuses files
// that are not this server's databases, newer schemas and a database still in use.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "server_process.hpp"
#include "storage/migrations.hpp"
#include "storage/sqlite/sqlite_backup.hpp"
#include "storage/sqlite/sqlite_storage.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

// Runs `sql` on the SQLite file `path` (created when missing); gives the first column of the
// first row, or "" when there is none.
std::string runSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  std::string result;
  const char* rest = sql.c_str();
  while (*rest && sqlite3_prepare_v2(db, rest, -1, &statement, &rest) == SQLITE_OK && statement) {
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

// A database as the server makes it, with one account per e-mail given.
void makeServerDatabase(const std::string& path, const std::vector<std::string>& emails) {
  openSqliteStorage(path, 1).reset();
  for (const auto& email : emails) {
    runSql(path, "INSERT INTO accounts (email, created_at) VALUES ('" + email + "', 0)");
  }
}

std::string emailsIn(const std::string& path) {
  return runSql(path,
                "SELECT group_concat(email, ',') FROM (SELECT email FROM accounts ORDER BY id)");
}

struct CommandResult {
  int status = -1;
  std::string output;
};

// The real program with `args`, its database named by VORENTA_DATABASE.
CommandResult runProgram(const std::vector<std::string>& args, const std::string& database) {
  int output[2];
  if (pipe(output) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(output[0]);
    close(output[1]);
    setenv("VORENTA_DATABASE", database.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(VORENTA_SERVER_BINARY)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(VORENTA_SERVER_BINARY, argv.data());
    _exit(127);
  }
  close(output[1]);
  CommandResult result;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(output[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string pushBody(int client, int stamp) {
  return R"({"updatedAt":)" + std::to_string(stamp) + R"(,"data":{"version":1,"habits":[{"id":"c)" +
         std::to_string(client) + "-" + std::to_string(stamp) + R"("}],"entries":{},"pad":")" +
         std::string(2000, 'p') + "\"}}";
}

TEST(BackupTest, CopyTakenWhileClientsPushHoldsEveryAcknowledgedCopy) {
  constexpr int kClients = 20;
  TempDir dir;
  const std::string database = dir.path() + "/vorenta.db";
  auto server = launchServer("sqlite:" + database);
  ASSERT_GT(server.port, 0);

  const HeaderList json{{"Content-Type", "application/json"}};
  std::vector<HeaderList> pushHeaders;
  for (int client = 0; client < kClients; ++client) {
    const auto registered = sendTo(
        server.port, "POST", "/api/auth/register",
        R"({"email":"c)" + std::to_string(client) + R"(@example.org","password":"correct horse"})",
        json);
    ASSERT_EQ(registered.status, 200);
    pushHeaders.push_back(
        {{"Content-Type", "application/json"},
         {"Authorization", "Bearer " + registered.body["access"].get<std::string>()}});
  }

  // Each client pushes ever newer copies and records the last one the server acknowledged.
  std::vector<std::atomic<int>> acknowledged(kClients);
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  clients.reserve(kClients);
  for (int client = 0; client < kClients; ++client) {
    clients.emplace_back([&, client] {
      for (int stamp = 1; !stop; ++stamp) {
        const auto answer = sendTo(server.port, "PUT", "/api/sync", pushBody(client, stamp),
                                   pushHeaders[client], std::chrono::seconds(10));
        if (answer.status == 200) acknowledged[client] = stamp;
      }
    });
  }
  const auto everyClientPushed = [&](int atLeast) {
    for (const auto& stamp : acknowledged) {
      if (stamp < atLeast) return false;
    }
    return true;
  };
  for (int wait = 0; wait < 300 && !everyClientPushed(3); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(everyClientPushed(3)) << "the clients could not push";

  const std::vector<int> beforeBackup(acknowledged.begin(), acknowledged.end());
  const std::string copy = dir.path() + "/copy.db";
  const auto backup = runProgram({"backup", copy}, "sqlite:" + database);
  const std::vector<int> afterBackup(acknowledged.begin(), acknowledged.end());
  // The server kept taking pushes from everyone while the copy was made and after it.
  const auto everyClientPushedSince = [&](const std::vector<int>& stamps) {
    for (int client = 0; client < kClients; ++client) {
      if (acknowledged[client] <= stamps[client]) return false;
    }
    return true;
  };
  for (int wait = 0; wait < 300 && !everyClientPushedSince(afterBackup); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(everyClientPushedSince(afterBackup));
  stop = true;
  for (auto& client : clients) client.join();
  EXPECT_EQ(stopServer(server), 0);

  ASSERT_EQ(backup.status, 0) << backup.output;
  EXPECT_NE(backup.output.find("backed up"), std::string::npos) << backup.output;
  EXPECT_EQ(runSql(copy, "PRAGMA integrity_check"), "ok");
  struct stat mode {};
  ASSERT_EQ(stat(copy.c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::ifstream(copy + ".partial").good());
  for (int client = 0; client < kClients; ++client) {
    const std::string account = "c" + std::to_string(client) + "@example.org";
    const std::string last = std::to_string(beforeBackup[client]);
    // The last copy acknowledged before the backup began is there with its bytes, and nothing
    // older is current.
    std::string stored =
        "SELECT d.data FROM sync_versions v JOIN sync_documents d ON d.version_id = v.id "
        "JOIN accounts a ON a.id = v.account_id WHERE a.email = '";
    stored += account;
    stored += "' AND v.updated_at = ";
    stored += last;
    EXPECT_NE(runSql(copy, stored).find("\"c" + std::to_string(client) + "-" + last + "\""),
              std::string::npos)
        << "client " << client << " copy " << last;
    std::string newest =
        "SELECT CAST(v.updated_at AS INTEGER) FROM sync_versions v JOIN accounts a "
        "ON a.id = v.account_id WHERE v.replaced_at IS NULL AND a.email = '";
    newest += account;
    newest += "'";
    const std::string current = runSql(copy, newest);
    EXPECT_GE(std::stoi(current.empty() ? "0" : current), beforeBackup[client]) << client;
  }
}

class RestoreTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  TempDir dir_;
};

TEST_F(RestoreTest, PutsTheCopyBackWhole) {
  const std::string database = path("vorenta.db");
  const std::string copy = path("copy.db");
  makeServerDatabase(database, {"anna@example.org"});
  // Both give the copy's schema version: the latest one.
  const int latest = static_cast<int>(sqliteMigrations().size());
  ASSERT_EQ(backupSqlite(database, copy), latest);
  runSql(database, "INSERT INTO accounts (email, created_at) VALUES ('boris@example.org', 0)");

  EXPECT_EQ(restoreSqlite(copy, database), latest);
  EXPECT_EQ(emailsIn(database), "anna@example.org");
  EXPECT_EQ(runSql(database, "PRAGMA integrity_check"), "ok");
  // The server opens it as its own.
  EXPECT_NO_THROW(openSqliteStorage(database, 1).reset());
}

TEST_F(RestoreTest, IntoAMissingDatabaseCreatesItForItsOwnerAlone) {
  const std::string copy = path("copy.db");
  makeServerDatabase(path("old.db"), {"anna@example.org"});
  backupSqlite(path("old.db"), copy);

  const std::string database = path("new.db");
  restoreSqlite(copy, database);
  EXPECT_EQ(emailsIn(database), "anna@example.org");
  struct stat mode {};
  ASSERT_EQ(stat(database.c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0600u);
}

TEST_F(RestoreTest, RefusesWhileTheServerHasTheDatabaseOpen) {
  const std::string database = path("vorenta.db");
  const std::string copy = path("copy.db");
  makeServerDatabase(database, {"anna@example.org"});
  backupSqlite(database, copy);
  runSql(database, "INSERT INTO accounts (email, created_at) VALUES ('boris@example.org', 0)");

  const auto running = openSqliteStorage(database, 2);
  try {
    restoreSqlite(copy, database);
    ADD_FAILURE() << "restored into a database in use";
  } catch (const std::runtime_error& refused) {
    EXPECT_NE(std::string(refused.what()).find("stop vorenta-server"), std::string::npos)
        << refused.what();
  }
  EXPECT_EQ(emailsIn(database), "anna@example.org,boris@example.org");
}

// Files a restore must refuse, each made in the test's folder, and a word its message holds.
struct RefusedFile {
  const char* name;
  void (*make)(const std::string& path);
  const char* message;
};

const RefusedFile kRefusedFiles[] = {
    {"TextFile",
     [](const std::string& path) { std::ofstream(path) << "accounts,habits\nanna,1\n"; },
     "not an SQLite database"},
    {"EmptyFile", [](const std::string& path) { std::ofstream{path}; },
     "not a vorenta-server database"},
    {"AnotherProgramsDatabase",
     [](const std::string& path) { runSql(path, "CREATE TABLE notes (id INTEGER, text TEXT)"); },
     "not a vorenta-server database"},
    {"ForeignMigrationRecords",
     [](const std::string& path) {
       runSql(path,
              "CREATE TABLE accounts (id INTEGER PRIMARY KEY);"
              "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT, "
              "applied_at INTEGER);"
              "INSERT INTO schema_migrations VALUES (1, 'create_invoices', 0)");
     },
     "not a vorenta-server database"},
    {"NewerSchema",
     [](const std::string& path) {
       makeServerDatabase(path, {"anna@example.org"});
       runSql(path, "INSERT INTO schema_migrations VALUES (99, 'from_the_future', 0)");
     },
     "newer vorenta-server (schema 99"},
    {"NewerUncountedSchema",
     [](const std::string& path) {
       runSql(path, "CREATE TABLE accounts (id INTEGER PRIMARY KEY); PRAGMA user_version = 42");
     },
     "newer vorenta-server (schema 42"},
    {"MissingFile", [](const std::string&) {}, "no such file"},
};

void PrintTo(const RefusedFile& file, std::ostream* out) {
  *out << file.name;
}

class RefusedRestoreTest : public RestoreTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedRestoreTest, LeavesTheDatabaseAsItWas) {
  const std::string database = path("vorenta.db");
  makeServerDatabase(database, {"anna@example.org"});
  const std::string file = path("offered.db");
  GetParam().make(file);

  try {
    restoreSqlite(file, database);
    ADD_FAILURE() << "restored " << GetParam().name;
  } catch (const UnusableDatabase& refused) {
    EXPECT_NE(std::string(refused.what()).find(GetParam().message), std::string::npos)
        << refused.what();
  }
  EXPECT_EQ(emailsIn(database), "anna@example.org");
  EXPECT_NO_THROW(openSqliteStorage(database, 1).reset());
}

TEST_P(RefusedRestoreTest, CreatesNoDatabaseWhereNoneWas) {
  const std::string file = path("offered.db");
  GetParam().make(file);
  EXPECT_THROW(restoreSqlite(file, path("vorenta.db")), UnusableDatabase);
  EXPECT_FALSE(std::ifstream(path("vorenta.db")).good());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedRestoreTest, ::testing::ValuesIn(kRefusedFiles),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(DatabaseCommandTest, RestoreAndBackupReportThroughTheProgram) {
  TempDir dir;
  const std::string database = dir.path() + "/vorenta.db";
  makeServerDatabase(database, {"anna@example.org"});
  const std::string copy = dir.path() + "/copy.db";
  EXPECT_EQ(runProgram({"backup", copy}, "sqlite:" + database).status, 0);

  std::ofstream(dir.path() + "/notes.txt") << "not a database";
  const auto refused = runProgram({"restore", dir.path() + "/notes.txt"}, "sqlite:" + database);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("not an SQLite database"), std::string::npos) << refused.output;

  const auto restored = runProgram({"restore", copy}, "sqlite:" + database);
  EXPECT_EQ(restored.status, 0) << restored.output;

  const auto postgresql = runProgram({"backup", copy}, "postgresql://vorenta@db.internal/vorenta");
  EXPECT_EQ(postgresql.status, 2);
  EXPECT_NE(postgresql.output.find("pg_dump"), std::string::npos) << postgresql.output;

  const auto noFile = runProgram({"backup"}, "sqlite:" + database);
  EXPECT_EQ(noFile.status, 2);
}

}  // namespace
}  // namespace vorenta::server::testing
