// The server's own calls out (SMS gateway, providers, Bot API): one time limit that covers the
// name lookup too, a bound on the answer's size, and an early end on request.
#include <chrono>
#include <stop_token>
#include <thread>

#include "http/http_client.hpp"
#include "http/http_transport.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A server on loopback whose answers the test decides.
class Peer {
 public:
  explicit Peer(std::function<HttpAnswer(const HttpRequest&)> answer)
      : transport_(
            TransportSettings{{}, std::size_t{1} << 20, 1, 4, {}, {}},
            {[](const HttpRequest&) { return std::optional<HttpAnswer>(); }, std::move(answer),
             [](int status, const HttpRequest*) {
               return HttpAnswer{status, {}, {}};
             }}) {
    port_ = transport_.bind("127.0.0.1", 0);
    serving_ = std::thread([this] { transport_.serve(); });
  }
  ~Peer() {
    transport_.stop();
    serving_.join();
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  std::string url(const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + "/";
  }

 private:
  HttpTransport transport_;
  std::thread serving_;
  int port_ = 0;
};

HttpAnswer bodyOf(std::size_t bytes) {
  HttpAnswer answer;
  answer.body.before = std::string(bytes, 'x');
  return answer;
}

TEST(Outbound, TheTimeLimitCoversTheNameLookup) {
  const Peer peer([](const HttpRequest&) { return bodyOf(2); });
  // A resolver that hangs far longer than the call may take.
  std::stop_source released;
  ClientLimits limits{
      milliseconds(300), 1024, {}, [token = released.get_token()](const std::string&) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, token, seconds(20), [] { return false; });
        return std::optional<std::vector<std::string>>(std::vector<std::string>{"127.0.0.1"});
      }};
  const auto began = std::chrono::steady_clock::now();
  const auto result = sendHttpRequest("GET", peer.url("hanging.example"), {}, "", limits);
  const auto took = std::chrono::steady_clock::now() - began;
  released.request_stop();
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), "name lookup timed out");
  EXPECT_LT(took, seconds(5));

  // The same call with a lookup that answers goes through.
  limits.lookup = [](const std::string&) {
    return std::optional<std::vector<std::string>>(std::vector<std::string>{"127.0.0.1"});
  };
  const auto answered = sendHttpRequest("GET", peer.url("found.example"), {}, "", limits);
  ASSERT_TRUE(std::holds_alternative<ClientAnswer>(answered)) << std::get<std::string>(answered);
  EXPECT_EQ(std::get<ClientAnswer>(answered).body, "xx");
}

TEST(Outbound, AnAnswerBeyondTheLimitIsNotRead) {
  const Peer peer([](const HttpRequest& request) {
    return bodyOf(request.target == "/?big" ? 100'000 : 60'000);
  });
  const ClientLimits limits{seconds(10), 64 << 10, {}, {}};
  EXPECT_TRUE(std::holds_alternative<ClientAnswer>(
      sendHttpRequest("GET", peer.url() + "?small", {}, "", limits)));
  EXPECT_TRUE(std::holds_alternative<std::string>(
      sendHttpRequest("GET", peer.url() + "?big", {}, "", limits)));
}

TEST(Outbound, ASlowAnswerEndsAtTheLimitOrWhenStopped) {
  std::mutex mutex;
  std::condition_variable_any release;
  std::stop_source peerDone;
  const Peer peer([&](const HttpRequest&) {
    std::unique_lock lock(mutex);
    release.wait_for(lock, peerDone.get_token(), seconds(20), [] { return false; });
    return bodyOf(1);
  });
  const auto began = std::chrono::steady_clock::now();
  const auto timedOut =
      sendHttpRequest("GET", peer.url(), {}, "", {milliseconds(300), 1024, {}, {}});
  EXPECT_TRUE(std::holds_alternative<std::string>(timedOut));
  EXPECT_LT(std::chrono::steady_clock::now() - began, seconds(5));

  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(200));
    stop.request_stop();
  });
  const auto stoppedAt = std::chrono::steady_clock::now();
  const auto stopped =
      sendHttpRequest("GET", peer.url(), {}, "", {seconds(30), 1024, stop.get_token(), {}});
  stopper.join();
  EXPECT_EQ(std::get<std::string>(stopped), "stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, seconds(5));
  peerDone.request_stop();
}

TEST(Outbound, AnAddressWithAUserPartIsNotCalled) {
  EXPECT_EQ(std::get<std::string>(
                sendHttpRequest("GET", "http://user@127.0.0.1:1/", {}, "", ClientLimits{})),
            "not an http or https address");
}

}  // namespace
}  // namespace vorenta::server::testing
