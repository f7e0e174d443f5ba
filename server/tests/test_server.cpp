#include "test_server.hpp"

#include <sqlite3.h>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <pqxx/pqxx>
#include <string_view>

#include "http/http_client.hpp"

namespace vorenta::server::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorenta-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string sharedPostgresql() {
  const char* server = std::getenv("VORENTA_TEST_POSTGRESQL");
  return server ? server : "";
}

TestDatabase::TestDatabase(Backend backend, const TempDir& dir, std::string server)
    : backend_(backend) {
  if (backend == Backend::Sqlite) {
    url_ = "sqlite:" + dir.path() + "/vorenta.db";
    return;
  }
  if (server.empty()) return;
  server_ = std::move(server);
  // A schema named after the folder, which is unique; the servers under test find it first on
  // their search path.
  schema_ = "test_" + std::filesystem::path(dir.path()).filename().string();
  for (auto& c : schema_) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  pqxx::connection connection(server_);
  pqxx::nontransaction(connection).exec("CREATE SCHEMA " + schema_);
  url_ = server_ + (server_.find('?') == std::string::npos ? "?" : "&") +
         "options=-csearch_path%3D" + schema_;
}

TestDatabase::~TestDatabase() {
  if (schema_.empty()) return;
  try {
    pqxx::connection connection(server_);
    pqxx::nontransaction(connection).exec("DROP SCHEMA " + schema_ + " CASCADE");
  } catch (const std::exception&) {  // the database is thrown away after the run anyway
  }
}

std::vector<std::string> TestDatabase::column(const std::string& sql) const {
  std::vector<std::string> values;
  if (backend_ == Backend::Postgresql) {
    pqxx::connection connection(url_);
    for (const auto& row : pqxx::nontransaction(connection).exec(sql)) {
      // Binary columns come back as bytes, text as it is.
      values.push_back(row[0].type() == 17 ? pqxx::binarystring(row[0]).str()
                                           : row[0].as<std::string>(""));
    }
    return values;
  }
  sqlite3* db = nullptr;
  sqlite3_open_v2(url_.substr(std::string_view("sqlite:").size()).c_str(), &db,
                  SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  while (statement && sqlite3_step(statement) == SQLITE_ROW) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
    values.emplace_back(bytes ? bytes : "",
                        static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return values;
}

void TestDatabase::execute(const std::string& sql) const {
  if (backend_ == Backend::Postgresql) {
    pqxx::connection connection(url_);
    pqxx::nontransaction(connection).exec(sql);
    return;
  }
  sqlite3* db = nullptr;
  sqlite3_open(url_.substr(std::string_view("sqlite:").size()).c_str(), &db);
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error ? error : "");
  }
  sqlite3_free(error);
  sqlite3_close(db);
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgresql";
}

void PrintTo(Backend backend, std::ostream* out) {
  *out << (backend == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

Config testConfig(const std::string& database) {
  Config config;
  config.listenHost = "127.0.0.1";
  config.listenPort = 0;
  config.database = database;
  config.threads = 2;
  config.workers = 8;
  config.passwordCost.memoryBytes = 8 << 10;
  config.passwordCost.passes = 1;
  config.passwordCost.concurrency = 2;
  return config;
}

void ServerTest::SetUp() {
  database_ = std::make_unique<TestDatabase>(backend(), dir_, postgresqlServer());
  if (database_->url().empty()) GTEST_SKIP() << "no PostgreSQL: run under scripts/with-postgresql";
  config_ = testConfig(database_->url());
  config_.serverSecretFile = dir_.path() + "/server-secret";
  configure(config_);
  start();
}

void ServerTest::TearDown() {
  stop();
  database_.reset();
}

void ServerTest::start() {
  app_ = std::make_unique<Application>(config_, clock_, random());
  port_ = app_->bind();
  ASSERT_GT(port_, 0);
  serving_ = std::thread([this] { app_->serve(); });
}

void ServerTest::stop() {
  if (!app_) return;
  app_->stop();
  if (serving_.joinable()) serving_.join();
  app_.reset();
}

void ServerTest::restart(const std::function<void(Config&)>& change) {
  stop();
  change(config_);
  start();
}

Answer sendTo(int port, const std::string& method, const std::string& path, const std::string& body,
              const HeaderList& headers, std::chrono::milliseconds timeout) {
  // Answers carry documents of up to 5 MiB.
  const auto result = sendHttpRequest(method, "http://127.0.0.1:" + std::to_string(port) + path,
                                      headers, body, {timeout, std::size_t{8} << 20, {}, {}});
  Answer answer;
  if (const auto* failure = std::get_if<std::string>(&result)) {
    answer.text = *failure;
    return answer;
  }
  const auto& received = std::get<ClientAnswer>(result);
  answer.status = received.status;
  answer.text = received.body;
  answer.headers = received.headers;
  answer.body = Json::parse(received.body, nullptr, false);
  return answer;
}

Answer ServerTest::send(const std::string& method, const std::string& path, const std::string& body,
                        const std::string& token, const HeaderList& headers) {
  HeaderList all = headers;
  if (!token.empty()) all.emplace_back("Authorization", "Bearer " + token);
  if (method != "GET" && !findHeader(all, "Content-Type")) {
    all.emplace_back("Content-Type", "application/json");
  }
  auto answer = sendTo(port_, method, path, method == "GET" ? std::string() : body, all);
  if (answer.status == 0) ADD_FAILURE() << method << " " << path << ": no answer, " << answer.text;
  return answer;
}

Session ServerTest::registerUser(const std::string& email, const std::string& password) {
  auto answer = post("/api/auth/register", {{"email", email}, {"password", password}});
  EXPECT_EQ(answer.status, 200) << answer.text;
  // With the mail codes' test mode the account waits for its code, which came back.
  if (answer.body.contains("registration")) {
    answer = post("/api/auth/register/confirm", {{"registration", answer.body["registration"]},
                                                 {"code", answer.body.value("testCode", "")}});
    EXPECT_EQ(answer.status, 200) << answer.text;
  }
  return {answer.body.value("access", ""), answer.body.value("refresh", ""),
          answer.body.value("user", Json())};
}

std::string ServerTest::requestCode(const std::string& phone) {
  const auto answer = post("/api/auth/phone/start", {{"phone", phone}});
  EXPECT_EQ(answer.status, 200) << answer.text;
  return answer.body.value("testCode", "");
}

Session ServerTest::signInByPhone(const std::string& phone) {
  const auto code = requestCode(phone);
  const auto answer = post("/api/auth/phone/verify", {{"phone", phone}, {"code", code}});
  EXPECT_EQ(answer.status, 200) << answer.text;
  return {answer.body.value("access", ""), answer.body.value("refresh", ""),
          answer.body.value("user", Json())};
}

}  // namespace vorenta::server::testing
