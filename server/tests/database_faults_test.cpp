// The server when its database fails it. No acknowledged copy may be lost, and the faults must
// cost as little as they can: a call that outlives its deadline (a lock held elsewhere, a
// database that stopped answering) is cut and answered 503 database_unavailable; pooled
// connections a restart left dead are renewed instead of failing a request each; readiness
// says when the database is away while liveness stays; a full disk is answered 507
// storage_full; and a stop ends within its grace while database calls hang.
#include <signal.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <pqxx/pqxx>
#include <string>
#include <thread>
#include <vector>

#include "private_postgresql.hpp"
#include "sqlite_faults.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

using std::chrono::milliseconds;

// Long enough for anything here to finish when nothing hangs.
constexpr milliseconds kPatience{15'000};

std::string pushBody(double stamp) {
  return Json{{"data", {{"version", 1}, {"habits", Json::array()}, {"entries", Json::object()}}},
              {"updatedAt", stamp}}
      .dump();
}

HeaderList headersFor(const std::string& token) {
  return {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
}

// Waits until `condition` holds, looking every few milliseconds, for kPatience at most.
bool eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// Another client of the test's database, holding what a push must wait for until released:
// SQLite's write lock, or every account's row on PostgreSQL.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
  virtual void release() = 0;
};

class SqliteLock final : public HeldLock {
 public:
  explicit SqliteLock(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~SqliteLock() override { sqlite3_close(db_); }
  SqliteLock(const SqliteLock&) = delete;
  SqliteLock& operator=(const SqliteLock&) = delete;
  void release() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_ = nullptr;
};

class PostgresqlLock final : public HeldLock {
 public:
  explicit PostgresqlLock(const std::string& url) : connection_(url), transaction_(connection_) {
    transaction_.exec("SELECT 1 FROM accounts FOR UPDATE");
  }
  void release() override { transaction_.abort(); }

 private:
  pqxx::connection connection_;
  pqxx::work transaction_;
};

class DatabaseFaultTest : public BackendTest {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::Sqlite) sqlite_ = std::make_unique<SqliteFaults>();
    BackendTest::SetUp();
  }
  void TearDown() override {
    BackendTest::TearDown();
    sqlite_.reset();
  }
  void configure(Config& config) override {
    config.databaseTimeout = kSecond;
    // Names this server's connections among those of the other tests on the shared database.
    if (GetParam() == Backend::Postgresql) config.database += "&application_name=" + tag();
  }

  std::string tag() const {
    std::string name = "faults_" + std::filesystem::path(dir_.path()).filename().string();
    for (auto& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
  }

  std::unique_ptr<HeldLock> holdPushLock() {
    if (GetParam() == Backend::Sqlite) {
      return std::make_unique<SqliteLock>(database_->url().substr(std::string("sqlite:").size()));
    }
    return std::make_unique<PostgresqlLock>(database_->url());
  }

  // Until a push of this server waits for the lock the test holds.
  bool aPushWaits() {
    if (GetParam() == Backend::Sqlite) return sqlite_->waitForWriterRefused(kPatience);
    pqxx::connection watcher(database_->url());
    return eventually([&] {
      return !pqxx::nontransaction(watcher)
                  .exec_params(
                      "SELECT 1 FROM pg_stat_activity WHERE application_name = $1 AND "
                      "wait_event_type = 'Lock'",
                      tag())
                  .empty();
    });
  }

  // A full disk: SQLite's writes fail beneath it; PostgreSQL refuses as a full disk makes it do.
  void fillDisk() {
    if (GetParam() == Backend::Sqlite) {
      sqlite_->fill();
      return;
    }
    pqxx::connection connection(database_->url());
    pqxx::work change(connection);
    change.exec(
        "CREATE FUNCTION disk_full() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "RAISE EXCEPTION 'could not extend file: No space left on device' "
        "USING ERRCODE = 'disk_full'; END $$");
    for (const char* table : {"accounts", "sessions", "throttle_events", "sync_versions"}) {
      change.exec(std::string("CREATE TRIGGER disk_full BEFORE INSERT OR UPDATE ON ") + table +
                  " FOR EACH STATEMENT EXECUTE FUNCTION disk_full()");
    }
    change.commit();
  }
  void freeDisk() {
    if (GetParam() == Backend::Sqlite) {
      sqlite_->free();
      return;
    }
    pqxx::connection connection(database_->url());
    pqxx::nontransaction(connection).exec("DROP FUNCTION disk_full() CASCADE");
  }

  Answer push(const std::string& token, double stamp) {
    return send("PUT", "/api/sync", pushBody(stamp), token);
  }

  std::unique_ptr<SqliteFaults> sqlite_;
};

TEST_P(DatabaseFaultTest, ALockHeldPastTheDeadlineIsAnswered503AndServedOnceReleased) {
  const auto anna = registerUser();
  ASSERT_EQ(push(anna.access, 1).status, 200);
  auto lock = holdPushLock();

  const auto waited = push(anna.access, 2);
  EXPECT_EQ(waited.status, 503);
  EXPECT_EQ(waited.error(), "database_unavailable");
  // SQLite's readiness is the writer's: another process holding the file's lock takes it away.
  // PostgreSQL still answers while one row is locked.
  EXPECT_EQ(get("/readyz").status, GetParam() == Backend::Sqlite ? 503 : 200);

  lock->release();
  EXPECT_EQ(push(anna.access, 2).status, 200);
  EXPECT_EQ(get("/api/sync", anna.access).body["updatedAt"], 2);
  EXPECT_EQ(get("/readyz").status, 200);
}

TEST_P(DatabaseFaultTest, AFullDiskIsAnswered507AndLosesNothing) {
  const auto anna = registerUser();
  ASSERT_EQ(push(anna.access, 1).status, 200);
  fillDisk();

  const Json signIn = {{"email", "anna@example.org"}, {"password", "correct horse"}};
  const Json registration = {{"email", "bob@example.org"}, {"password", "correct horse"}};
  const Answer refused[] = {push(anna.access, 2), post("/api/auth/login", signIn),
                            post("/api/auth/register", registration)};
  for (const auto& answer : refused) {
    EXPECT_EQ(answer.status, 507) << answer.text;
    EXPECT_EQ(answer.error(), "storage_full");
  }
  // What was acknowledged is still there to read.
  EXPECT_EQ(get("/api/sync", anna.access).body["updatedAt"], 1);

  freeDisk();
  EXPECT_EQ(push(anna.access, 2).status, 200);
  EXPECT_EQ(post("/api/auth/login", signIn).status, 200);
  EXPECT_EQ(get("/api/sync", anna.access).body["updatedAt"], 2);
}

TEST_P(DatabaseFaultTest, AStopEndsWithinItsGraceWhileADatabaseCallHangs) {
  restart([](Config& config) {
    config.databaseTimeout = 60 * kSecond;
    config.http.shutdownGrace = kSecond;
  });
  const auto anna = registerUser();
  auto lock = holdPushLock();
  auto hanging = std::async(std::launch::async, [&] {
    return sendTo(port_, "PUT", "/api/sync", pushBody(1), headersFor(anna.access), kPatience);
  });
  ASSERT_TRUE(aPushWaits());

  const auto start = std::chrono::steady_clock::now();
  app_->stop();
  serving_.join();
  // The grace and a little, far from the minute the database call was allowed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  app_.reset();
  EXPECT_NE(hanging.get().status, 200);
  lock->release();
}

VORENTA_ON_EVERY_BACKEND(DatabaseFaultTest);

// Pauses processes (SIGSTOP) until it goes: a database that takes connections and never
// answers, as behind a network that lost its way.
class Paused {
 public:
  explicit Paused(std::vector<int> pids) : pids_(std::move(pids)) {
    for (const int pid : pids_) kill(pid, SIGSTOP);
  }
  ~Paused() { resume(); }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
  void resume() {
    for (const int pid : pids_) kill(pid, SIGCONT);
    pids_.clear();
  }

 private:
  std::vector<int> pids_;
};

class SilentDatabaseTest : public DatabaseFaultTest {};

// Nothing on the database's side ends the call (statement_timeout needs a running server): the
// server cuts it at its own deadline.
TEST_P(SilentDatabaseTest, ACallToAPausedDatabaseIsCutAtTheDeadline) {
  const auto anna = registerUser();
  ASSERT_EQ(push(anna.access, 1).status, 200);
  std::vector<int> backends;
  {
    pqxx::connection watcher(database_->url());
    for (const auto& row : pqxx::nontransaction(watcher).exec_params(
             "SELECT pid FROM pg_stat_activity WHERE application_name = $1", tag())) {
      backends.push_back(row[0].as<int>());
    }
  }
  ASSERT_FALSE(backends.empty());
  Paused paused(backends);

  const auto cut = push(anna.access, 2);
  EXPECT_EQ(cut.status, 503);
  EXPECT_EQ(cut.error(), "database_unavailable");

  paused.resume();
  EXPECT_EQ(push(anna.access, 2).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, SilentDatabaseTest, ::testing::Values(Backend::Postgresql),
                         backendName);

// A PostgreSQL of the test's own, which it stops, starts and restarts under a running server.
class PostgresqlOutageTest : public ServerTest {
 protected:
  Backend backend() const override { return Backend::Postgresql; }
  std::string postgresqlServer() const override { return cluster_ ? cluster_->url() : ""; }
  void SetUp() override {
    if (sharedPostgresql().empty())
      GTEST_SKIP() << "no PostgreSQL: run under scripts/with-postgresql";
    cluster_ = std::make_unique<PrivatePostgresql>();
    ASSERT_FALSE(cluster_->url().empty());
    ServerTest::SetUp();
  }
  void TearDown() override {
    ServerTest::TearDown();
    cluster_.reset();
  }
  void configure(Config& config) override {
    config.databaseTimeout = kSecond;
    config.databaseConnections = 8;
  }

  Answer push(const std::string& token, double stamp) {
    return send("PUT", "/api/sync", pushBody(stamp), token);
  }

  std::unique_ptr<PrivatePostgresql> cluster_;
};

TEST_F(PostgresqlOutageTest, NoRequestFailsAfterARestartWithNoTrafficMeanwhile) {
  const auto anna = registerUser();
  double stamp = 1;
  for (const char* mode : {"fast", "immediate"}) {
    // Several connections in the pool: pushes of one account wait for each other, each on one.
    std::vector<std::future<Answer>> racing;
    racing.reserve(8);
    for (int i = 0; i < 8; ++i) {
      racing.push_back(std::async(std::launch::async, [&, i] {
        return sendTo(port_, "PUT", "/api/sync", pushBody(stamp + i), headersFor(anna.access));
      }));
    }
    for (auto& racer : racing) {
      const int status = racer.get().status;
      EXPECT_TRUE(status == 200 || status == 409) << status;
    }
    stamp += 8;

    ASSERT_TRUE(cluster_->control(std::string("restart -m ") + mode));
    for (int i = 0; i < 10; ++i) {
      const auto answer = push(anna.access, stamp++);
      EXPECT_EQ(answer.status, 200) << mode << " restart, push " << i << ": " << answer.text;
    }
  }
}

TEST_F(PostgresqlOutageTest, ReadinessFollowsTheDatabaseWhileLivenessStays) {
  const auto anna = registerUser();
  EXPECT_EQ(get("/readyz").status, 200);

  ASSERT_TRUE(cluster_->control("stop -m fast"));
  const auto notReady = get("/readyz");
  EXPECT_EQ(notReady.status, 503);
  EXPECT_EQ(notReady.error(), "database_unavailable");
  EXPECT_EQ(get("/healthz").status, 200);
  const auto refused = push(anna.access, 1);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.error(), "database_unavailable");

  ASSERT_TRUE(cluster_->control("start"));
  EXPECT_EQ(get("/readyz").status, 200);
  EXPECT_EQ(push(anna.access, 1).status, 200);
}

}  // namespace
}  // namespace vorenta::server::testing
