#include "cli/check_config.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "cli/env_file.hpp"
#include "storage/database_url.hpp"
#include "storage/migrations.hpp"
#include "storage/open_storage.hpp"
#include "storage/sqlite/sqlite_backup.hpp"

namespace vorenta::server {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr auto kGatewayTimeout = std::chrono::seconds(5);

// How a setting is named to the operator: its variable and its flag.
std::string setting(std::string_view flag) {
  std::string variable = "VORENTA_";
  for (const char c : flag) {
    variable += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return variable + " (--" + std::string(flag) + ")";
}

bool isLoopback(const std::string& host) {
  if (host == "localhost") return true;
  boost::system::error_code invalid;
  const auto address = asio::ip::make_address(host, invalid);
  return !invalid && address.is_loopback();
}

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
    errors_ << "vorenta-server: " << setting(flag) << ": " << problem << "\n";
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
  if (config.tlsCert.empty() && !isLoopback(config.listenHost)) {
    report.warn("plain HTTP on a public address; put a TLS proxy in front or set " +
                setting("tls-cert") + " and " + setting("tls-key"));
  }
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

void checkGateway(const Config& config, Report& report) {
  if (config.smsGateway.empty()) {
    report.would(
        "run in TEST MODE: no SMS gateway, phone codes are returned to the client as testCode");
    return;
  }
  const auto gateway = endpointOf(config.smsGateway);
  if (!gateway) {
    report.fail("sms-gateway", "not an http or https address");
    return;
  }
  std::string reachedAt;
  if (const auto problem = reachProblem(*gateway, reachedAt); !problem.empty()) {
    report.fail("sms-gateway", problem);
    return;
  }
  report.would("send phone codes to the gateway at " + bracketed(gateway->host) + ":" +
               gateway->port + " (reached at " + reachedAt + ")" +
               (config.smsGatewayToken.empty() ? "" : " with its bearer token"));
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

// Which sign-in providers are on and where they come back to; their secrets stay unsaid.
void describeSignIn(const Config& config, Report& report) {
  const std::string publicBase = config.publicBase();
  constexpr const char* kNames[] = {"VK", "Yandex", "Google"};
  for (const SocialProvider which : kSocialProviders) {
    if (!config.provider(which).enabled()) continue;
    const std::string name(providerName(which));
    std::string line = "sign people in through ";
    line += kNames[static_cast<int>(which)];
    line += ", which must send them back to ";
    line += publicBase;
    line += "/api/auth/oauth/";
    line += name;
    line += "/callback";
    report.would(line);
  }
  if (config.telegram.enabled()) {
    report.would("sign people in through the messenger bot @" + config.telegram.botName +
                 (config.telegram.updates == BotUpdates::Webhook
                      ? ", hearing of it by webhook under " + publicBase + "/api/telegram/"
                      : ", asking the Bot API for its messages (one server process only)"));
  }
}

void describeClients(const Config& config, Report& report) {
  std::string origins(kDesktopOrigin);
  for (const auto& origin : config.allowedOrigins) origins += ", " + origin;
  report.would("accept browser requests from " + origins);
  if (config.publicUrl.empty()) {
    report.warn(setting("public-url") + " is not set; set it to the address clients use");
  } else {
    report.would("be reached by clients at " + config.publicUrl);
  }
  if (config.trustForwardedFor) {
    report.would("take client addresses from X-Forwarded-For (only a proxy may reach it)");
  }
  if (config.passwordCost.memoryBytes < (std::size_t{19} << 20) || config.passwordCost.passes < 2) {
    report.warn("password hashing is below OWASP's minimum (19 MiB, 2 passes)");
  }
  if (config.benchRoutes) report.warn("benchmark routes are on");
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
  describeClients(config, report);
  describeSignIn(config, report);
  if (report.problems() > 0) {
    errors << "vorenta-server: the configuration has " << report.problems()
           << (report.problems() == 1 ? " problem" : " problems") << "\n";
    return 2;
  }
  out << "configuration OK\n";
  return 0;
}

}  // namespace vorenta::server
