// A real server on a free loopback port, with a hand-moved clock and cheap password hashing,
// and a real HTTP client to talk to it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "application.hpp"
#include "http/http_message.hpp"

namespace vorenta::server::testing {

using Json = nlohmann::json;

// The check follows the implicit move of the nlohmann::json member into library code that it
// cannot prove free of throws; that move is noexcept by the library's declaration.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Answer {
  int status = 0;
  Json body;
  std::string text;
  HeaderList headers;

  std::string error() const {
    return body.is_object() && body.contains("error") && body["error"].is_string()
               ? body["error"].get<std::string>()
               : std::string("(no error code)");
  }
  std::string header(const std::string& name) const {
    return std::string(findHeader(headers, name).value_or(""));
  }
};

struct Session {
  std::string access;
  std::string refresh;
  Json user;
};

/// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// One request to a server on loopback, on a connection of its own; status 0 when no answer
/// came in time.
Answer sendTo(int port, const std::string& method, const std::string& path,
              const std::string& body = "", const HeaderList& headers = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// Settings for tests: loopback, a free port, hashing cheap enough to run hundreds of times.
Config testConfig(const std::string& database);

enum class Backend { Sqlite, Postgresql };

/// The PostgreSQL server VORENTA_TEST_POSTGRESQL names (scripts/with-postgresql starts one),
/// or empty.
std::string sharedPostgresql();

/// A database of its own for one test: an SQLite file in `dir`, or a fresh schema in the
/// PostgreSQL `server` (by default the shared one). Without a server there is no PostgreSQL
/// database and url() is empty.
class TestDatabase {
 public:
  TestDatabase(Backend backend, const TempDir& dir, std::string server = sharedPostgresql());
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;
  const std::string& url() const { return url_; }
  /// The first column of every row `sql` gives, as bytes (text or blob alike): how a test looks
  /// at what the server left in its database.
  std::vector<std::string> column(const std::string& sql) const;
  /// Runs statements against the database behind the server's back.
  void execute(const std::string& sql) const;

 private:
  Backend backend_;
  std::string server_;
  std::string schema_;
  std::string url_;
};

class ServerTest : public ::testing::Test {
 protected:
  static constexpr Millis kStart = 1'750'000'000'000;

  void SetUp() override;
  void TearDown() override;
  /// Override to change the settings before the server starts.
  virtual void configure(Config&) {}
  virtual Backend backend() const { return Backend::Sqlite; }
  /// Where the PostgreSQL backend makes its schema.
  virtual std::string postgresqlServer() const { return sharedPostgresql(); }
  /// Override to make tokens and codes known in advance.
  virtual Random& random() { return systemRandom(); }

  /// Stops the server and starts a new one on the same database with `change` applied.
  void restart(const std::function<void(Config&)>& change);

  Answer send(const std::string& method, const std::string& path, const std::string& body = "",
              const std::string& token = "", const HeaderList& headers = {});
  Answer get(const std::string& path, const std::string& token = "") {
    return send("GET", path, "", token);
  }
  Answer post(const std::string& path, const Json& body, const std::string& token = "") {
    return send("POST", path, body.dump(), token);
  }

  /// Registers, and confirms the address by its code when the mail codes' test mode is on.
  Session registerUser(const std::string& email = "anna@example.org",
                       const std::string& password = "correct horse");
  /// Requests a code in test mode and gives it.
  std::string requestCode(const std::string& phone);
  Session signInByPhone(const std::string& phone);

  TempDir dir_;
  std::unique_ptr<TestDatabase> database_;
  ManualClock clock_{kStart};
  Config config_;
  std::unique_ptr<Application> app_;
  std::thread serving_;
  int port_ = 0;

 private:
  void start();
  void stop();
};

/// The same tests on each backend: derive a suite from it, write TEST_P and instantiate it with
/// VORENTA_ON_EVERY_BACKEND(Suite).
class BackendTest : public ServerTest, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info);
void PrintTo(Backend backend, std::ostream* out);

#define VORENTA_ON_EVERY_BACKEND(Suite)                                                        \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                    \
                           ::testing::Values(::vorenta::server::testing::Backend::Sqlite,      \
                                             ::vorenta::server::testing::Backend::Postgresql), \
                           ::vorenta::server::testing::backendName)

}  // namespace vorenta::server::testing
