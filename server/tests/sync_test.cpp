// The synchronised copy: the base a push names (or else its stamp) decides, stamps far ahead of
// the server's clock are refused, refusals carry the current copy, the text is kept as sent,
// displaced copies stay restorable, and concurrent pushes lose nothing.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

class SyncTest : public BackendTest {};

std::string documentText(const std::string& marker) {
  return R"({"version":1,"habits":[{"id":")" + marker + R"("}],"entries":{},"future":{"x":[1,2]}})";
}

std::string pushBody(const std::string& data, double stamp) {
  return R"({"data":)" + data + R"(,"updatedAt":)" + Json(stamp).dump() + "}";
}

std::string pushBody(const std::string& data, double stamp, double base) {
  return R"({"data":)" + data + R"(,"updatedAt":)" + Json(stamp).dump() + R"(,"baseUpdatedAt":)" +
         Json(base).dump() + "}";
}

double currentStamp(const Answer& pulled) {
  return pulled.body["updatedAt"].get<double>();
}

TEST_P(SyncTest, NoCopyAtFirst) {
  const auto anna = registerUser();
  const auto answer = get("/api/sync", anna.access);
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.text, R"({"data":null,"updatedAt":0})");
  EXPECT_EQ(get("/api/sync").status, 401);
}

TEST_P(SyncTest, TheGreaterStampWinsAndTheTextIsKept) {
  const auto anna = registerUser();
  const std::string sent = "{ \"version\" : 1, \"entries\":{}, \"habits\" : [], \"z\":\"Кит\" }";
  ASSERT_EQ(send("PUT", "/api/sync", pushBody(sent, 1000), anna.access).status, 200);
  EXPECT_EQ(get("/api/sync", anna.access).text, R"({"data":)" + sent + R"(,"updatedAt":1000})");

  // Equal and smaller stamps are refused with the stored copy.
  for (const double stamp : {1000.0, 999.0, 0.0}) {
    const auto refused = send("PUT", "/api/sync", pushBody(documentText("b"), stamp), anna.access);
    EXPECT_EQ(refused.status, 409) << stamp;
    EXPECT_EQ(refused.error(), "stale_copy");
    EXPECT_EQ(refused.body["updatedAt"], 1000);
    EXPECT_NE(refused.text.find(sent), std::string::npos);
  }
  const auto accepted = send("PUT", "/api/sync", pushBody(documentText("c"), 1000.5), anna.access);
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(get("/api/sync", anna.access).body["data"]["habits"][0]["id"], "c");

  // Each account has its own copy.
  const auto boris = registerUser("boris@example.org");
  EXPECT_TRUE(get("/api/sync", boris.access).body["data"].is_null());
}

TEST_P(SyncTest, APushNamingItsBaseWinsOnlyOverThatCopy) {
  const auto anna = registerUser();
  // No copy yet: any base is taken.
  ASSERT_EQ(send("PUT", "/api/sync", pushBody(documentText("a"), 1000, 500), anna.access).status,
            200);
  struct Case {
    double stamp;
    double base;
    int status;
    const char* why;
  } const kCases[] = {
      {5000, 999, 409, "a base the device never had, however great its stamp"},
      {1000, 1000, 409, "the right base, but a stamp that does not grow"},
      {1001, 1000, 200, "the right base and a greater stamp"},
      {1002, 1000, 409, "the same base again: that copy has been replaced"},
      {1001.5, 1001, 200, "a base one fraction below"},
  };
  for (const auto& c : kCases) {
    const auto answer =
        send("PUT", "/api/sync", pushBody(documentText(c.why), c.stamp, c.base), anna.access);
    EXPECT_EQ(answer.status, c.status) << c.why;
    if (answer.status == 409) {
      EXPECT_EQ(answer.error(), "stale_copy");
      EXPECT_EQ(answer.body["updatedAt"], currentStamp(get("/api/sync", anna.access))) << c.why;
    }
  }
  EXPECT_EQ(get("/api/sync", anna.access).body["data"]["habits"][0]["id"],
            "a base one fraction below");
  // A client that knows nothing of bases keeps the older rule: a greater stamp wins.
  EXPECT_EQ(send("PUT", "/api/sync", pushBody(documentText("old"), 1001.25), anna.access).status,
            409);
  EXPECT_EQ(send("PUT", "/api/sync", pushBody(documentText("old"), 2000), anna.access).status, 200);
}

TEST_P(SyncTest, PushesOnOneBaseRacingAcceptOnlyOne) {
  const auto anna = registerUser();
  ASSERT_EQ(send("PUT", "/api/sync", pushBody(documentText("start"), 1000), anna.access).status,
            200);
  constexpr int kDevices = 6;
  std::vector<int> statuses(kDevices);
  std::vector<std::thread> devices;
  devices.reserve(kDevices);
  for (int d = 0; d < kDevices; ++d) {
    devices.emplace_back([&, d] {
      statuses[d] =
          send("PUT", "/api/sync",
               pushBody(documentText("device" + std::to_string(d)), 2000 + d, 1000), anna.access)
              .status;
    });
  }
  for (auto& device : devices) device.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), kDevices - 1);
  // The copy that won is the current one; the one it replaced is in the history.
  const auto current = get("/api/sync", anna.access);
  const auto winner = std::find(statuses.begin(), statuses.end(), 200) - statuses.begin();
  EXPECT_EQ(current.body["data"]["habits"][0]["id"], "device" + std::to_string(winner));
  EXPECT_EQ(get("/api/sync/history", anna.access).body["copies"][0]["updatedAt"], 1000);
}

TEST_P(SyncTest, StampsFarAheadOfTheServersClockAreRefused) {
  const auto anna = registerUser();
  const double now = static_cast<double>(clock_.now());
  for (const double stamp : {now + kDay + 1, 9007199254740993.0, 1.7976931348623157e308}) {
    const auto answer = send("PUT", "/api/sync", pushBody(documentText("far"), stamp), anna.access);
    EXPECT_EQ(answer.status, 400) << stamp;
    EXPECT_EQ(answer.error(), "clock_ahead") << stamp;
  }
  EXPECT_TRUE(get("/api/sync", anna.access).body["data"].is_null());
  // A clock a day ahead is still heard; a restore then goes above its stamp.
  ASSERT_EQ(send("PUT", "/api/sync", pushBody(documentText("first"), now), anna.access).status,
            200);
  ASSERT_EQ(
      send("PUT", "/api/sync", pushBody(documentText("ahead"), now + kDay), anna.access).status,
      200);
  const auto first = get("/api/sync/history", anna.access).body["copies"][0]["id"];
  const auto restored = post("/api/sync/restore", {{"id", first}}, anna.access);
  ASSERT_EQ(restored.status, 200) << restored.text;
  EXPECT_GT(restored.body["updatedAt"].get<double>(), now + kDay);

  // With a shorter lead allowed, the stored stamp is beyond what a push may carry: a restore
  // takes the server's clock instead, and a device pushing on that copy is heard again.
  restart([](Config& config) { config.limits.maxClockAhead = kHour; });
  clock_.advance(kSecond);
  ASSERT_EQ(send("PUT", "/api/sync", pushBody(documentText("ahead"), now + kDay + 5), anna.access)
                .error(),
            "clock_ahead");
  const auto again = post("/api/sync/restore", {{"id", first}}, anna.access);
  ASSERT_EQ(again.status, 200) << again.text;
  const double serverStamp = again.body["updatedAt"];
  EXPECT_EQ(serverStamp, static_cast<double>(clock_.now()));
  EXPECT_EQ(send("PUT", "/api/sync", pushBody(documentText("next"), serverStamp + 1, serverStamp),
                 anna.access)
                .status,
            200);
}

TEST_P(SyncTest, RefusesBodiesThatAreNotAPush) {
  const auto anna = registerUser();
  struct Case {
    std::string body;
    std::string error;
  } const kCases[] = {
      {"{", "bad_json"},
      {"[1]", "bad_request"},
      {R"({"data":{"version":1,"habits":[],"entries":{}}})", "bad_stamp"},
      {R"({"data":{"version":1,"habits":[],"entries":{}},"updatedAt":"1"})", "bad_stamp"},
      {R"({"data":{"version":2,"habits":[],"entries":{}},"updatedAt":1})", "bad_document"},
      {R"({"data":{"version":1,"habits":{},"entries":{}},"updatedAt":1})", "bad_document"},
      {R"({"data":{"version":1,"habits":[],"entries":[]},"updatedAt":1})", "bad_document"},
      {R"({"data":null,"updatedAt":1})", "bad_document"},
      {R"({"data":"{\"version\":1}","updatedAt":1})", "bad_document"},
      {R"({"data":{"version":1,"habits":[],"entries":{},"x":)" + std::string(300, '[') +
           std::string(300, ']') + "},\"updatedAt\":1}",
       "bad_json"},
  };
  for (const auto& c : kCases) {
    const auto answer = send("PUT", "/api/sync", c.body, anna.access);
    EXPECT_EQ(answer.status, 400) << c.body.substr(0, 80);
    EXPECT_EQ(answer.error(), c.error) << c.body.substr(0, 80);
  }
  EXPECT_TRUE(get("/api/sync", anna.access).body["data"].is_null());
}

TEST_P(SyncTest, DisplacedCopiesAreKeptAndRestorable) {
  const auto anna = registerUser();
  for (int i = 1; i <= 25; ++i) {
    clock_.advance(kSecond);
    ASSERT_EQ(send("PUT", "/api/sync", pushBody(documentText("v" + std::to_string(i)), i * 10),
                   anna.access)
                  .status,
              200);
  }
  const auto history = get("/api/sync/history", anna.access);
  ASSERT_EQ(history.status, 200) << history.text;
  const auto& copies = history.body["copies"];
  ASSERT_EQ(copies.size(), 20u);
  // Newest first: the copy pushed just before the current one, back to the twentieth.
  EXPECT_EQ(copies[0]["updatedAt"], 240);
  EXPECT_EQ(copies[19]["updatedAt"], 50);
  EXPECT_EQ(copies[0]["bytes"], documentText("v24").size());

  const auto old =
      get("/api/sync/history/" + std::to_string(copies[19]["id"].get<int>()), anna.access);
  EXPECT_EQ(old.text, R"({"data":)" + documentText("v5") + R"(,"updatedAt":50})");

  clock_.advance(kSecond);
  const auto restored = post("/api/sync/restore", {{"id", copies[19]["id"]}}, anna.access);
  ASSERT_EQ(restored.status, 200) << restored.text;
  EXPECT_EQ(restored.body["data"]["habits"][0]["id"], "v5");
  // A fresh stamp: newer than the copy it replaces and than the server's clock.
  const double stamp = restored.body["updatedAt"];
  EXPECT_GE(stamp, static_cast<double>(clock_.now()));
  EXPECT_EQ(get("/api/sync", anna.access).body, restored.body);
  // The copy the restore displaced is in the history in turn.
  EXPECT_EQ(get("/api/sync/history", anna.access).body["copies"][0]["updatedAt"], 250);

  // A restore goes above even a stamp from a device whose clock runs ahead.
  const double ahead = static_cast<double>(clock_.now() + 20 * kHour);
  ASSERT_EQ(send("PUT", "/api/sync", pushBody(documentText("ahead"), ahead), anna.access).status,
            200);
  const auto again = post("/api/sync/restore", {{"id", copies[0]["id"]}}, anna.access);
  EXPECT_GT(again.body["updatedAt"].get<double>(), ahead);

  const auto boris = registerUser("boris@example.org");
  EXPECT_EQ(post("/api/sync/restore", {{"id", copies[0]["id"]}}, boris.access).error(),
            "copy_not_found");
  EXPECT_EQ(
      get("/api/sync/history/" + std::to_string(copies[0]["id"].get<int>()), boris.access).status,
      404);
  EXPECT_EQ(post("/api/sync/restore", {{"id", "1"}}, anna.access).error(), "bad_request");
  EXPECT_EQ(post("/api/sync/restore", Json::object(), anna.access).error(), "bad_request");
}

TEST_P(SyncTest, ConcurrentPushesKeepTheGreatestStampAndLoseNothing) {
  const auto anna = registerUser();
  constexpr int kThreads = 4;
  constexpr int kPushesEach = 5;  // 20 pushes: every accepted one fits in the history
  struct Result {
    double stamp;
    int status;
    Json answer;
  };
  std::mutex mutex;
  std::vector<Result> results;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPushesEach; ++i) {
        // Stamps interleave across threads and go down as often as up within one.
        const double stamp = 1000 + ((i * 7 + t * 3) % kPushesEach) * kThreads + t;
        const auto answer = send("PUT", "/api/sync",
                                 pushBody(documentText(Json(stamp).dump()), stamp), anna.access);
        std::lock_guard lock(mutex);
        results.push_back({stamp, answer.status, answer.body});
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<double> accepted;
  double greatest = 0;
  for (const auto& r : results) {
    greatest = std::max(greatest, r.stamp);
    ASSERT_TRUE(r.status == 200 || r.status == 409) << r.status;
    if (r.status == 200) {
      accepted.insert(r.stamp);
    } else {
      // The copy that refused it was current then: an accepted copy with a stamp at least as
      // great, whose content is its own.
      const double current = r.answer["updatedAt"];
      EXPECT_GE(current, r.stamp);
      EXPECT_EQ(r.answer["data"]["habits"][0]["id"], Json(current).dump());
    }
  }
  for (const auto& r : results) {
    if (r.status == 409) {
      EXPECT_TRUE(accepted.count(r.answer["updatedAt"].get<double>()));
    }
  }
  const auto final = get("/api/sync", anna.access).body;
  EXPECT_EQ(final["updatedAt"], greatest);
  std::set<double> kept{final["updatedAt"].get<double>()};
  const auto listed = get("/api/sync/history", anna.access);
  for (const auto& copy : listed.body["copies"]) {
    kept.insert(copy["updatedAt"].get<double>());
  }
  EXPECT_EQ(kept, accepted) << listed.text;
}

VORENTA_ON_EVERY_BACKEND(SyncTest);

}  // namespace
}  // namespace vorenta::server::testing
