// The real program killed with SIGKILL in the middle of a stream of pushes: every push it
// acknowledged is still there after a restart, and the database is intact, on each backend.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "server_process.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

std::string integrityCheck(const std::string& database) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
  std::string result = "no answer";
  if (sqlite3_step(statement) == SQLITE_ROW) {
    result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

std::string pushBody(int stamp) {
  // A few kilobytes, so a commit takes a while and the kill often lands inside one.
  return R"({"updatedAt":)" + std::to_string(stamp) + R"(,"data":{"version":1,"habits":[{"id":")" +
         std::to_string(stamp) + R"("}],"entries":{},"pad":")" + std::string(8000, 'p') + "\"}}";
}

class CrashTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (database_.url().empty()) GTEST_SKIP() << "no PostgreSQL: run under scripts/with-postgresql";
  }
  // SQLite's own check of its file; PostgreSQL keeps its files to itself.
  void expectIntactFile() {
    if (GetParam() == Backend::Sqlite) {
      EXPECT_EQ(integrityCheck(dir_.path() + "/vorenta.db"), "ok");
    }
  }
  TempDir dir_;
  TestDatabase database_{GetParam(), dir_};
};

TEST_P(CrashTest, KillDuringPushesLosesNoAcknowledgedCopy) {
  const std::string database = database_.url();
  auto server = launchServer(database);
  ASSERT_GT(server.port, 0);

  httplib::Client client("127.0.0.1", server.port);
  const auto registered =
      client.Post("/api/auth/register",
                  R"({"email":"anna@example.org","password":"correct horse"})", "application/json");
  ASSERT_TRUE(registered);
  ASSERT_EQ(registered->status, 200);
  const std::string token = Json::parse(registered->body)["access"];
  const httplib::Headers auth{{"Authorization", "Bearer " + token}};

  std::atomic<int> acknowledged{0};
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    httplib::Client pushing("127.0.0.1", server.port);
    pushing.set_read_timeout(2);
    for (int stamp = 1; !stop; ++stamp) {
      const auto answer = pushing.Put("/api/sync", auth, pushBody(stamp), "application/json");
      if (!answer) break;
      if (answer->status == 200) acknowledged = stamp;
    }
  });
  while (acknowledged < 40) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  killServer(server);
  stop = true;
  pusher.join();
  const int last = acknowledged;

  expectIntactFile();

  server = launchServer(database);
  ASSERT_GT(server.port, 0);
  httplib::Client after("127.0.0.1", server.port);
  const auto copy = after.Get("/api/sync", auth);
  ASSERT_TRUE(copy);
  const auto body = Json::parse(copy->body);
  // The current copy is the last acknowledged one, or one that was committed but whose answer
  // never arrived; in that case the acknowledged one is in the history.
  const int current = body["updatedAt"];
  EXPECT_GE(current, last);
  EXPECT_EQ(body["data"]["habits"][0]["id"], std::to_string(current));
  if (current != last) {
    const auto history = Json::parse(after.Get("/api/sync/history", auth)->body);
    bool found = false;
    for (const auto& entry : history["copies"]) found = found || entry["updatedAt"] == last;
    EXPECT_TRUE(found) << "acknowledged " << last << ", current " << current;
  }
  const int status = stopServer(server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expectIntactFile();
}

VORENTA_ON_EVERY_BACKEND(CrashTest);

}  // namespace
}  // namespace vorenta::server::testing
