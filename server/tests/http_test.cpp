// The HTTP edge: CORS, the body limit and framing, malformed input, and a JSON error code on
// every refusal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

class HttpTest : public ServerTest {
 protected:
  void configure(Config& config) override { config.allowedOrigins = {"https://app.example.org"}; }
};

TEST_F(HttpTest, HealthCheck) {
  const auto answer = get("/healthz");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.text, R"({"ok":true})");
}

TEST_F(HttpTest, PreflightForKnownOrigins) {
  for (const char* origin : {"vorenta://app", "https://app.example.org"}) {
    const auto answer = send("OPTIONS", "/api/sync", "", "",
                             {{"Origin", origin},
                              {"Access-Control-Request-Method", "PUT"},
                              {"Access-Control-Request-Headers", "content-type,authorization"}});
    EXPECT_EQ(answer.status, 204) << origin;
    EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(answer.header("Access-Control-Allow-Methods"), "GET, POST, PUT");
    // A pull names the copy it holds; its answer's tag must be readable by the page.
    EXPECT_EQ(answer.header("Access-Control-Allow-Headers"),
              "Content-Type, Authorization, If-None-Match");
    EXPECT_EQ(answer.header("Vary"), "Origin");
  }
  // An allowed origin's real requests carry the allow header too, refusals included.
  const auto refused = send("GET", "/api/me", "", "", {{"Origin", "vorenta://app"}});
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), "vorenta://app");
  const auto anna = registerUser();
  const auto pulled = send("GET", "/api/sync", "", anna.access, {{"Origin", "vorenta://app"}});
  EXPECT_EQ(pulled.header("Access-Control-Expose-Headers"), "ETag");
}

TEST_F(HttpTest, UnknownOriginsGetNoAllowHeader) {
  const auto anna = registerUser();
  for (const char* origin : {"https://evil.example.org", "null", "https://app.example.org.evil",
                             "http://app.example.org", "vorenta://app2"}) {
    const auto preflight = send("OPTIONS", "/api/sync", "", "",
                                {{"Origin", origin}, {"Access-Control-Request-Method", "PUT"}});
    EXPECT_EQ(preflight.status, 403) << origin;
    EXPECT_EQ(preflight.error(), "origin_not_allowed");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "") << origin;
    const auto request = send("GET", "/api/sync", "", anna.access, {{"Origin", origin}});
    EXPECT_EQ(request.status, 403) << origin;
    EXPECT_EQ(request.header("Access-Control-Allow-Origin"), "");
  }
  // Requests without an origin (not from a browser) are served, still marked as varying.
  const auto plain = get("/api/sync", anna.access);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.header("Vary"), "Origin");
  EXPECT_EQ(plain.header("Access-Control-Allow-Origin"), "");
}

// Sends raw bytes and reads what comes back until the server closes or 2 s pass.
std::string rawExchange(int port, const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  (void)!write(fd, bytes.data(), bytes.size());
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return answer;
}

TEST_F(HttpTest, OversizedBodiesAreRefusedBeforeAnythingElse) {
  // No token, no body sent at all: the declared length alone decides, before authentication.
  const auto answer = rawExchange(port_,
                                  "PUT /api/sync HTTP/1.1\r\nHost: x\r\n"
                                  "Content-Type: application/json\r\n"
                                  "Content-Length: 5242881\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
  EXPECT_NE(answer.find(R"({"error":"payload_too_large"})"), std::string::npos);

  // A document of exactly 5 MiB is taken.
  const auto anna = registerUser();
  const std::string head = R"({"updatedAt":1,"data":{"version":1,"habits":[],"entries":{},"pad":")";
  const std::string tail = "\"}}";
  const std::string body = head + std::string((5 << 20) - head.size() - tail.size(), 'p') + tail;
  ASSERT_EQ(body.size(), 5u << 20);
  EXPECT_EQ(send("PUT", "/api/sync", body, anna.access).status, 200);
}

TEST_F(HttpTest, ChunkedAndCompressedBodiesAreRefused) {
  const auto chunked = rawExchange(port_,
                                   "POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n"
                                   "2\r\n{}\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.rfind("HTTP/1.1 411", 0), 0u) << chunked;
  EXPECT_NE(chunked.find(R"("length_required")"), std::string::npos);
  const auto gzip = send("POST", "/api/auth/login", "\x1f\x8b", "", {{"Content-Encoding", "gzip"}});
  EXPECT_EQ(gzip.status, 415);
  EXPECT_EQ(gzip.error(), "unsupported_encoding");
}

TEST_F(HttpTest, MalformedBodiesNeverBreakTheServer) {
  const auto anna = registerUser();
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deepObject = [] {
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(50000, '}');
    return text;
  }();
  const std::vector<std::string> bodies = {"",
                                           "{",
                                           "}",
                                           "nul",
                                           "\"text\"",
                                           "[]",
                                           "1e99999",
                                           R"({"email":"\ud800"})",
                                           "{\"email\":\"\xff\xfe\"}",
                                           std::string("{\"a\":1}\0", 8),
                                           deep,
                                           deepObject,
                                           std::string(1 << 20, ' ')};
  const std::vector<std::pair<std::string, bool>> endpoints = {
      {"/api/auth/register", false},    {"/api/auth/login", false},
      {"/api/auth/phone/start", false}, {"/api/auth/phone/verify", false},
      {"/api/auth/refresh", false},     {"/api/auth/logout", false},
      {"/api/me/profile", true},        {"/api/me/attach-email", true},
      {"/api/me/attach-phone", true},   {"/api/me/delete", true},
      {"/api/sync/restore", true}};
  for (const auto& [path, signedIn] : endpoints) {
    for (const auto& body : bodies) {
      const auto answer = send("POST", path, body, signedIn ? anna.access : "");
      EXPECT_EQ(answer.status, 400) << path << " " << body.substr(0, 20);
      EXPECT_TRUE(answer.error() == "bad_json" || answer.error() == "bad_request")
          << path << " " << body.substr(0, 20) << " " << answer.text;
    }
  }
  for (const auto& body : bodies) {
    EXPECT_EQ(send("PUT", "/api/sync", body, anna.access).status, 400) << body.substr(0, 20);
  }
  EXPECT_EQ(get("/api/me", anna.access).status, 200);
}

TEST_F(HttpTest, EveryRefusalCarriesAnErrorCode) {
  const auto anna = registerUser();
  struct Case {
    std::string method;
    std::string path;
    std::string body;
    bool signedIn;
    int status;
  } const kCases[] = {
      {"GET", "/nowhere", "", false, 404},
      {"GET", "/api/sync/history/12345", "", true, 404},
      {"POST", "/api/sync", "{}", true, 404},
      {"DELETE", "/api/sync", "", true, 404},
      {"PATCH", "/api/me", "{}", true, 404},
      {"GET", "/api/me", "", false, 401},
      {"PUT", "/api/sync", "{}", false, 401},
      {"POST", "/api/me/delete", "{}", false, 401},
      {"POST", "/api/auth/login", R"({"email":"a@b.cd","password":"12345678"})", false, 401},
      {"POST", "/api/auth/telegram/check", "{}", false, 503},
  };
  for (const auto& c : kCases) {
    const auto answer = send(c.method, c.path, c.body, c.signedIn ? anna.access : "");
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path;
    EXPECT_TRUE(answer.body.is_object() && answer.body["error"].is_string())
        << c.method << " " << c.path << ": " << answer.text;
    EXPECT_EQ(answer.header("Content-Type"), "application/json") << c.path;
  }
}

}  // namespace
}  // namespace vorenta::server::testing
