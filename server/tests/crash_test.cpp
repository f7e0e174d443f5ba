// The real program: killed with SIGKILL in the middle of a stream of pushes, every push it
// acknowledged is still there after a restart and the database is intact, on each backend;
// stopped with SIGTERM while slow clients hang on, it still exits promptly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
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
  const std::string secret = dir_.path() + "/server-secret";
  auto server = launchServer(database, secret);
  ASSERT_GT(server.port, 0);

  const HeaderList json{{"Content-Type", "application/json"}};
  const auto registered =
      sendTo(server.port, "POST", "/api/auth/register",
             R"({"email":"anna@example.org","password":"correct horse"})", json);
  ASSERT_EQ(registered.status, 200);
  const std::string token = registered.body["access"];
  const HeaderList auth{{"Authorization", "Bearer " + token}};
  HeaderList push = auth;
  push.emplace_back("Content-Type", "application/json");

  std::atomic<int> acknowledged{0};
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    for (int stamp = 1; !stop; ++stamp) {
      const auto answer =
          sendTo(server.port, "PUT", "/api/sync", pushBody(stamp), push, std::chrono::seconds(2));
      if (answer.status == 0) break;
      if (answer.status == 200) acknowledged = stamp;
    }
  });
  while (acknowledged < 40) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  killServer(server);
  stop = true;
  pusher.join();
  const int last = acknowledged;

  expectIntactFile();

  server = launchServer(database, secret);
  ASSERT_GT(server.port, 0);
  const auto copy = sendTo(server.port, "GET", "/api/sync", "", auth);
  ASSERT_EQ(copy.status, 200);
  const auto& body = copy.body;
  // The current copy is the last acknowledged one, or one that was committed but whose answer
  // never arrived; in that case the acknowledged one is in the history.
  const int current = body["updatedAt"];
  EXPECT_GE(current, last);
  EXPECT_EQ(body["data"]["habits"][0]["id"], std::to_string(current));
  if (current != last) {
    const auto history = sendTo(server.port, "GET", "/api/sync/history", "", auth).body;
    bool found = false;
    for (const auto& entry : history["copies"]) found = found || entry["updatedAt"] == last;
    EXPECT_TRUE(found) << "acknowledged " << last << ", current " << current;
  }
  const int status = stopServer(server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expectIntactFile();
}

VORENTA_ON_EVERY_BACKEND(CrashTest);

// Connects and sends `bytes`, leaving the connection open; gives the descriptor.
int openWith(int port, const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    (void)!write(fd, bytes.data(), bytes.size());
  }
  return fd;
}

TEST(ShutdownTest, SigtermWithSlowClientsConnectedExitsPromptly) {
  TempDir dir;
  const auto server = launchServer("sqlite:" + dir.path() + "/vorenta.db");
  ASSERT_GT(server.port, 0);
  std::vector<int> clients;
  for (int i = 0; i < 50; ++i) {
    // Half a head, a body that never comes, and a kept-alive connection gone quiet.
    clients.push_back(openWith(server.port, "GET /healthz HTTP/1.1\r\nHost: x\r\n"));
    clients.push_back(openWith(
        server.port, "PUT /api/sync HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{"));
    clients.push_back(openWith(server.port, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  EXPECT_EQ(sendTo(server.port, "GET", "/healthz").status, 200);

  const auto start = std::chrono::steady_clock::now();
  kill(server.pid, SIGTERM);
  int status = 0;
  waitpid(server.pid, &status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const int fd : clients) close(fd);
}

}  // namespace
}  // namespace vorenta::server::testing
