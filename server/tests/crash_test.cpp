// The real program killed with SIGKILL in the middle of a stream of pushes: every push it
// acknowledged is still there after a restart, and the database is intact.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

struct RunningServer {
  pid_t pid = -1;
  int port = 0;
};

// Starts vorenta-server on a free port and reads the port from its one line of output.
RunningServer launch(const std::string& database) {
  int output[2];
  if (pipe(output) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    if (std::FILE* silence = std::freopen("/dev/null", "w", stderr); !silence) _exit(126);
    setenv("VORENTA_DATABASE", database.c_str(), 1);
    setenv("VORENTA_LISTEN", "127.0.0.1:0", 1);
    setenv("VORENTA_PASSWORD_MEMORY_KIB", "8", 1);
    setenv("VORENTA_PASSWORD_PASSES", "1", 1);
    setenv("VORENTA_THREADS", "8", 1);
    execl(VORENTA_SERVER_BINARY, VORENTA_SERVER_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  std::string line;
  char c = 0;
  while (read(output[0], &c, 1) == 1 && c != '\n') line += c;
  close(output[0]);
  const auto colon = line.rfind(':');
  if (colon == std::string::npos) return {pid, 0};
  return {pid, std::stoi(line.substr(colon + 1))};
}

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

TEST(CrashTest, KillDuringPushesLosesNoAcknowledgedCopy) {
  TempDir dir;
  const std::string database = dir.path() + "/vorenta.db";
  auto server = launch(database);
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
  kill(server.pid, SIGKILL);
  waitpid(server.pid, nullptr, 0);
  stop = true;
  pusher.join();
  const int last = acknowledged;

  EXPECT_EQ(integrityCheck(database), "ok");

  server = launch(database);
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
  kill(server.pid, SIGTERM);
  int status = 0;
  waitpid(server.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(integrityCheck(database), "ok");
}

}  // namespace
}  // namespace vorenta::server::testing
