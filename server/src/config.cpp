#include "config.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "database_url.hpp"

namespace vorenta::server {

namespace {

enum class Kind { Text, Number, Switch };

struct Option {
  const char* flag;
  const char* variable;
  Kind kind;
  const char* help;
};

constexpr Option kOptions[] = {
    {"listen", "VORENTA_LISTEN", Kind::Text,
     "address and port to listen on (default 127.0.0.1:8787; port 0 picks a free one)"},
    {"database", "VORENTA_DATABASE", Kind::Text,
     "sqlite:FILE or postgresql://USER@HOST/DATABASE (default: the SQLite file\n"
     "      $XDG_DATA_HOME/vorenta-server/vorenta.db; prefer the variable: flags show in ps)"},
    {"database-password-file", "VORENTA_DATABASE_PASSWORD_FILE", Kind::Text,
     "file holding the PostgreSQL password (a libpq passfile works too)"},
    {"database-connections", "VORENTA_DATABASE_CONNECTIONS", Kind::Number,
     "PostgreSQL connections kept open at most by this process (default 8)"},
    {"allowed-origins", "VORENTA_ALLOWED_ORIGINS", Kind::Text,
     "comma-separated browser origins allowed to call the API, e.g. https://app.example.org\n"
     "      (the desktop program's origin vorenta://app is always allowed)"},
    {"web-root", "VORENTA_WEB_ROOT", Kind::Text,
     "a built interface folder (dist/) to serve at / beside the API, read once at start"},
    {"public-url", "VORENTA_PUBLIC_URL", Kind::Text,
     "the address clients use to reach this server, e.g. https://sync.example.org"},
    {"tls-cert", "VORENTA_TLS_CERT", Kind::Text,
     "PEM certificate chain; with --tls-key the server speaks HTTPS itself"},
    {"tls-key", "VORENTA_TLS_KEY", Kind::Text, "PEM private key for --tls-cert"},
    {"sms-gateway", "VORENTA_SMS_GATEWAY", Kind::Text,
     "https URL that receives a POST {\"to\", \"text\"} per phone code (http only on\n"
     "      loopback); without it the server runs in test mode and hands the code back to the\n"
     "      client as testCode, which it does only on loopback with no https public URL and\n"
     "      no trusted proxy in front, or with --sms-test-mode"},
    {"sms-gateway-token", "VORENTA_SMS_GATEWAY_TOKEN", Kind::Text,
     "bearer token sent to the SMS gateway (prefer the variable: flags show in ps)"},
    {"sms-test-mode", "VORENTA_SMS_TEST_MODE", Kind::Switch,
     "without a gateway, hand codes back as testCode also off loopback (never in production)"},
    {"sms-countries", "VORENTA_SMS_COUNTRIES", Kind::Text,
     "comma-separated country calling codes that phone codes may go to, e.g. 7,375\n"
     "      (default: any)"},
    {"sms-per-hour", "VORENTA_SMS_PER_HOUR", Kind::Number,
     "phone codes the whole server sends per hour at most (default 1000)"},
    {"registrations-per-address", "VORENTA_REGISTRATIONS_PER_ADDRESS", Kind::Number,
     "registrations per client address per hour (default 10)"},
    {"trust-forwarded-for", "VORENTA_TRUST_FORWARDED_FOR", Kind::Switch,
     "take the client address from the last X-Forwarded-For entry (only behind a proxy\n"
     "      that sets it; the server then counts as reachable by others, see --sms-gateway)"},
    {"threads", "VORENTA_THREADS", Kind::Number,
     "threads running the event loop that reads and writes every connection\n"
     "      (default: processor cores)"},
    {"workers", "VORENTA_WORKERS", Kind::Number,
     "threads for blocking work: password hashing and the database (default 16)"},
    {"max-connections", "VORENTA_MAX_CONNECTIONS", Kind::Number,
     "open connections served at once; more wait in the accept queue (default 10000)"},
    {"request-timeout", "VORENTA_REQUEST_TIMEOUT", Kind::Number,
     "seconds for a whole request, head and body, to arrive (default 30)"},
    {"idle-timeout", "VORENTA_IDLE_TIMEOUT", Kind::Number,
     "seconds a kept-alive connection may wait for its next request (default 60)"},
    {"max-header-bytes", "VORENTA_MAX_HEADER_BYTES", Kind::Number,
     "bytes of request line and headers; more is refused with 431 (default 16384)"},
    {"max-headers", "VORENTA_MAX_HEADERS", Kind::Number,
     "headers per request; more is refused with 431 (default 100)"},
    {"shutdown-grace", "VORENTA_SHUTDOWN_GRACE", Kind::Number,
     "seconds requests in flight may take to finish after SIGTERM (default 3)"},
    {"password-memory-kib", "VORENTA_PASSWORD_MEMORY_KIB", Kind::Number,
     "argon2id memory per hash in KiB (default 65536; OWASP's floor is 19456)"},
    {"password-passes", "VORENTA_PASSWORD_PASSES", Kind::Number, "argon2id passes (default 2)"},
    {"password-concurrency", "VORENTA_PASSWORD_CONCURRENCY", Kind::Number,
     "password hashes computed at once (default: processor cores)"},
    {"bench-routes", "VORENTA_BENCH_ROUTES", Kind::Switch,
     "add /bench/trivial, a do-nothing handler used by the benchmark"},
};

std::string usage() {
  std::string text =
      "Usage: vorenta-server [options]\n\n"
      "The Vorenta sync server. Every option can also be set by its environment variable;\n"
      "a flag wins over the variable. Switches take 1/0, true/false, yes/no.\n\n";
  for (const auto& option : kOptions) {
    text += "  --";
    text += option.flag;
    text += option.kind == Kind::Switch ? "" : "=VALUE";
    text += "  (";
    text += option.variable;
    text += ")\n      ";
    text += option.help;
    text += "\n";
  }
  text += "  --help\n      show this text\n";
  return text;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::optional<long long> parseNumber(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<bool> parseSwitch(std::string_view text) {
  if (text == "1" || text == "true" || text == "yes" || text == "on") return true;
  if (text == "0" || text == "false" || text == "no" || text == "off" || text.empty()) {
    return false;
  }
  return std::nullopt;
}

// An origin as browsers send it: scheme "://" host [":" port], nothing after.
bool isOriginShape(std::string_view origin) {
  const auto separator = origin.find("://");
  if (separator == std::string_view::npos || separator == 0) return false;
  const auto rest = origin.substr(separator + 3);
  if (rest.empty()) return false;
  return std::none_of(rest.begin(), rest.end(), [](char c) {
    return c == '/' || c == '?' || c == '#' || c == '*' || c == ' ';
  });
}

std::string toLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The host of an http(s) URL, without brackets, user or port.
std::string urlHost(std::string_view url) {
  const auto start = url.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view rest = url.substr(start + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
  }
  return toLower(std::string(rest.substr(0, rest.find(':'))));
}

std::optional<std::string> apply(Config& config, std::string_view name, const std::string& value) {
  const auto bad = [&](const char* why) {
    return std::string("--") + std::string(name) + ": " + why + " (\"" + value + "\")";
  };
  if (name == "listen") {
    const auto colon = value.rfind(':');
    if (colon == std::string::npos) return bad("expected host:port");
    std::string host = value.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    const auto port = parseNumber(std::string_view(value).substr(colon + 1));
    if (host.empty() || !port || *port < 0 || *port > 65535) return bad("expected host:port");
    config.listenHost = host;
    config.listenPort = static_cast<int>(*port);
  } else if (name == "database") {
    // The value may hold a password: never echo it.
    if (!parseDatabaseUrl(value)) {
      return std::string("--database: expected sqlite:FILE, a file path or postgresql://…");
    }
    config.database = value;
  } else if (name == "database-password-file") {
    if (value.empty()) return bad("empty path");
    config.databasePasswordFile = value;
  } else if (name == "allowed-origins") {
    config.allowedOrigins.clear();
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string origin = trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      if (origin.empty()) continue;
      if (origin == "null" || !isOriginShape(origin)) return bad("not an origin");
      config.allowedOrigins.push_back(toLower(origin));
    }
  } else if (name == "web-root") {
    config.webRoot = value;
  } else if (name == "public-url") {
    if (!value.starts_with("https://") && !value.starts_with("http://")) {
      return bad("expected an http or https address");
    }
    config.publicUrl = value;
  } else if (name == "tls-cert") {
    config.tlsCert = value;
  } else if (name == "tls-key") {
    config.tlsKey = value;
  } else if (name == "sms-gateway") {
    // The bearer token and every code travel to it: in clear only to this machine.
    if (!value.empty() && !value.starts_with("https://") &&
        !(value.starts_with("http://") && isLoopbackHost(urlHost(value)))) {
      return bad("expected an https address (http only on loopback)");
    }
    config.smsGateway = value;
  } else if (name == "sms-countries") {
    config.limits.smsCountries.clear();
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string code = trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      if (code.starts_with('+')) code.erase(0, 1);
      if (code.empty()) continue;
      if (code.size() > 3 || code.find_first_not_of("0123456789") != std::string::npos) {
        return bad("expected country calling codes such as 7,375");
      }
      config.limits.smsCountries.push_back(code);
    }
  } else if (name == "sms-gateway-token") {
    config.smsGatewayToken = value;
  } else if (name == "trust-forwarded-for" || name == "bench-routes" || name == "sms-test-mode") {
    const auto on = parseSwitch(value);
    if (!on) return bad("expected 1 or 0");
    (name == "bench-routes"    ? config.benchRoutes
     : name == "sms-test-mode" ? config.smsTestMode
                               : config.trustForwardedFor) = *on;
  } else {
    const auto number = parseNumber(value);
    if (!number || *number < 1) return bad("expected a positive whole number");
    if (name == "threads") {
      if (*number > 256) return bad("at most 256");
      config.threads = static_cast<int>(*number);
    } else if (name == "workers") {
      if (*number > 1024) return bad("at most 1024");
      config.workers = static_cast<int>(*number);
    } else if (name == "max-connections") {
      if (*number > 1'000'000) return bad("at most 1000000");
      config.http.maxConnections = static_cast<int>(*number);
    } else if (name == "request-timeout" || name == "idle-timeout" || name == "shutdown-grace") {
      if (*number > 3600) return bad("at most 3600 seconds");
      (name == "request-timeout" ? config.http.requestTimeout
       : name == "idle-timeout"  ? config.http.idleTimeout
                                 : config.http.shutdownGrace) = *number * kSecond;
    } else if (name == "max-header-bytes") {
      if (*number < 1024 || *number > (1 << 20)) return bad("between 1024 and 1048576");
      config.http.maxHeaderBytes = static_cast<std::size_t>(*number);
    } else if (name == "max-headers") {
      if (*number > 10000) return bad("at most 10000");
      config.http.maxHeaders = static_cast<int>(*number);
    } else if (name == "password-memory-kib") {
      if (*number < 8 || *number > (std::int64_t{4} << 20)) return bad("out of range");
      config.passwordCost.memoryBytes = static_cast<std::size_t>(*number) << 10;
    } else if (name == "password-passes") {
      if (*number > 64) return bad("at most 64");
      config.passwordCost.passes = static_cast<unsigned long long>(*number);
    } else if (name == "database-connections") {
      if (*number > 1000) return bad("at most 1000");
      config.databaseConnections = static_cast<int>(*number);
    } else if (name == "sms-per-hour") {
      if (*number > 10'000'000) return bad("at most 10000000");
      config.limits.codesPerHourOverall = static_cast<int>(*number);
    } else if (name == "registrations-per-address") {
      if (*number > 10'000'000) return bad("at most 10000000");
      config.limits.registrationsPerAddressPerHour = static_cast<int>(*number);
    } else if (name == "password-concurrency") {
      if (*number > 1024) return bad("at most 1024");
      config.passwordCost.concurrency = static_cast<unsigned>(*number);
    }
  }
  return std::nullopt;
}

const Option* findOption(std::string_view flag) {
  for (const auto& option : kOptions) {
    if (flag == option.flag) return &option;
  }
  return nullptr;
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  if (host == "::1" || host == "localhost") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (!host.starts_with("127.")) return false;
  int parts = 1;
  for (const char c : host) {
    if (c == '.') {
      ++parts;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return parts == 4 && !host.ends_with('.');
}

bool Config::isAllowedOrigin(std::string_view origin) const {
  if (origin == kDesktopOrigin) return true;
  return std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) != allowedOrigins.end();
}

std::string defaultDatabasePath(const Environment& environment) {
  std::string base;
  if (auto data = environment("XDG_DATA_HOME"); data && !data->empty()) {
    base = *data;
  } else if (auto home = environment("HOME"); home && !home->empty()) {
    base = *home + "/.local/share";
  } else {
    base = ".";
  }
  return base + "/vorenta-server/vorenta.db";
}

std::variant<Config, ConfigHelp, std::string> readConfig(const std::vector<std::string>& args,
                                                         const Environment& environment) {
  Config config;
  for (const auto& option : kOptions) {
    if (auto value = environment(option.variable)) {
      if (auto error = apply(config, option.flag, *value)) {
        return std::string(option.variable) + " " + *error;
      }
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") return ConfigHelp{usage()};
    if (!arg.starts_with("--")) return "unexpected argument \"" + args[i] + "\"; see --help";
    arg.remove_prefix(2);
    std::optional<std::string> value;
    if (const auto equals = arg.find('='); equals != std::string_view::npos) {
      value = std::string(arg.substr(equals + 1));
      arg = arg.substr(0, equals);
    }
    const Option* option = findOption(arg);
    if (!option) return "unknown option --" + std::string(arg) + "; see --help";
    if (!value) {
      if (option->kind == Kind::Switch) {
        value = "1";
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return "--" + std::string(arg) + " needs a value";
      }
    }
    if (auto error = apply(config, arg, *value)) return *error;
  }
  if (config.tlsCert.empty() != config.tlsKey.empty()) {
    return std::string("--tls-cert and --tls-key go together");
  }
  // Test mode hands every code to whoever asks: a server others can reach must not run in it
  // by accident. A loopback listener is reachable from elsewhere once a proxy forwards to it,
  // which trusting X-Forwarded-For says there is.
  if (config.smsGateway.empty() && !config.smsTestMode) {
    const char* reachable = !isLoopbackHost(config.listenHost) ? "it listens beyond loopback"
                            : config.publicUrl.starts_with("https://") ? "its public URL is https"
                            : config.trustForwardedFor
                                ? "it trusts X-Forwarded-For, so a proxy brings it clients"
                                : nullptr;
    if (reachable) {
      return std::string("VORENTA_SMS_GATEWAY (--sms-gateway) is not set, and ") + reachable +
             ": in test mode every phone code would be handed to whoever asked for it, which "
             "is allowed only on a server no one else reaches. Set VORENTA_SMS_GATEWAY, or "
             "--sms-test-mode for a test server others can reach";
    }
  }
  if (config.database.empty()) config.database = "sqlite:" + defaultDatabasePath(environment);
  return config;
}

}  // namespace vorenta::server
