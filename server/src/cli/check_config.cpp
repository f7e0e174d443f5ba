#include "cli/check_config.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "cli/env_file.hpp"
#include "cli/startup_report.hpp"
#include "storage/database_url.hpp"
#include "storage/migrations.hpp"
#include "storage/open_storage.hpp"
#include "storage/sqlite/sqlite_backup.hpp"

namespace vorenta::server {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr auto kGatewayTimeout = std::chrono::seconds(5);

std::string bracketed(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

struct Endpoint {
  std::string host;
  std::string port;
};

// Host and port of an http(s) address; user, path and query (which may hold secrets) dropped.
std::optional<Endpoint> endpointOf(std::string_view url) {
  const bool secure = url.starts_with("https://");
  if (!secure && !url.starts_with("http://")) return std::nullopt;
  url.remove_prefix(secure ? 8 : 7);
  std::string_view authority = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  Endpoint endpoint{std::string(authority), secure ? "443" : "80"};
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    endpoint.port = std::string(authority.substr(colon + 1));
    endpoint.host = std::string(authority.substr(0, colon));
  }
  if (endpoint.host.size() >= 2 && endpoint.host.front() == '[' && endpoint.host.back() == ']') {
    endpoint.host = endpoint.host.substr(1, endpoint.host.size() - 2);
  }
  if (endpoint.host.empty() || endpoint.port.empty()) return std::nullopt;
  return endpoint;
}

// One check's findings: what the server would do, and what stops it.
class Report {
 public:
  Report(std::ostream& out, std::ostream& errors) : out_(out), errors_(errors) {}
  void would(const std::string& action) { out_ << "  " << action << "\n"; }
  void warn(const std::string& text) { out_ << "  warning: " << text << "\n"; }
  void fail(std::string_view flag, const std::string& problem) {
    errors_ << "vorenta-server: " << describeSetting(flag) << ": " << problem << "\n";
    ++problems_;
  }
  int problems() const { return problems_; }

 private:
  std::ostream& out_;
  std::ostream& errors_;
  int problems_ = 0;
};

std::string readProblem(const std::string& path) {
  std::ifstream file(path);
  if (file) return {};
  return "cannot read " + path + ": " + std::strerror(errno);
}

void checkListen(const Config& config, Report& report) {
  asio::io_context io;
  tcp::resolver resolver(io);
  boost::system::error_code failed;
  resolver.resolve(config.listenHost, std::to_string(config.listenPort),
                   tcp::resolver::numeric_service | tcp::resolver::passive, failed);
  if (failed) {
    report.fail("listen",
                "no such local address " + config.listenHost + " (" + failed.message() + ")");
    return;
  }
  const std::string port =
      config.listenPort == 0 ? "a free port" : "port " + std::to_string(config.listenPort);
  report.would("listen on " + bracketed(config.listenHost) + ", " + port + ", speaking " +
               (config.tlsCert.empty() ? "plain HTTP" : "HTTPS"));
}

void checkTls(const Config& config, Report& report) {
  if (config.tlsCert.empty()) return;
  const auto certProblem = readProblem(config.tlsCert);
  const auto keyProblem = readProblem(config.tlsKey);
  if (!certProblem.empty()) report.fail("tls-cert", certProblem);
  if (!keyProblem.empty()) report.fail("tls-key", keyProblem);
  if (!certProblem.empty() || !keyProblem.empty()) return;
  asio::ssl::context tls(asio::ssl::context::tls_server);
  boost::system::error_code failed;
  tls.use_certificate_chain_file(config.tlsCert, failed);
  if (failed) {
    report.fail("tls-cert", config.tlsCert + " holds no PEM certificate chain");
    return;
  }
  tls.use_private_key_file(config.tlsKey, asio::ssl::context::pem, failed);
  if (failed || SSL_CTX_check_private_key(tls.native_handle()) != 1) {
    report.fail("tls-key", config.tlsKey + " holds no PEM private key for the certificate");
    return;
  }
  report.would("use the certificate " + config.tlsCert + " and its key");
}

// Resolves the gateway's host and opens (then closes) a connection to it.
std::string reachProblem(const Endpoint& gateway, std::string& reachedAt) {
  asio::io_context io;
  tcp::resolver resolver(io);
  boost::system::error_code failed;
  const auto found = resolver.resolve(gateway.host, gateway.port, failed);
  if (failed) return "cannot resolve " + gateway.host + " (" + failed.message() + ")";
  tcp::socket socket(io);
  asio::steady_timer deadline(io, kGatewayTimeout);
  bool connected = false;
  failed = asio::error::timed_out;
  asio::async_connect(
      socket, found, [&](const boost::system::error_code& result, const tcp::endpoint& endpoint) {
        failed = result;
        connected = !result;
        if (connected) {
          reachedAt =
              bracketed(endpoint.address().to_string()) + ":" + std::to_string(endpoint.port());
        }
        deadline.cancel();
      });
  deadline.async_wait([&](const boost::system::error_code& cancelled) {
    if (!cancelled) socket.close();
  });
  io.run();
  if (!connected) {
    return "cannot reach " + bracketed(gateway.host) + ":" + gateway.port + " (" +
           failed.message() + ")";
  }
  return {};
}

// A gateway's address and whether it takes a connection; false after reporting its failure.
bool reachGateway(const char* flag, const std::string& url, std::string& shown, Report& report) {
  const auto gateway = endpointOf(url);
  if (!gateway) {
    report.fail(flag, "not an http or https address");
    return false;
  }
  std::string reachedAt;
  if (const auto problem = reachProblem(*gateway, reachedAt); !problem.empty()) {
    report.fail(flag, problem);
    return false;
  }
  shown = bracketed(gateway->host) + ":" + gateway->port + " (reached at " + reachedAt + ")";
  return true;
}

void checkGateway(const Config& config, Report& report) {
  if (runsInTestMode(config)) return;  // said by the start-up report
  std::string shown;
  if (!reachGateway("sms-gateway", config.smsGateway, shown, report)) return;
  report.would("send phone codes to the gateway at " + shown +
               (config.smsGatewayToken.empty() ? "" : " with its bearer token"));
}

void checkMailGateway(const Config& config, Report& report) {
  // Test mode and a missing gateway are said by the start-up report.
  if (config.mailTestMode || config.mailGateway.empty()) return;
  std::string shown;
  if (!reachGateway("mail-gateway", config.mailGateway, shown, report)) return;
  report.would(
      "confirm registrations and reset passwords by codes mailed through the gateway "
      "at " +
      shown + (config.mailGatewayToken.empty() ? "" : " with its bearer token"));
}

void checkDatabase(const Config& config, Report& report) {
  const auto url = parseDatabaseUrl(config.database);
  if (!url) {
    report.fail("database", "not a database address");
    return;
  }
  const std::string shown = describeDatabase(config);
  if (url->kind == DatabaseKind::Postgresql) {
    if (!config.databasePasswordFile.empty()) {
      if (const auto problem = readProblem(config.databasePasswordFile); !problem.empty()) {
        report.fail("database-password-file", problem);
        return;
      }
    }
    report.would("keep its data in PostgreSQL at " + shown + " (not contacted by this check), " +
                 "with at most " + std::to_string(config.databaseConnections) + " connections");
    return;
  }
  const std::filesystem::path file(url->location);
  if (!std::filesystem::exists(file)) {
    report.would("create the SQLite database " + url->location);
    return;
  }
  try {
    const int schema = checkSqliteDatabase(url->location);
    const int latest = static_cast<int>(sqliteMigrations().size());
    report.would("keep its data in the SQLite database " + url->location + " (schema " +
                 std::to_string(schema) +
                 (schema == latest ? ", up to date)"
                                   : ", to be brought up to " + std::to_string(latest) + ")"));
  } catch (const UnusableDatabase& unusable) {
    report.fail("database", unusable.what());
  }
}

// The server's own secret: read, or made on the first start; what it holds is never shown.
void checkServerSecret(const Config& config, Report& report) {
  const std::string& path = config.serverSecretFile;
  if (!std::filesystem::exists(path)) {
    report.would("make its secret (which keys the throttling tables) in " + path);
    return;
  }
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line)) {
    report.fail("server-secret-file", readProblem(path));
    return;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() < 32) {
    report.fail("server-secret-file", path + ": its first line must hold at least 32 characters");
    return;
  }
  report.would("key the throttling tables with the secret in " + path);
}

}  // namespace

int checkConfig(const std::vector<std::string>& args, const Environment& processEnvironment,
                std::ostream& out, std::ostream& errors) {
  std::vector<std::string> settings;
  std::copy_if(args.begin(), args.end(), std::back_inserter(settings),
               [](const std::string& arg) { return arg != kCheckConfigFlag; });
  Environment environment;
  try {
    environment = withEnvironmentFile(settings, processEnvironment);
  } catch (const std::runtime_error& unreadable) {
    errors << "vorenta-server: " << unreadable.what() << "\n";
    return 2;
  }
  auto reading = readConfig(settings, environment);
  if (const auto* help = std::get_if<ConfigHelp>(&reading)) {
    out << help->text;
    return 0;
  }
  if (const auto* error = std::get_if<std::string>(&reading)) {
    errors << "vorenta-server: " << *error << "\n";
    return 2;
  }
  const Config& config = std::get<Config>(reading);
  out << "vorenta-server would:\n";
  Report report(out, errors);
  checkListen(config, report);
  checkTls(config, report);
  checkDatabase(config, report);
  checkServerSecret(config, report);
  checkGateway(config, report);
  checkMailGateway(config, report);
  const StartupReport startup = describeStartup(config);
  for (const auto& action : startup.actions) report.would(action);
  for (const auto& warning : startup.warnings) report.warn(warning);
  if (report.problems() > 0) {
    errors << "vorenta-server: the configuration has " << report.problems()
           << (report.problems() == 1 ? " problem" : " problems") << "\n";
    return 2;
  }
  out << "configuration OK\n";
  return 0;
}

}  // namespace vorenta::server
