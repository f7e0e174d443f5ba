#include "cli/config.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "storage/database_url.hpp"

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
    {"server-secret-file", "VORENTA_SERVER_SECRET_FILE", Kind::Text,
     "file holding the server's secret, which keys the throttling tables' digests; made on\n"
     "      the first start when missing (default: server-secret beside the SQLite database,\n"
     "      else in $XDG_DATA_HOME/vorenta-server). Servers sharing a database share the file"},
    {"database-connections", "VORENTA_DATABASE_CONNECTIONS", Kind::Number,
     "PostgreSQL connections kept open at most by this process (default 8)"},
    {"database-timeout", "VORENTA_DATABASE_TIMEOUT", Kind::Number,
     "seconds one database call may take, waits for a connection or a lock included; a call\n"
     "      still running then is cut and answered 503 (default 5)"},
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
    {"max-clock-ahead", "VORENTA_MAX_CLOCK_AHEAD", Kind::Number,
     "seconds a pushed copy's stamp may be ahead of the server's clock (default 86400); a\n"
     "      push beyond gets clock_ahead"},
    {"sms-resend-interval", "VORENTA_SMS_RESEND_INTERVAL", Kind::Number,
     "seconds a number waits after one phone code before it takes the next (default 60;\n"
     "      0 to 3600)"},
    {"recent-sign-in", "VORENTA_RECENT_SIGN_IN", Kind::Number,
     "seconds a confirmation in the bot or a new sign-in at the provider stands as the proof\n"
     "      for changing or deleting an account that has neither password nor phone (default 300;\n"
     "      0 to 3600, 0: no confirmation counts as recent)"},
    {"telegram-bot-token", "VORENTA_TELEGRAM_BOT_TOKEN", Kind::Text,
     "the messenger bot's token from @BotFather; turns the bot sign-in on (prefer the variable\n"
     "      or the file: flags show in ps)"},
    {"telegram-bot-token-file", "VORENTA_TELEGRAM_BOT_TOKEN_FILE", Kind::Text,
     "file whose first line is the bot's token"},
    {"telegram-bot-name", "VORENTA_TELEGRAM_BOT_NAME", Kind::Text,
     "the bot's user name without @; people are sent to https://t.me/NAME?start=TOKEN"},
    {"telegram-api", "VORENTA_TELEGRAM_API", Kind::Text,
     "the Bot API's base address (default https://api.telegram.org; http only on loopback)"},
    {"telegram-updates", "VORENTA_TELEGRAM_UPDATES", Kind::Text,
     "how the server hears of the bot's messages: polling (default; asks getUpdates, one\n"
     "      server process only) or webhook (registers PUBLIC_URL/api/telegram/webhook/...)"},
    {"telegram-webhook-secret", "VORENTA_TELEGRAM_WEBHOOK_SECRET", Kind::Text,
     "webhook only: 16 to 256 letters, digits, _ or -, from which the webhook's secret path\n"
     "      and secret-token header are made"},
    {"telegram-webhook-secret-file", "VORENTA_TELEGRAM_WEBHOOK_SECRET_FILE", Kind::Text,
     "file whose first line is the webhook secret"},
    {"vk-client-id", "VORENTA_VK_CLIENT_ID", Kind::Text,
     "VK ID application id; turns sign-in through VK on (VK ID proves the code exchange by\n"
     "      PKCE alone, so it takes no secret). Each provider returns to\n"
     "      PUBLIC_URL/api/auth/oauth/PROVIDER/callback: register that address with it"},
    {"vk-authorize-url", "VORENTA_VK_AUTHORIZE_URL", Kind::Text,
     "default https://id.vk.com/authorize"},
    {"vk-token-url", "VORENTA_VK_TOKEN_URL", Kind::Text, "default https://id.vk.com/oauth2/auth"},
    {"vk-userinfo-url", "VORENTA_VK_USERINFO_URL", Kind::Text,
     "default https://id.vk.com/oauth2/user_info"},
    {"yandex-client-id", "VORENTA_YANDEX_CLIENT_ID", Kind::Text,
     "Yandex OAuth application's ClientID; with the secret it turns sign-in through Yandex on"},
    {"yandex-client-secret", "VORENTA_YANDEX_CLIENT_SECRET", Kind::Text,
     "Yandex OAuth application's Client secret (prefer the variable or the file)"},
    {"yandex-client-secret-file", "VORENTA_YANDEX_CLIENT_SECRET_FILE", Kind::Text,
     "file whose first line is the Yandex client secret"},
    {"yandex-authorize-url", "VORENTA_YANDEX_AUTHORIZE_URL", Kind::Text,
     "default https://oauth.yandex.ru/authorize"},
    {"yandex-token-url", "VORENTA_YANDEX_TOKEN_URL", Kind::Text,
     "default https://oauth.yandex.ru/token"},
    {"yandex-userinfo-url", "VORENTA_YANDEX_USERINFO_URL", Kind::Text,
     "default https://login.yandex.ru/info?format=json"},
    {"google-client-id", "VORENTA_GOOGLE_CLIENT_ID", Kind::Text,
     "Google OAuth client id; with the secret it turns sign-in through Google on"},
    {"google-client-secret", "VORENTA_GOOGLE_CLIENT_SECRET", Kind::Text,
     "Google OAuth client secret (prefer the variable or the file)"},
    {"google-client-secret-file", "VORENTA_GOOGLE_CLIENT_SECRET_FILE", Kind::Text,
     "file whose first line is the Google client secret"},
    {"google-authorize-url", "VORENTA_GOOGLE_AUTHORIZE_URL", Kind::Text,
     "default https://accounts.google.com/o/oauth2/v2/auth"},
    {"google-token-url", "VORENTA_GOOGLE_TOKEN_URL", Kind::Text,
     "default https://oauth2.googleapis.com/token"},
    {"google-issuer", "VORENTA_GOOGLE_ISSUER", Kind::Text,
     "the ID token's issuer (default https://accounts.google.com)"},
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
  text +=
      "\nSocial sign-in sends the browser back to the start address's return_to, which must be\n"
      "http://127.0.0.1:PORT/PATH or http://[::1]:PORT/PATH (the desktop program's listener)\n"
      "or the start page of an allowed origin or of the public URL; without it, the browser\n"
      "edition's start page.\n";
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

// An address secrets travel to (a bearer token, a client secret, codes): in clear only to this
// machine.
bool isSafeAddress(const std::string& value) {
  return value.starts_with("https://") ||
         (value.starts_with("http://") && isLoopbackHost(urlHost(value)));
}

// The first line of a secret's file, without its line end.
std::optional<std::string> firstLineOf(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line)) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return trim(line);
}

bool consistsOf(std::string_view text, std::string_view extra) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

// Digits, a colon, then letters, digits, "_" and "-", as @BotFather hands them out.
bool isBotToken(std::string_view token) {
  const auto colon = token.find(':');
  return colon != std::string_view::npos && colon > 0 && colon + 1 < token.size() &&
         token.substr(0, colon).find_first_not_of("0123456789") == std::string_view::npos &&
         consistsOf(token.substr(colon + 1), "_-");
}

// The settings of the telegram-… options; a secret is never echoed in a message.
std::optional<std::string> applyTelegram(TelegramSettings& telegram, std::string_view name,
                                         const std::string& value) {
  const auto secretValue = [](const std::string& path) -> std::optional<std::string> {
    return firstLineOf(path);
  };
  if (name == "telegram-bot-token" || name == "telegram-bot-token-file") {
    const bool fromFile = name.ends_with("-file");
    const auto token = fromFile ? secretValue(value) : std::optional<std::string>(value);
    if (!token) return "--" + std::string(name) + ": cannot read " + value;
    if (!token->empty() && !isBotToken(*token)) {
      return "--" + std::string(name) + ": not a bot token (digits, a colon, then letters)";
    }
    telegram.botToken = *token;
  } else if (name == "telegram-bot-name") {
    std::string bot = value.starts_with('@') ? value.substr(1) : value;
    if (!bot.empty() && (bot.size() < 5 || bot.size() > 32 || !consistsOf(bot, "_"))) {
      return "--telegram-bot-name: expected the bot's user name (\"" + value + "\")";
    }
    telegram.botName = bot;
  } else if (name == "telegram-api") {
    if (!isSafeAddress(value)) {
      return "--telegram-api: expected an https address (http only on loopback) (\"" + value +
             "\")";
    }
    telegram.apiUrl = value;
    while (telegram.apiUrl.ends_with('/')) telegram.apiUrl.pop_back();
  } else if (name == "telegram-updates") {
    if (value != "polling" && value != "webhook") {
      return "--telegram-updates: expected polling or webhook (\"" + value + "\")";
    }
    telegram.updates = value == "webhook" ? BotUpdates::Webhook : BotUpdates::Polling;
  } else if (name == "telegram-webhook-secret" || name == "telegram-webhook-secret-file") {
    const bool fromFile = name.ends_with("-file");
    const auto secret = fromFile ? secretValue(value) : std::optional<std::string>(value);
    if (!secret) return "--" + std::string(name) + ": cannot read " + value;
    if (secret->size() < 16 || secret->size() > 256 || !consistsOf(*secret, "_-")) {
      return "--" + std::string(name) + ": expected 16 to 256 letters, digits, _ or -";
    }
    telegram.webhookSecret = *secret;
  } else {
    return "--" + std::string(name) + ": unknown";
  }
  return std::nullopt;
}

// The settings of the vk-…, yandex-… and google-… options.
std::optional<std::string> applyProvider(OAuthSettings& provider, std::string_view setting,
                                         std::string_view name, const std::string& value) {
  if (setting == "client-id") {
    provider.clientId = value;
  } else if (setting == "client-secret" || setting == "client-secret-file") {
    const auto secret =
        setting.ends_with("-file") ? firstLineOf(value) : std::optional<std::string>(value);
    if (!secret) return "--" + std::string(name) + ": cannot read " + value;
    provider.clientSecret = *secret;
  } else if (setting == "issuer") {
    if (value.empty()) return "--" + std::string(name) + ": empty";
    provider.issuer = value;
  } else {
    // The authorize address only sees the browser, the others carry the secret and codes.
    if (!isSafeAddress(value)) {
      return "--" + std::string(name) + ": expected an https address (http only on loopback) (\"" +
             value + "\")";
    }
    (setting == "authorize-url" ? provider.authorizeUrl
     : setting == "token-url"   ? provider.tokenUrl
                                : provider.userInfoUrl) = value;
  }
  return std::nullopt;
}

std::optional<std::string> apply(Config& config, std::string_view name, const std::string& value) {
  const auto bad = [&](const char* why) {
    return std::string("--") + std::string(name) + ": " + why + " (\"" + value + "\")";
  };
  if (name.starts_with("telegram-")) return applyTelegram(config.telegram, name, value);
  for (const SocialProvider which : kSocialProviders) {
    const std::string prefix = std::string(providerName(which)) + "-";
    if (name.starts_with(prefix)) {
      return applyProvider(config.provider(which), name.substr(prefix.size()), name, value);
    }
  }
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
  } else if (name == "server-secret-file") {
    if (value.empty()) return bad("empty path");
    config.serverSecretFile = value;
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
    if (!value.empty() && !isSafeAddress(value)) {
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
  } else if (name == "sms-resend-interval" || name == "recent-sign-in") {
    // Durations where 0 means something: no wait between codes, no sign-in recent enough.
    const auto number = parseNumber(value);
    if (!number || *number < 0 || *number > 3600) return bad("expected 0 to 3600 seconds");
    (name == "sms-resend-interval" ? config.limits.codeResendInterval
                                   : config.limits.recentSignIn) = *number * kSecond;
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
    } else if (name == "database-timeout") {
      if (*number > 600) return bad("at most 600 seconds");
      config.databaseTimeout = *number * kSecond;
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
    } else if (name == "max-clock-ahead") {
      if (*number > 366 * kDay / kSecond) return bad("at most 31622400 seconds");
      config.limits.maxClockAhead = *number * kSecond;
    } else if (name == "password-concurrency") {
      if (*number > 1024) return bad("at most 1024");
      config.passwordCost.concurrency = static_cast<unsigned>(*number);
    }
  }
  return std::nullopt;
}

// The bot and the providers each need all their parts, and a public address to come back to.
std::optional<std::string> checkSignInProviders(const Config& config) {
  for (const SocialProvider which : kSocialProviders) {
    const auto& provider = config.provider(which);
    const std::string name(providerName(which));
    if (which != SocialProvider::Vk && provider.clientId.empty() != provider.clientSecret.empty()) {
      std::string problem = "--" + name;
      problem += "-client-id and --";
      problem += name;
      problem += "-client-secret go together";
      return problem;
    }
    if (provider.enabled() && config.publicUrl.empty()) {
      std::string problem = "--" + name;
      problem += "-client-id needs --public-url: the provider sends people back to ";
      problem += "PUBLIC_URL/api/auth/oauth/";
      problem += name;
      problem += "/callback";
      return problem;
    }
  }
  const auto& telegram = config.telegram;
  if (telegram.botToken.empty() != telegram.botName.empty()) {
    return std::string("--telegram-bot-token and --telegram-bot-name go together");
  }
  if (telegram.enabled() && telegram.updates == BotUpdates::Webhook) {
    if (telegram.webhookSecret.empty()) {
      return std::string("--telegram-updates=webhook needs --telegram-webhook-secret");
    }
    if (config.publicUrl.empty()) {
      return std::string("--telegram-updates=webhook needs --public-url, where the webhook lives");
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

std::string_view providerName(SocialProvider provider) {
  switch (provider) {
    case SocialProvider::Vk:
      return "vk";
    case SocialProvider::Yandex:
      return "yandex";
    case SocialProvider::Google:
      return "google";
  }
  return {};
}

std::optional<SocialProvider> providerNamed(std::string_view name) {
  for (const SocialProvider which : kSocialProviders) {
    if (providerName(which) == name) return which;
  }
  return std::nullopt;
}

std::string Config::publicBase() const {
  std::string base = publicUrl;
  while (base.ends_with('/')) base.pop_back();
  return base;
}

const OAuthSettings& Config::provider(SocialProvider which) const {
  switch (which) {
    case SocialProvider::Vk:
      return vk;
    case SocialProvider::Yandex:
      return yandex;
    case SocialProvider::Google:
      break;
  }
  return google;
}

OAuthSettings& Config::provider(SocialProvider which) {
  return const_cast<OAuthSettings&>(std::as_const(*this).provider(which));
}

bool Config::isAllowedOrigin(std::string_view origin) const {
  if (origin == kDesktopOrigin) return true;
  return std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) != allowedOrigins.end();
}

namespace {

std::string dataFolder(const Environment& environment) {
  std::string base;
  if (auto data = environment("XDG_DATA_HOME"); data && !data->empty()) {
    base = *data;
  } else if (auto home = environment("HOME"); home && !home->empty()) {
    base = *home + "/.local/share";
  } else {
    base = ".";
  }
  return base + "/vorenta-server";
}

}  // namespace

std::string defaultDatabasePath(const Environment& environment) {
  return dataFolder(environment) + "/vorenta.db";
}

std::string defaultServerSecretPath(const std::string& database, const Environment& environment) {
  const auto url = parseDatabaseUrl(database);
  if (url && url->kind == DatabaseKind::Sqlite) {
    const auto slash = url->location.rfind('/');
    return (slash == std::string::npos ? std::string(".") : url->location.substr(0, slash)) +
           "/server-secret";
  }
  return dataFolder(environment) + "/server-secret";
}

std::variant<Config, ConfigHelp, std::string> readConfig(const std::vector<std::string>& args,
                                                         const Environment& environment) {
  Config config;
  config.vk = {{},
               {},
               "https://id.vk.com/authorize",
               "https://id.vk.com/oauth2/auth",
               "https://id.vk.com/oauth2/user_info",
               {}};
  config.yandex = {{},
                   {},
                   "https://oauth.yandex.ru/authorize",
                   "https://oauth.yandex.ru/token",
                   "https://login.yandex.ru/info?format=json",
                   {}};
  config.google = {{},
                   {},
                   "https://accounts.google.com/o/oauth2/v2/auth",
                   "https://oauth2.googleapis.com/token",
                   {},
                   "https://accounts.google.com"};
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
  if (auto problem = checkSignInProviders(config)) return *problem;
  if (config.database.empty()) config.database = "sqlite:" + defaultDatabasePath(environment);
  if (config.serverSecretFile.empty()) {
    config.serverSecretFile = defaultServerSecretPath(config.database, environment);
  }
  return config;
}

}  // namespace vorenta::server
