// Choosing and opening the database: the URL setting, passwords kept out of messages, an
// SQLite file from before the schema table and copy versions carried over intact, and a
// database of a newer server refused on each backend, and SQLite's log kept from growing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <pqxx/pqxx>

#include "cli/config.hpp"
#include "storage/database_url.hpp"
#include "storage/migrations.hpp"
#include "storage/open_storage.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

TEST(DatabaseUrl, NamesABackendOrNothing) {
  struct Case {
    std::string text;
    std::optional<DatabaseKind> kind;
    std::string location;
  } const kCases[] = {
      {"sqlite:/var/lib/vorenta/v.db", DatabaseKind::Sqlite, "/var/lib/vorenta/v.db"},
      {"sqlite:///var/lib/vorenta/v.db", DatabaseKind::Sqlite, "/var/lib/vorenta/v.db"},
      {"sqlite:v.db", DatabaseKind::Sqlite, "v.db"},
      {"/var/lib/vorenta/v.db", DatabaseKind::Sqlite, "/var/lib/vorenta/v.db"},
      {"postgresql://vorenta@db/vorenta", DatabaseKind::Postgresql,
       "postgresql://vorenta@db/vorenta"},
      {"postgres:///vorenta?host=/run/postgresql", DatabaseKind::Postgresql,
       "postgres:///vorenta?host=/run/postgresql"},
      {"", std::nullopt, ""},
      {"sqlite:", std::nullopt, ""},
      {"mysql://root@db/vorenta", std::nullopt, ""},
  };
  for (const auto& c : kCases) {
    const auto url = parseDatabaseUrl(c.text);
    ASSERT_EQ(url.has_value(), c.kind.has_value()) << c.text;
    if (!url) continue;
    EXPECT_EQ(url->kind, *c.kind) << c.text;
    EXPECT_EQ(url->location, c.location) << c.text;
  }
}

TEST(DatabaseUrl, PasswordsNeverShow) {
  struct Case {
    std::string text;
    std::string shown;
  } const kCases[] = {
      {"postgresql://vorenta:s3cret@db:5432/vorenta", "postgresql://vorenta:***@db:5432/vorenta"},
      {"postgresql://vorenta:p@ss@db/vorenta", "postgresql://vorenta:***@db/vorenta"},
      {"postgresql://db/vorenta?sslmode=require&password=s3cret&x=1",
       "postgresql://db/vorenta?sslmode=require&password=***&x=1"},
      {"postgresql://vorenta@db/vorenta", "postgresql://vorenta@db/vorenta"},
      {"sqlite:/srv/v.db", "sqlite:/srv/v.db"},
  };
  for (const auto& c : kCases) EXPECT_EQ(redactedDatabaseUrl(c.text), c.shown);

  // Any password fits in the URL libpq reads, and shows as *** like any other.
  const auto withSecret = withPassword("postgresql://db/vorenta?sslmode=require", "a&b=c d%");
  EXPECT_EQ(withSecret, "postgresql://db/vorenta?sslmode=require&password=a%26b%3Dc%20d%25");
  EXPECT_EQ(redactedDatabaseUrl(withSecret),
            "postgresql://db/vorenta?sslmode=require&password=***");

  // A mistyped URL is refused without repeating it.
  const auto reading = readConfig({"--database=mysql://root:s3cret@db/vorenta"},
                                  [](const char*) { return std::optional<std::string>(); });
  ASSERT_TRUE(std::holds_alternative<std::string>(reading));
  EXPECT_EQ(std::get<std::string>(reading).find("s3cret"), std::string::npos);
}

TEST(DatabaseUrl, TheDeadlinesParametersGiveWayToTheUrlsOwn) {
  struct Case {
    std::string uri;
    std::string key;
    std::string expected;
  } const kCases[] = {
      {"postgresql://db/v", "connect_timeout", "postgresql://db/v?connect_timeout=5"},
      {"postgresql://db/v?sslmode=require", "connect_timeout",
       "postgresql://db/v?sslmode=require&connect_timeout=5"},
      {"postgresql://db/v?connect_timeout=30", "connect_timeout",
       "postgresql://db/v?connect_timeout=30"},
      {"postgresql://db/v?sslmode=require&connect_timeout=", "connect_timeout",
       "postgresql://db/v?sslmode=require&connect_timeout="},
      // A longer name that begins with the key is another parameter.
      {"postgresql://db/v?keepalives_idle=9", "keepalives",
       "postgresql://db/v?keepalives_idle=9&keepalives=5"},
  };
  for (const auto& c : kCases) EXPECT_EQ(withDefaultParameter(c.uri, c.key, "5"), c.expected);
}

void execute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(result, SQLITE_OK) << message;
}

TEST(SqliteMigrations, AnOlderDatabaseKeepsItsCopiesAndHistory) {
  TempDir dir;
  const std::string path = dir.path() + "/old.db";
  // The first schema as a server before schema_migrations left it, with a copy and its history.
  execute(path, std::string(sqliteMigrations()[0].sql) + R"sql(
    PRAGMA user_version = 1;
    INSERT INTO accounts (id, email, created_at) VALUES (7, 'anna@example.org', 1);
    INSERT INTO sync_history (id, account_id, data, updated_at, stored_at, replaced_at)
      VALUES (3, 7, '{"v":"Кит 1"}', 10, 100, 200), (5, 7, '{"v":2}', 20, 200, 300);
    INSERT INTO sync_copies (account_id, data, updated_at, stored_at)
      VALUES (7, '{"v":3}', 30.5, 300);
  )sql");

  Config config = testConfig("sqlite:" + path);
  {
    auto storage = openStorage(config);
    const auto current = storage->loadCopy(7);
    ASSERT_TRUE(current);
    EXPECT_EQ(*current->data, R"({"v":3})");
    EXPECT_EQ(current->updatedAt, 30.5);
    const auto history = storage->listHistory(7);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, 5);
    EXPECT_EQ(history[1].id, 3);
    EXPECT_EQ(history[1].replacedAt, 200);
    EXPECT_EQ(history[1].bytes, std::string(R"({"v":"Кит 1"})").size());
    EXPECT_EQ(*storage->loadHistoryCopy(7, 3)->data, R"({"v":"Кит 1"})");
    // A push after the upgrade displaces the carried-over copy into the history.
    ASSERT_TRUE(storage->pushCopy(7, R"({"v":4})", 40, std::nullopt, 400, 20).accepted);
    EXPECT_EQ(storage->listHistory(7)[0].updatedAt, 30.5);
  }
  // Opening again applies nothing twice.
  auto again = openStorage(config);
  EXPECT_EQ(*again->loadCopy(7)->data, R"({"v":4})");
  EXPECT_EQ(again->listHistory(7).size(), 3u);
}

// Pushes from many devices at once keep the writer busy without a pause: the log must still
// start over now and then, or its file grows by every document pushed.
TEST(SqliteLog, StartsOverWhileThePushesNeverPause) {
  TempDir dir;
  const std::string path = dir.path() + "/busy.db";
  constexpr int kWriters = 8;
  constexpr int kPushes = 40;
  const std::string document(200 << 10, 'x');
  auto storage = openStorage(testConfig("sqlite:" + path));
  std::string accounts = "INSERT INTO accounts (id, email, created_at) VALUES ";
  for (int i = 1; i <= kWriters; ++i) {
    accounts += "(" + std::to_string(i) + ", 'w" + std::to_string(i) + "@example.org', 1)";
    accounts += i < kWriters ? "," : ";";
  }
  execute(path, accounts);

  std::atomic<int> accepted = 0;
  {
    std::vector<std::jthread> writers;
    for (int i = 1; i <= kWriters; ++i) {
      writers.emplace_back([&, i] {
        for (int n = 1; n <= kPushes; ++n) {
          if (storage->pushCopy(i, document, n, std::nullopt, n, 20).accepted) ++accepted;
        }
      });
    }
  }
  EXPECT_EQ(accepted, kWriters * kPushes);
  const auto pushed = static_cast<std::uintmax_t>(kWriters * kPushes) * document.size();
  const auto log = std::filesystem::file_size(path + "-wal");
  EXPECT_LT(log, pushed / 2) << "the log never started over: " << log << " bytes";
  EXPECT_EQ(*storage->loadCopy(kWriters)->data, document);
  EXPECT_EQ(storage->listHistory(1).size(), 20u);
}

class MigrationTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (database_.url().empty()) GTEST_SKIP() << "no PostgreSQL: run under scripts/with-postgresql";
  }
  void executeOnDatabase(const std::string& sql) {
    if (GetParam() == Backend::Sqlite) {
      execute(parseDatabaseUrl(database_.url())->location, sql);
    } else {
      pqxx::connection connection(database_.url());
      pqxx::nontransaction(connection).exec(sql);
    }
  }
  TempDir dir_;
  TestDatabase database_{GetParam(), dir_};
};

TEST_P(MigrationTest, ADatabaseFromANewerServerIsRefused) {
  const Config config = testConfig(database_.url());
  openStorage(config);
  executeOnDatabase("INSERT INTO schema_migrations VALUES (999, '0999_future.sql', 0)");
  try {
    openStorage(config);
    ADD_FAILURE() << "opened a database of schema 999";
  } catch (const std::runtime_error& refused) {
    EXPECT_NE(std::string(refused.what()).find("newer"), std::string::npos) << refused.what();
  }
}

VORENTA_ON_EVERY_BACKEND(MigrationTest);

}  // namespace
}  // namespace vorenta::server::testing
