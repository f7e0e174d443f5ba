// Two server processes on one PostgreSQL database: starting together on an empty one, both
// migrate it and serve; the stamp rule and the count of wrong phone codes hold across them,
// every acknowledged copy can be read from either, and one of them dying mid-push loses nothing
// it acknowledged and leaves nothing locked; both name a copy by the same entity tag.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <pqxx/pqxx>
#include <set>
#include <thread>

#include "server_process.hpp"
#include "storage/migrations.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

std::string document(double stamp) {
  return R"({"version":1,"habits":[{"id":")" + Json(stamp).dump() + R"("}],"entries":{},"pad":")" +
         std::string(4000, 'p') + "\"}";
}

std::string pushBody(double stamp) {
  return R"({"data":)" + document(stamp) + R"(,"updatedAt":)" + Json(stamp).dump() + "}";
}

struct Reply {
  int status = 0;  // 0: no answer
  Json body;
};

class Client {
 public:
  Client(int port, std::string token) : port_(port), token_(std::move(token)) {}
  Reply push(double stamp) {
    return answer(
        sendTo(port_, "PUT", "/api/sync", pushBody(stamp),
               {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}},
               std::chrono::seconds(10)));
  }
  Reply get(const std::string& path) {
    return answer(sendTo(port_, "GET", path, "", {{"Authorization", "Bearer " + token_}},
                         std::chrono::seconds(10)));
  }

 private:
  static Reply answer(const Answer& answer) { return {answer.status, answer.body}; }
  int port_;
  std::string token_;
};

class SharedDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (database_.url().empty()) GTEST_SKIP() << "no PostgreSQL: run under scripts/with-postgresql";
    for (auto& server : servers_) {
      // One secret for both, as servers sharing a database share it.
      server = launchServer(database_.url(), dir_.path() + "/server-secret");
      ASSERT_GT(server.port, 0);
    }
    const auto registered = sendTo(servers_[0].port, "POST", "/api/auth/register",
                                   R"({"email":"anna@example.org","password":"correct horse"})",
                                   {{"Content-Type", "application/json"}});
    ASSERT_EQ(registered.status, 200);
    token_ = registered.body["access"];
  }
  void TearDown() override {
    for (auto& server : servers_) stopServer(server);
  }

  // Every stamp in `stamps` is the current copy or in the history, with its own content.
  void expectReadable(const std::set<double>& stamps, Client& reader) {
    const auto current = reader.get("/api/sync");
    ASSERT_EQ(current.status, 200);
    std::map<double, std::int64_t> history;
    const auto listed = reader.get("/api/sync/history");
    for (const auto& copy : listed.body["copies"]) {
      history[copy["updatedAt"].get<double>()] = copy["id"].get<std::int64_t>();
    }
    for (const double stamp : stamps) {
      if (current.body["updatedAt"] == stamp) {
        EXPECT_EQ(current.body["data"]["habits"][0]["id"], Json(stamp).dump());
        continue;
      }
      const auto found = history.find(stamp);
      ASSERT_NE(found, history.end()) << "acknowledged " << stamp << " is gone";
      const auto copy = reader.get("/api/sync/history/" + std::to_string(found->second));
      EXPECT_EQ(copy.body["data"]["habits"][0]["id"], Json(stamp).dump());
    }
  }

  TempDir dir_;
  TestDatabase database_{Backend::Postgresql, dir_};
  ServerProcess servers_[2];
  std::string token_;
};

TEST_F(SharedDatabaseTest, ConcurrentPushesThroughTwoServersKeepTheStampRule) {
  constexpr int kThreadsPerServer = 2;
  constexpr int kPushesEach = 5;  // 20 pushes: every accepted one fits in the history
  struct Result {
    double stamp;
    Reply reply;
  };
  std::mutex mutex;
  std::vector<Result> results;
  std::vector<std::thread> threads;
  threads.reserve(2 * static_cast<std::size_t>(kThreadsPerServer));
  for (int t = 0; t < 2 * kThreadsPerServer; ++t) {
    threads.emplace_back([&, t] {
      Client client(servers_[t % 2].port, token_);
      for (int i = 0; i < kPushesEach; ++i) {
        // Stamps interleave across threads and go down as often as up within one.
        const double stamp = 1000 + ((i * 7 + t * 3) % kPushesEach) * 4 + t;
        auto reply = client.push(stamp);
        std::lock_guard lock(mutex);
        results.push_back({stamp, std::move(reply)});
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<double> accepted;
  for (const auto& r : results) {
    ASSERT_TRUE(r.reply.status == 200 || r.reply.status == 409) << r.reply.status;
    if (r.reply.status == 200) accepted.insert(r.stamp);
  }
  for (const auto& r : results) {
    if (r.reply.status != 409) continue;
    // Refused by the copy current then: an accepted one, at least as new, with its own content.
    const double current = r.reply.body["updatedAt"];
    EXPECT_GE(current, r.stamp);
    EXPECT_TRUE(accepted.count(current)) << current;
    EXPECT_EQ(r.reply.body["data"]["habits"][0]["id"], Json(current).dump());
  }

  Client reader(servers_[1].port, token_);
  const auto final = reader.get("/api/sync").body;
  EXPECT_EQ(final["updatedAt"].get<double>(), *accepted.rbegin());
  // Stored one after another, the accepted copies have rising stamps: the history, newest first,
  // falls all the way.
  std::vector<double> stored{final["updatedAt"].get<double>()};
  const auto listed = reader.get("/api/sync/history");
  for (const auto& copy : listed.body["copies"]) {
    stored.push_back(copy["updatedAt"].get<double>());
  }
  EXPECT_TRUE(std::is_sorted(stored.rbegin(), stored.rend(), std::less_equal<>())) << Json(stored);
  EXPECT_EQ(std::set<double>(stored.begin(), stored.end()), accepted);
  expectReadable(accepted, reader);
}

TEST_F(SharedDatabaseTest, BothServersNameOneCopyByOneTag) {
  const auto pull = [&](int server, const std::string& tags) {
    return sendTo(servers_[server].port, "GET", "/api/sync", "",
                  {{"Authorization", "Bearer " + token_}, {"If-None-Match", tags}},
                  std::chrono::seconds(10));
  };
  ASSERT_EQ(Client(servers_[0].port, token_).push(1000).status, 200);
  const auto tag = pull(0, "").header("ETag");
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(pull(1, tag).status, 304) << "the other server names the copy alike";
  // A push through one server is seen by the other at once, whatever it answered before.
  ASSERT_EQ(Client(servers_[1].port, token_).push(2000).status, 200);
  const auto after = pull(0, tag);
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body["updatedAt"], 2000);
  EXPECT_NE(after.header("ETag"), tag);
  EXPECT_EQ(pull(1, after.header("ETag")).status, 304);
}

TEST_F(SharedDatabaseTest, KillingOneServerMidPushLosesNothingAcknowledged) {
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::set<double> acknowledged;
  std::atomic<int> acknowledgedByFirst{0};
  const auto pushing = [&](int server) {
    Client client(servers_[server].port, token_);
    while (!stop) {
      const double stamp = ++next;
      const auto reply = client.push(stamp);
      if (reply.status == 0) return;  // its server is gone
      if (reply.status != 200) continue;
      std::lock_guard lock(mutex);
      acknowledged.insert(stamp);
      if (server == 0) ++acknowledgedByFirst;
    }
  };
  std::thread first(pushing, 0);
  std::thread second(pushing, 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (acknowledgedByFirst < 30 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool enough = acknowledgedByFirst >= 30;
  killServer(servers_[0]);
  first.join();
  stop = true;
  second.join();
  ASSERT_TRUE(enough) << "the first server took too few pushes";

  // The history keeps the newest 20 displaced copies: the 20 greatest acknowledged stamps must
  // all be there (one more copy may have been stored without its answer arriving).
  std::set<double> newest;
  for (auto it = acknowledged.rbegin(); it != acknowledged.rend() && newest.size() < 20; ++it) {
    newest.insert(*it);
  }
  Client survivor(servers_[1].port, token_);
  expectReadable(newest, survivor);

  // The killed server's transaction left no lock behind: the account still takes pushes.
  const auto later = survivor.push(next + 1.0);
  EXPECT_EQ(later.status, 200);
}

TEST_F(SharedDatabaseTest, RacingWrongCodesThroughTwoServersAreEachCounted) {
  const Json phone = {{"phone", "+79161234567"}};
  const auto sent = sendTo(servers_[0].port, "POST", "/api/auth/phone/start", phone.dump(),
                           {{"Content-Type", "application/json"}});
  ASSERT_EQ(sent.status, 200) << sent.text;
  const std::string code = sent.body["testCode"];
  Json guess = phone;
  guess["code"] = code == "000000" ? "111111" : "000000";
  // One client guesses in parallel through both servers: its code takes five wrong attempts,
  // the fifth voiding it, however the guesses interleave.
  std::atomic<int> wrong{0};
  std::vector<std::thread> guessers;
  guessers.reserve(20);
  for (int i = 0; i < 20; ++i) {
    guessers.emplace_back([&, i] {
      const auto answer = sendTo(servers_[i % 2].port, "POST", "/api/auth/phone/verify",
                                 guess.dump(), {{"Content-Type", "application/json"}});
      if (answer.status == 400) ++wrong;
    });
  }
  for (auto& guesser : guessers) guesser.join();
  EXPECT_EQ(wrong.load(), 4);
  guess["code"] = code;
  EXPECT_EQ(sendTo(servers_[1].port, "POST", "/api/auth/phone/verify", guess.dump(),
                   {{"Content-Type", "application/json"}})
                .body["error"],
            "too_many_attempts");
}

TEST(SharedDatabaseStartTest, ServersStartingTogetherOnAnEmptyDatabaseMigrateItOnce) {
  TempDir dir;
  TestDatabase database(Backend::Postgresql, dir);
  if (database.url().empty()) GTEST_SKIP() << "no PostgreSQL: run under scripts/with-postgresql";
  struct Servers {
    std::vector<ServerProcess> all;
    ~Servers() {
      for (auto& server : all) stopServer(server);
    }
  } servers{launchServers(database.url(), 2, dir.path() + "/server-secret")};
  for (const auto& server : servers.all) ASSERT_GT(server.port, 0) << "a server did not start";

  // Each ran every migration or found it run: the schema is whole, each step recorded once.
  pqxx::connection connection(database.url());
  pqxx::nontransaction query(connection);
  std::vector<int> recorded;
  for (const auto& row : query.exec("SELECT version FROM schema_migrations ORDER BY version")) {
    recorded.push_back(row[0].as<int>());
  }
  std::vector<int> expected;
  for (const auto& migration : postgresqlMigrations()) expected.push_back(migration.number);
  EXPECT_EQ(recorded, expected);

  // And both serve the same data.
  const auto registered = sendTo(servers.all[0].port, "POST", "/api/auth/register",
                                 R"({"email":"anna@example.org","password":"correct horse"})",
                                 {{"Content-Type", "application/json"}});
  ASSERT_EQ(registered.status, 200) << registered.text;
  Client first(servers.all[0].port, registered.body["access"]);
  Client second(servers.all[1].port, registered.body["access"]);
  EXPECT_EQ(second.push(1).status, 200);
  EXPECT_EQ(first.get("/api/sync").body["updatedAt"], 1);
}

}  // namespace
}  // namespace vorenta::server::testing
