// Connections that try to wear the server down or confuse it: slow and idle ones held open by
// the hundred, bodies left unread after a refusal, pipelined requests, oversized heads, and
// more connections than the cap; and what a stop does to connections in each state.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "http/http_transport.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A client socket speaking raw bytes, for what no well-behaved client sends.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval timeout{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  }
  ~RawConnection() {
    if (fd_ >= 0) close(fd_);
  }
  RawConnection(RawConnection&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_) {}
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection& operator=(RawConnection&&) = delete;

  bool connected() const { return connected_; }

  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  /// What arrives within `wait`; `closed` when the server ended the connection.
  struct Reading {
    std::string text;
    bool closed = false;
  };
  Reading readFor(std::chrono::milliseconds wait) {
    Reading reading;
    const auto until = SteadyClock::now() + wait;
    char buffer[16384];
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
      if (left.count() <= 0) break;
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        reading.closed = true;
        break;
      }
      reading.text.append(buffer, static_cast<std::size_t>(n));
    }
    return reading;
  }

  /// Reads until `answers` whole answers have arrived (or 2 s pass).
  std::string readAnswers(int answers) {
    std::string text;
    const auto until = SteadyClock::now() + 2s;
    char buffer[16384];
    while (completeAnswers(text) < answers && SteadyClock::now() < until) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

  // Answers in `text` whose head and Content-Length body are all there.
  static int completeAnswers(std::string_view text) {
    int count = 0;
    for (std::size_t at = 0;;) {
      const auto headEnd = text.find("\r\n\r\n", at);
      if (headEnd == std::string_view::npos) return count;
      std::size_t length = 0;
      const auto field = text.substr(at, headEnd - at).find("Content-Length: ");
      if (field != std::string_view::npos) {
        length = std::stoul(std::string(text.substr(at + field + 16, 12)));
      }
      if (text.size() < headEnd + 4 + length) return count;
      ++count;
      at = headEnd + 4 + length;
    }
  }

  static int countOf(std::string_view text, std::string_view part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The test holds both ends of every connection in one process.
void allowOpenFiles(rlim_t wanted) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < wanted && files.rlim_max >= wanted) {
    files.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

std::size_t residentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

class HostileTest : public ServerTest {
 protected:
  void configure(Config& config) override { config.allowedOrigins = {"https://app.example.org"}; }
};

TEST_F(HostileTest, SlowAndIdleConnectionsDoNotStarveOtherClients) {
  constexpr int kEach = 300;
  allowOpenFiles(4 * kEach + 256);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4 * kEach + 256) GTEST_SKIP() << "too few descriptors allowed";

  const auto anna = registerUser();
  // Kept alive after one answer each, and then silent.
  std::vector<RawConnection> idle;
  for (int i = 0; i < kEach; ++i) {
    idle.emplace_back(port_);
    ASSERT_TRUE(idle.back().write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  for (auto& connection : idle) {
    ASSERT_NE(connection.readAnswers(1).find("200 OK"), std::string::npos);
  }
  // A head that never ends, one byte now and then.
  std::vector<RawConnection> slow;
  for (int i = 0; i < kEach; ++i) {
    slow.emplace_back(port_);
    ASSERT_TRUE(slow.back().write("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  }
  // One byte every 2 s on each, as slowloris sends them.
  std::atomic<bool> done{false};
  std::atomic<int> bytesSent{0};
  std::thread trickle([&] {
    while (!done) {
      for (auto& connection : slow) connection.write("a");
      ++bytesSent;
      for (const auto next = SteadyClock::now() + 2s; !done && SteadyClock::now() < next;) {
        std::this_thread::sleep_for(10ms);
      }
    }
  });

  // Each request on a new connection, as a device waking up would make it, every 100 ms until
  // the attackers have gone through two of their 2 s gaps.
  std::vector<double> waits;
  for (int i = 0; (i < 30 || bytesSent < 3) && i < 100; ++i) {
    const auto start = SteadyClock::now();
    const auto answer = i % 2 ? get("/api/sync", anna.access) : get("/healthz");
    waits.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    EXPECT_EQ(answer.status, 200);
    std::this_thread::sleep_until(start + 100ms);
  }
  done = true;
  trickle.join();
  EXPECT_GE(bytesSent, 3);

  // Every attacker is still connected: none was dropped to make room.
  for (auto& connection : slow) EXPECT_FALSE(connection.readFor(0ms).closed);
  std::sort(waits.begin(), waits.end());
  // A thread-per-connection server made every one of these wait seconds for the attackers to
  // leave. A busy shared machine may stall a request now and then, hence the one allowance.
  EXPECT_LT(waits[waits.size() - 2], 100.0) << "slowest " << waits.back() << " ms";
  EXPECT_LT(waits.back(), 1000.0);
}

TEST_F(HostileTest, ARefusedRequestsBodyIsNeverRunAsARequest) {
  // Each refusal comes before the body is read; the body is itself a request.
  const std::string smuggled = "GET /api/auth/oauth HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string length = "Content-Length: " + std::to_string(smuggled.size()) + "\r\n";
  struct Case {
    std::string head;
    const char* status;
  } const kCases[] = {
      {"POST /api/auth/logout HTTP/1.1\r\nHost: x\r\nOrigin: https://evil.example.org\r\n" + length,
       "403"},
      {"POST /api/auth/logout HTTP/1.1\r\nHost: x\r\nContent-Length: 6000000\r\n", "413"},
      {"POST /api/auth/logout HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n", "411"},
      {"POST /api/auth/logout HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\n" + length, "415"},
      {"POST /api/auth/logout HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n", "400"},
      {"OPTIONS /api/sync HTTP/1.1\r\nHost: x\r\nOrigin: vorenta://app\r\n" + length, "204"},
  };
  for (const auto& c : kCases) {
    RawConnection connection(port_);
    ASSERT_TRUE(connection.write(c.head + "\r\n" + smuggled));
    const auto reading = connection.readFor(3s);
    EXPECT_TRUE(reading.text.starts_with(std::string("HTTP/1.1 ") + c.status)) << reading.text;
    EXPECT_EQ(RawConnection::countOf(reading.text, "HTTP/1.1 "), 1) << reading.text;
    EXPECT_EQ(reading.text.find("providers"), std::string::npos) << reading.text;
    EXPECT_TRUE(reading.closed) << c.status;
  }
}

TEST_F(HostileTest, PipelinedRequestsAreAnsweredInOrder) {
  RawConnection connection(port_);
  ASSERT_TRUE(
      connection.write("GET /api/auth/oauth HTTP/1.1\r\nHost: x\r\n\r\n"
                       "POST /api/auth/logout HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}"
                       "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string text = connection.readAnswers(3);
  const auto first = text.find("HTTP/1.1 200");
  const auto second = text.find("HTTP/1.1 200", first + 1);
  const auto third = text.find("HTTP/1.1 404", second + 1);
  ASSERT_NE(third, std::string::npos) << text;
  EXPECT_LT(first, text.find("providers"));
  EXPECT_GT(second, text.find("providers"));
  EXPECT_NE(text.find(R"({"ok":true})", second), std::string::npos);
  EXPECT_NE(text.find("not_found", third), std::string::npos);
  // The connection stays usable.
  ASSERT_TRUE(connection.write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_NE(connection.readAnswers(1).find("200 OK"), std::string::npos);
}

TEST_F(HostileTest, AnAnswerToHeadCarriesNoBody) {
  // Were the body sent, the next answer would start inside it.
  RawConnection connection(port_);
  ASSERT_TRUE(connection.write(
      "HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string text;
  for (const auto until = SteadyClock::now() + 2s;
       !text.ends_with(R"({"ok":true})") && SteadyClock::now() < until;) {
    text += connection.readFor(100ms).text;
  }
  const auto firstEnd = text.find("\r\n\r\n");
  ASSERT_NE(firstEnd, std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("HTTP/1.1 200")) << text;
  EXPECT_NE(text.substr(0, firstEnd).find("Content-Length: 11"), std::string::npos) << text;
  EXPECT_EQ(text.find("HTTP/1.1 200", 1), firstEnd + 4) << text;
  EXPECT_EQ(RawConnection::countOf(text, R"({"ok":true})"), 1) << text;
}

TEST_F(HostileTest, AClientThatExpectsContinueIsToldToSendItsBody) {
  RawConnection connection(port_);
  ASSERT_TRUE(
      connection.write("POST /api/auth/logout HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
                       "Expect: 100-continue\r\n\r\n"));
  // The interim answer comes before any body byte is sent.
  EXPECT_EQ(connection.readFor(1s).text, "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(connection.write("{}"));
  EXPECT_NE(connection.readAnswers(1).find(R"({"ok":true})"), std::string::npos);

  // A refusal needs no body: the client is answered at once and never told to continue.
  RawConnection refused(port_);
  ASSERT_TRUE(
      refused.write("POST /api/auth/logout HTTP/1.1\r\nHost: x\r\nContent-Length: 6000000\r\n"
                    "Expect: 100-continue\r\n\r\n"));
  const auto reading = refused.readFor(2s);
  EXPECT_TRUE(reading.text.starts_with("HTTP/1.1 413")) << reading.text;
  EXPECT_EQ(reading.text.find("100 Continue"), std::string::npos);
}

TEST_F(HostileTest, OversizedHeadsAreRefusedAndCostNoMemory) {
  std::string many = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 1000; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
  const std::string huge =
      "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(std::size_t{1} << 20, 'b') +
      "\r\n";
  for (const std::string* head : {&std::as_const(many), &huge}) {
    RawConnection connection(port_);
    connection.write(*head + "\r\n");
    const auto reading = connection.readFor(3s);
    EXPECT_TRUE(reading.text.starts_with("HTTP/1.1 431")) << reading.text.substr(0, 80);
    EXPECT_NE(reading.text.find("headers_too_large"), std::string::npos);
    EXPECT_TRUE(reading.closed);
  }

  // Many at once: the server keeps no more than its header limit of each.
  const std::size_t before = residentBytes();
  std::vector<std::thread> senders;
  senders.reserve(32);
  for (int i = 0; i < 32; ++i) {
    senders.emplace_back([&] {
      RawConnection connection(port_);
      connection.write(huge);
      connection.readFor(3s);
    });
  }
  for (auto& sender : senders) sender.join();
  EXPECT_LT(residentBytes(), before + (std::size_t{8} << 20));
  EXPECT_EQ(get("/healthz").status, 200);
}

class ConnectionCapTest : public ServerTest {
 protected:
  void configure(Config& config) override { config.http.maxConnections = 4; }
};

TEST_F(ConnectionCapTest, ConnectionsOverTheCapWaitForRoom) {
  std::vector<RawConnection> held;
  for (int i = 0; i < 4; ++i) {
    held.emplace_back(port_);
    held.back().write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_NE(held.back().readAnswers(1).find("200 OK"), std::string::npos);
  }
  // The kernel takes the fifth connection into the accept queue; the server leaves it there.
  RawConnection waiting(port_);
  ASSERT_TRUE(waiting.connected());
  waiting.write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(waiting.readFor(300ms).text, "");
  held.pop_back();
  EXPECT_NE(waiting.readAnswers(1).find("200 OK"), std::string::npos);
}

class TimeoutTest : public ServerTest {
 protected:
  void configure(Config& config) override {
    config.http.requestTimeout = 600;
    config.http.idleTimeout = 300;
  }
};

TEST_F(TimeoutTest, SlowRequestsAndIdleConnectionsAreClosed) {
  // A head or body trickled in: the whole request has one deadline, however steady the bytes.
  for (const std::string start :
       {"GET /healthz HTTP/1.1\r\n", "PUT /api/sync HTTP/1.1\r\nContent-Length: 100\r\n\r\n{"}) {
    RawConnection slow(port_);
    slow.write(start);
    const auto began = SteadyClock::now();
    bool closed = false;
    while (!closed && SteadyClock::now() - began < 3s) {
      slow.write("a");
      closed = slow.readFor(100ms).closed;
    }
    EXPECT_TRUE(closed) << start;
    EXPECT_LT(SteadyClock::now() - began, 1500ms) << start;
  }
  RawConnection idle(port_);
  idle.write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto reading = idle.readFor(1500ms);
  EXPECT_NE(reading.text.find("200 OK"), std::string::npos);
  EXPECT_TRUE(reading.closed);
}

// The transport alone, with a handler that answers /slow only when the test lets it: what
// stopping does to connections in each state.
class GracefulStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TransportSettings settings;
    settings.limits.shutdownGrace = 30 * kSecond;  // far longer than anything here may take
    settings.threads = 2;
    settings.workers = 2;
    HttpHandlers handlers{[](const HttpRequest&) { return std::optional<HttpAnswer>(); },
                          [this](const HttpRequest& request) {
                            if (request.path() == "/slow") {
                              working_.set_value();
                              released_.wait();
                            }
                            HttpAnswer answer;
                            answer.body.before = "done " + std::string(request.path());
                            return answer;
                          },
                          [](int status, const HttpRequest*) {
                            HttpAnswer answer;
                            answer.status = status;
                            return answer;
                          }};
    transport_ = std::make_unique<HttpTransport>(settings, std::move(handlers));
    port_ = transport_->bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    serving_ = std::thread([this] { transport_->serve(); });
  }
  void TearDown() override {
    releaseHandler();
    if (transport_) transport_->stop();
    if (serving_.joinable()) serving_.join();
  }
  void releaseHandler() {
    if (!releasedYet_) release_.set_value();
    releasedYet_ = true;
  }

  std::promise<void> working_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  bool releasedYet_ = false;
  std::unique_ptr<HttpTransport> transport_;
  std::thread serving_;
  int port_ = 0;
};

TEST_F(GracefulStopTest, EndsArrivingRequestsAtOnceAndFinishesAnswersInFlight) {
  // Half a head, a body that has not all come, a kept-alive connection gone quiet, and a
  // request whose answer is being made.
  RawConnection halfHead(port_);
  RawConnection halfBody(port_);
  RawConnection idle(port_);
  RawConnection inFlight(port_);
  ASSERT_TRUE(halfHead.write("GET /healthz HTTP/1.1\r\nHost: x\r\n"));
  ASSERT_TRUE(halfBody.write("PUT /sync HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{"));
  // Two round trips after those bytes were sent: the server has read them by then.
  ASSERT_TRUE(idle.write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_NE(idle.readAnswers(1).find("done /healthz"), std::string::npos);
  ASSERT_TRUE(inFlight.write("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(working_.get_future().wait_for(5s), std::future_status::ready);

  const auto stopped = SteadyClock::now();
  transport_->stop();
  for (auto* connection : {&halfHead, &halfBody, &idle}) {
    const auto reading = connection->readFor(5s);
    EXPECT_TRUE(reading.closed);
    EXPECT_EQ(reading.text, "");
  }
  EXPECT_LT(SteadyClock::now() - stopped, 5s) << "the grace time was waited out";

  // The answer being made still goes out, and then the server ends.
  releaseHandler();
  const auto answer = inFlight.readFor(5s);
  EXPECT_TRUE(answer.text.starts_with("HTTP/1.1 200")) << answer.text;
  EXPECT_NE(answer.text.find("Connection: close"), std::string::npos) << answer.text;
  EXPECT_TRUE(answer.text.ends_with("done /slow")) << answer.text;
  EXPECT_TRUE(answer.closed);
  serving_.join();
  EXPECT_LT(SteadyClock::now() - stopped, 10s);
}

}  // namespace
}  // namespace vorenta::server::testing
