/*
 * Turns the program's arguments and environment variables into one checked Config, or into help
 * text or a single problem message. A static table describes the settings, and the parsing, the
 * help text, the list of names and the error messages are built from it. readConfig first applies
 * the variables that are set, then the arguments in order, so a later value replaces an earlier
 * one. The setters check one value at a time; rules that span several settings, and defaults
 * derived from others, come after both passes. The remaining functions answer questions about
 * hosts, origins, sign-in providers and default paths.
 */
#include "cli/config.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "storage/database_url.hpp"

namespace vorenta::server {

namespace {

// Strips spaces and tabs only; line ends and other control characters stay, which is why
// firstLineOf removes a carriage return itself.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // A blank or empty text has no first character to keep. Without this return, substr would be
  // called with npos and throw.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  // Both indexes are inclusive, hence the + 1: for "  7,8 " first is 2 and last is 4, which keeps
  // 3 characters.
  return std::string(text.substr(first, last - first + 1));
}

// Takes a whole decimal number, with a minus sign if need be. from_chars skips no blanks and takes
// no plus sign, so " 8" and "+8" give nothing, and neither does an empty text or a number too
// large for long long.
std::optional<long long> parseNumber(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use and still reports success, so the end has
  // to be compared too: "30s" parses as 30 with the end at "s", and is refused here.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Three outcomes: on, off, or nothing for a word it doesn't know, which apply turns into a
// problem. The words are compared as written, so "True" is not recognised.
std::optional<bool> parseSwitch(std::string_view text) {
  if (text == "1" || text == "true" || text == "yes" || text == "on") return true;
  // An empty text means off, so a variable that is set but empty leaves its switch off and is not
  // an error.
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

// Gives a lower-case copy, used for hosts and origins so that they can later be compared byte by
// byte.
std::string toLower(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char holds for bytes above 127 where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The host of an http(s) URL, without brackets, user or port.
std::string urlHost(std::string_view url) {
  const auto start = url.find("://");
  // No scheme gives an empty host, which isLoopbackHost doesn't accept.
  if (start == std::string_view::npos) return {};
  std::string_view rest = url.substr(start + 3);
  // The path goes first, so that an "@" or ":" inside a path or query is not mistaken for the end
  // of the user part or the start of a port. With no such character, find_first_of gives npos and
  // the whole text stays.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // An IPv6 address holds colons itself, so the bracketed form must be handled before the cut at
  // the first colon below.
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    // For "[::1]:80" the bracket closes at 4, and the 3 characters from index 1 are "::1". A
    // bracket left open gives an empty host.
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
  // The stream closes the file itself on each way out.
  std::ifstream file(path);
  std::string line;
  // Nothing is returned both for a file that can't be opened and for one with no content at all,
  // as getline fails when it extracts nothing. A file whose first line is blank gives an empty
  // text instead.
  if (!file || !std::getline(file, line)) return std::nullopt;
  // getline drops the "\n" but leaves the "\r" of a Windows line end. It has to go before trim,
  // which doesn't count it as blank and would keep the spaces in front of it.
  if (line.ends_with('\r')) line.pop_back();
  return trim(line);
}

// Holds when the text is made of letters, digits and the characters in `extra`. It also holds for
// an empty text, so callers that need one or more characters check the length themselves.
bool consistsOf(std::string_view text, std::string_view extra) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    // The cast is needed because std::isalnum is undefined for negative char values.
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

// Digits, a colon, then letters, digits, "_" and "-", as @BotFather hands them out.
bool isBotToken(std::string_view token) {
  // "123456:Ab_c-9" passes; ":Ab" fails for want of digits, "123456:" for want of a second part,
  // and "12:a:b" because a colon isn't allowed after the first one. This checks the shape alone
  // and asks nobody whether the token works.
  const auto colon = token.find(':');
  return colon != std::string_view::npos && colon > 0 && colon + 1 < token.size() &&
         token.substr(0, colon).find_first_not_of("0123456789") == std::string_view::npos &&
         consistsOf(token.substr(colon + 1), "_-");
}

// A setter takes the value as given and gives the problem with it, if any: the text after
// "--NAME: ", which echoes the value only where it cannot be a secret.
using TextSetter = std::optional<std::string> (*)(Config&, const std::string& value);
using NumberSetter = void (*)(Config&, long long value);
using SwitchSetter = void (*)(Config&, bool on);

// Decides which of an Option's three setters apply calls and how the value is parsed first. The
// setter that matches the kind must be set, since apply calls it without testing for null.
enum class Kind { Text, Number, Switch };

// One setting: its flag and variable, what --help says of it, the value it has when not set (as
// the value one would give; none where the default is no such value, e.g. "one per core"; a
// test holds it to Config's own), and how a value is taken.
struct Option {
  // Written without the leading "--", as findOption compares it with the argument after those are
  // stripped. Entries name their fields in this order, which designated initializers require in
  // C++.
  const char* flag;
  // The full name of the environment variable, looked up as it stands; it is not derived from the
  // flag.
  const char* variable;
  // Printed by usage as it is, so a text of several lines carries its own line breaks and the six
  // spaces that indent them.
  const char* help;
  // Shown and reported, but not applied by readConfig: the value in force comes from Config's own
  // initial state, so a changed default has to be changed in both places.
  const char* byDefault = nullptr;
  Kind kind = Kind::Text;
  TextSetter setText = nullptr;
  NumberSetter setNumber = nullptr;
  // The smallest number taken, inclusive. An entry that leaves it at 1 also gets the shorter
  // "positive whole number" message from apply.
  long long min = 1;
  // The largest number taken, inclusive. A Number entry has to set it: with min at 1 and max left
  // at 0, no value would pass.
  long long max = 0;
  // Appended to the limit in the "at most" message, so it starts with its own space: " seconds"
  // gives "at most 600 seconds".
  const char* unit = "";
  SwitchSetter setSwitch = nullptr;
};

// Builds a problem that shows the value: "expected 1 or 0" with maybe becomes expected 1 or 0
// ("maybe"). Setters for tokens and secrets write their messages without it, so that the value
// doesn't end up in a log.
std::string quoted(const std::string& why, const std::string& value) {
  return why + " (\"" + value + "\")";
}

// Stores the address if it passes isSafeAddress and leaves `target` as it was if not. An empty
// value is a problem here, so the gateway settings, which can be cleared, handle that case before
// calling.
std::optional<std::string> setSafeAddress(std::string& target, const std::string& value) {
  // Secrets, codes or tokens travel to these addresses: in clear only to this machine.
  if (!isSafeAddress(value)) {
    return quoted("expected an https address (http only on loopback)", value);
  }
  target = value;
  return std::nullopt;
}

// A secret given as it is, or as the first line of a file; never echoed.
std::optional<std::string> readSecret(const std::string& value, bool fromFile,
                                      std::string& secret) {
  if (!fromFile) {
    secret = value;
    return std::nullopt;
  }
  const auto line = firstLineOf(value);
  // Names the path, which is what was given, and not anything read from the file.
  if (!line) return "cannot read " + value;
  secret = *line;
  return std::nullopt;
}

// Shared by the two token settings; `fromFile` says whether `value` is the token or the path of a
// file holding it. Both write the same field, so the one applied later wins.
std::optional<std::string> setBotToken(Config& config, const std::string& value, bool fromFile) {
  std::string token;
  if (auto problem = readSecret(value, fromFile, token)) return problem;
  // An empty token is accepted and clears the field, which lets a flag undo a token set by the
  // environment. checkSignInProviders later requires token and name to be both present or both
  // empty.
  if (!token.empty() && !isBotToken(token))
    return "not a bot token (digits, a colon, then letters)";
  config.telegram.botToken = token;
  return std::nullopt;
}

// Works like setBotToken for the webhook's secret, except that an empty one is refused, as it is
// shorter than 16.
std::optional<std::string> setWebhookSecret(Config& config, const std::string& value,
                                            bool fromFile) {
  std::string secret;
  if (auto problem = readSecret(value, fromFile, secret)) return problem;
  // The size test also covers the empty text, for which consistsOf alone would hold.
  if (secret.size() < 16 || secret.size() > 256 || !consistsOf(secret, "_-")) {
    return "expected 16 to 256 letters, digits, _ or -";
  }
  config.telegram.webhookSecret = secret;
  return std::nullopt;
}

std::optional<std::string> setListen(Config& config, const std::string& value) {
  // The last colon is the one before the port; an IPv6 host has others in front of it.
  const auto colon = value.rfind(':');
  if (colon == std::string::npos) return quoted("expected host:port", value);
  std::string host = value.substr(0, colon);
  // The brackets belong to the notation and not to the address. They must go, since isLoopbackHost
  // knows "::1" and not "[::1]".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const auto port = parseNumber(std::string_view(value).substr(colon + 1));
  // An empty port, as in "localhost:", is caught by !port, because parseNumber gives nothing for
  // an empty text. The range check is what makes the narrowing to int below lossless.
  if (host.empty() || !port || *port < 0 || *port > 65535) {
    return quoted("expected host:port", value);
  }
  config.listenHost = host;
  config.listenPort = static_cast<int>(*port);
  return std::nullopt;
}

std::optional<std::string> setAllowedOrigins(Config& config, const std::string& value) {
  // Starts afresh, so a list given by flag replaces the one from the variable and isn't added to
  // it. An empty value leaves an empty list.
  config.allowedOrigins.clear();
  std::string_view rest = value;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string origin = trim(rest.substr(0, comma));
    // After the last entry there is no comma and the rest becomes empty, which ends the loop.
    // Elsewhere it moves past the comma, so each round shortens it.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (origin.empty()) continue;
    // One bad entry refuses the whole value. Entries already taken stay in `config`, which does no
    // harm as readConfig gives up on the first problem and returns no Config.
    if (origin == "null" || !isOriginShape(origin)) return quoted("not an origin", value);
    // Folded to lower case because browsers send scheme and host that way and isAllowedOrigin
    // compares exactly.
    config.allowedOrigins.push_back(toLower(origin));
  }
  return std::nullopt;
}

// Splits like setAllowedOrigins: "+7, 375" becomes "7" and "375". An empty value leaves the list
// empty, the state --help describes as any country.
std::optional<std::string> setSmsCountries(Config& config, const std::string& value) {
  config.limits.smsCountries.clear();
  std::string_view rest = value;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string code = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    // One leading plus is dropped, so "+7" and "7" are stored alike. A second one stays and fails
    // the digit check below.
    if (code.starts_with('+')) code.erase(0, 1);
    if (code.empty()) continue;
    // Calling codes have one to three digits, so a longer entry is more likely a phone number
    // given by mistake.
    if (code.size() > 3 || code.find_first_not_of("0123456789") != std::string::npos) {
      return quoted("expected country calling codes such as 7,375", value);
    }
    config.limits.smsCountries.push_back(code);
  }
  return std::nullopt;
}

// The settings, in the order --help and server/README.md list them. A new one is one entry
// here (and its row in the README, which a test holds to this table).
const Option kOptions[] = {
    {.flag = "listen",
     .variable = "VORENTA_LISTEN",
     .help = "address and port to listen on (port 0 picks a free one)",
     .byDefault = "127.0.0.1:8787",
     .setText = setListen},
    {.flag = "database",
     .variable = "VORENTA_DATABASE",
     .help =
         "sqlite:FILE or postgresql://USER@HOST/DATABASE (default: the SQLite file\n"
         "      $XDG_DATA_HOME/vorenta-server/vorenta.db; prefer the variable: flags show in ps)",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // The value may hold a password: never echo it.
       if (!parseDatabaseUrl(value)) return "expected sqlite:FILE, a file path or postgresql://…";
       // The text is kept as given and the parsed form is dropped; whoever needs the parts parses
       // it again, as defaultServerSecretPath does.
       config.database = value;
       return std::nullopt;
     }},
    {.flag = "database-password-file",
     .variable = "VORENTA_DATABASE_PASSWORD_FILE",
     .help = "file holding the PostgreSQL password (a libpq passfile works too)",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // The value is a path, not the password in it, so it may be shown. Whether the file exists
       // isn't looked at here.
       if (value.empty()) return quoted("empty path", value);
       config.databasePasswordFile = value;
       return std::nullopt;
     }},
    {.flag = "server-secret-file",
     .variable = "VORENTA_SERVER_SECRET_FILE",
     .help = "file holding the server's secret, which keys the throttling tables' digests; made\n"
             "      on the first start when missing (default: server-secret beside the SQLite\n"
             "      database, else in $XDG_DATA_HOME/vorenta-server). Servers sharing a database\n"
             "      share the file",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       if (value.empty()) return quoted("empty path", value);
       config.serverSecretFile = value;
       return std::nullopt;
     }},
    {.flag = "database-connections",
     .variable = "VORENTA_DATABASE_CONNECTIONS",
     .help = "PostgreSQL connections kept open at most by this process",
     .byDefault = "8",
     .kind = Kind::Number,
     .setNumber = [](Config& config,
                     long long n) { config.databaseConnections = static_cast<int>(n); },
     .max = 1000},
    {.flag = "database-timeout",
     .variable = "VORENTA_DATABASE_TIMEOUT",
     .help = "seconds one database call may take, waits for a connection or a lock included; a\n"
             "      call still running then is cut and answered 503",
     .byDefault = "5",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.databaseTimeout = n * kSecond; },
     .max = 600,
     .unit = " seconds"},
    {.flag = "allowed-origins",
     .variable = "VORENTA_ALLOWED_ORIGINS",
     .help =
         "comma-separated browser origins allowed to call the API, e.g. https://app.example.org\n"
         "      (the desktop program's origin vorenta://app is always allowed)",
     .setText = setAllowedOrigins},
    {.flag = "web-root",
     .variable = "VORENTA_WEB_ROOT",
     .help = "a built interface folder (dist/) to serve at / beside the API, read once at start",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // Taken without a check; an empty value clears a folder set earlier.
       config.webRoot = value;
       return std::nullopt;
     }},
    {.flag = "public-url",
     .variable = "VORENTA_PUBLIC_URL",
     .help = "the address clients use to reach this server, e.g. https://sync.example.org",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // Plain http is accepted for hosts other than loopback too, unlike in setSafeAddress. The
       // scheme matters later: an https address counts as a sign that others can reach the server.
       if (!value.starts_with("https://") && !value.starts_with("http://")) {
         return quoted("expected an http or https address", value);
       }
       config.publicUrl = value;
       return std::nullopt;
     }},
    {.flag = "tls-cert",
     .variable = "VORENTA_TLS_CERT",
     .help = "PEM certificate chain; with --tls-key the server speaks HTTPS itself",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // Stored without opening the file. That certificate and key come as a pair is checked in
       // readConfig, once both have had their chance to be set.
       config.tlsCert = value;
       return std::nullopt;
     }},
    {.flag = "tls-key",
     .variable = "VORENTA_TLS_KEY",
     .help = "PEM private key for --tls-cert",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       config.tlsKey = value;
       return std::nullopt;
     }},
    {.flag = "sms-gateway",
     .variable = "VORENTA_SMS_GATEWAY",
     .help = "https URL that receives a POST {\"to\", \"text\"} per phone code (http only on\n"
             "      loopback); without it the server runs in test mode and hands the code back to\n"
             "      the client as testCode, which it does only on loopback with no https public\n"
             "      URL and no trusted proxy in front, or with --sms-test-mode",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // Empty means no gateway, so a flag can undo the variable. setSafeAddress would refuse it
       // as not being an https address.
       if (value.empty()) {
         config.smsGateway.clear();
         return std::nullopt;
       }
       return setSafeAddress(config.smsGateway, value);
     }},
    {.flag = "sms-gateway-token",
     .variable = "VORENTA_SMS_GATEWAY_TOKEN",
     .help = "bearer token sent to the SMS gateway (prefer the variable: flags show in ps)",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       config.smsGatewayToken = value;
       return std::nullopt;
     }},
    {.flag = "sms-test-mode",
     .variable = "VORENTA_SMS_TEST_MODE",
     .help = "without a gateway, hand codes back as testCode also off loopback (never in\n"
             "      production)",
     .kind = Kind::Switch,
     .setSwitch = [](Config& config, bool on) { config.smsTestMode = on; }},
    {.flag = "mail-gateway",
     .variable = "VORENTA_MAIL_GATEWAY",
     .help =
         "https URL that receives a POST {\"to\", \"subject\", \"text\"} per e-mailed code (http\n"
         "      only on loopback). With it a registration becomes an account only once the code\n"
         "      sent to its address comes back, and passwords can be reset by e-mail; without it\n"
         "      registration makes the account at once and proves nothing of the address",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // The bearer token and every code travel to it: in clear only to this machine.
       if (value.empty()) {
         // Clearing is done here for the same reason as with the SMS gateway: the address check
         // has no room for an empty value.
         config.mailGateway.clear();
         return std::nullopt;
       }
       return setSafeAddress(config.mailGateway, value);
     }},
    {.flag = "mail-gateway-token",
     .variable = "VORENTA_MAIL_GATEWAY_TOKEN",
     .help = "bearer token sent to the mail gateway (prefer the variable: flags show in ps)",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       config.mailGatewayToken = value;
       return std::nullopt;
     }},
    {.flag = "mail-test-mode",
     .variable = "VORENTA_MAIL_TEST_MODE",
     .help = "without a mail gateway, confirm registrations and reset passwords by codes handed\n"
             "      back as testCode; only where the phone codes' test mode is allowed (never in\n"
             "      production)",
     .kind = Kind::Switch,
     .setSwitch = [](Config& config, bool on) { config.mailTestMode = on; }},
    {.flag = "mail-per-hour",
     .variable = "VORENTA_MAIL_PER_HOUR",
     .help = "e-mails the whole server sends per hour at most",
     .byDefault = "1000",
     .kind = Kind::Number,
     .setNumber = [](Config& config,
                     long long n) { config.limits.mailsPerHourOverall = static_cast<int>(n); },
     .max = 10'000'000},
    {.flag = "sms-countries",
     .variable = "VORENTA_SMS_COUNTRIES",
     .help = "comma-separated country calling codes that phone codes may go to, e.g. 7,375\n"
             "      (default: any)",
     .setText = setSmsCountries},
    {.flag = "sms-per-hour",
     .variable = "VORENTA_SMS_PER_HOUR",
     .help = "phone codes the whole server sends per hour at most",
     .byDefault = "1000",
     .kind = Kind::Number,
     .setNumber = [](Config& config,
                     long long n) { config.limits.codesPerHourOverall = static_cast<int>(n); },
     .max = 10'000'000},
    {.flag = "registrations-per-address",
     .variable = "VORENTA_REGISTRATIONS_PER_ADDRESS",
     .help = "registrations per client address per hour",
     .byDefault = "10",
     .kind = Kind::Number,
     .setNumber =
         [](Config& config, long long n) {
           // The cast loses nothing: apply has already held the number to this entry's limits,
           // which fit an int. The other narrowing setters in the table rely on the same order.
           config.limits.registrationsPerAddressPerHour = static_cast<int>(n);
         },
     .max = 10'000'000},
    {.flag = "max-clock-ahead",
     .variable = "VORENTA_MAX_CLOCK_AHEAD",
     .help = "seconds a pushed copy's stamp may be ahead of the server's clock; a push beyond\n"
             "      gets clock_ahead",
     .byDefault = "86400",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.limits.maxClockAhead = n * kSecond; },
     .max = 366 * kDay / kSecond,
     .unit = " seconds"},
    {.flag = "sms-resend-interval",
     .variable = "VORENTA_SMS_RESEND_INTERVAL",
     .help = "seconds a number waits after one phone code before it takes the next",
     .byDefault = "60",
     .kind = Kind::Number,
     .setNumber = [](Config& config,
                     long long n) { config.limits.codeResendInterval = n * kSecond; },
     .min = 0,
     .max = 3600,
     .unit = " seconds"},
    {.flag = "recent-sign-in",
     .variable = "VORENTA_RECENT_SIGN_IN",
     .help = "seconds a confirmation in the bot or a new sign-in at the provider stands as the\n"
             "      proof for changing or deleting an account that has neither password nor phone\n"
             "      (0: no confirmation counts as recent)",
     .byDefault = "300",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.limits.recentSignIn = n * kSecond; },
     .min = 0,
     .max = 3600,
     .unit = " seconds"},
    {.flag = "telegram-bot-token",
     .variable = "VORENTA_TELEGRAM_BOT_TOKEN",
     .help = "the messenger bot's token from @BotFather; turns the bot sign-in on (prefer the\n"
             "      variable or the file: flags show in ps)",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setBotToken(config, value, false);
     }},
    {.flag = "telegram-bot-token-file",
     .variable = "VORENTA_TELEGRAM_BOT_TOKEN_FILE",
     .help = "file whose first line is the bot's token",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setBotToken(config, value, true);
     }},
    {.flag = "telegram-bot-name",
     .variable = "VORENTA_TELEGRAM_BOT_NAME",
     .help = "the bot's user name without @; people are sent to https://t.me/NAME?start=TOKEN",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // Drops one leading "@", since people tend to copy the name with it and the t.me link is
       // made without.
       std::string bot = value.starts_with('@') ? value.substr(1) : value;
       // An empty name is allowed and clears the field, as with the token. Otherwise 5 to 32
       // letters, digits or "_" are taken, so "bot" is refused as too short.
       if (!bot.empty() && (bot.size() < 5 || bot.size() > 32 || !consistsOf(bot, "_"))) {
         return quoted("expected the bot's user name", value);
       }
       config.telegram.botName = bot;
       return std::nullopt;
     }},
    {.flag = "telegram-api",
     .variable = "VORENTA_TELEGRAM_API",
     .help = "the Bot API's base address (http only on loopback)",
     .byDefault = "https://api.telegram.org",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       if (auto problem = setSafeAddress(config.telegram.apiUrl, value)) return problem;
       while (config.telegram.apiUrl.ends_with('/')) config.telegram.apiUrl.pop_back();
       return std::nullopt;
     }},
    {.flag = "telegram-updates",
     .variable = "VORENTA_TELEGRAM_UPDATES",
     .help = "how the server hears of the bot's messages: polling (asks getUpdates, one server\n"
             "      process only) or webhook (registers PUBLIC_URL/api/telegram/webhook/...)",
     .byDefault = "polling",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       if (value != "polling" && value != "webhook") {
         return quoted("expected polling or webhook", value);
       }
       // The check above leaves just the two words, so whatever isn't "webhook" here is "polling".
       // What webhook needs besides is checked in checkSignInProviders.
       config.telegram.updates = value == "webhook" ? BotUpdates::Webhook : BotUpdates::Polling;
       return std::nullopt;
     }},
    {.flag = "telegram-webhook-secret",
     .variable = "VORENTA_TELEGRAM_WEBHOOK_SECRET",
     .help =
         "webhook only: 16 to 256 letters, digits, _ or -, from which the webhook's secret path\n"
         "      and secret-token header are made",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setWebhookSecret(config, value, false);
     }},
    {.flag = "telegram-webhook-secret-file",
     .variable = "VORENTA_TELEGRAM_WEBHOOK_SECRET_FILE",
     .help = "file whose first line is the webhook secret",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setWebhookSecret(config, value, true);
     }},
    {.flag = "vk-client-id",
     .variable = "VORENTA_VK_CLIENT_ID",
     .help =
         "VK ID application id; turns sign-in through VK on (VK ID proves the code exchange by\n"
         "      PKCE alone, so it takes no secret). Each provider returns to\n"
         "      PUBLIC_URL/api/auth/oauth/PROVIDER/callback: register that address with it",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // There is no secret to pair it with: checkSignInProviders leaves VK out of the
       // id-and-secret rule.
       config.vk.clientId = value;
       return std::nullopt;
     }},
    {.flag = "vk-authorize-url",
     .variable = "VORENTA_VK_AUTHORIZE_URL",
     .help = "where VK ID's sign-in page is",
     .byDefault = "https://id.vk.com/authorize",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setSafeAddress(config.vk.authorizeUrl, value);
     }},
    {.flag = "vk-token-url",
     .variable = "VORENTA_VK_TOKEN_URL",
     .help = "where VK ID exchanges the code",
     .byDefault = "https://id.vk.com/oauth2/auth",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setSafeAddress(config.vk.tokenUrl, value);
     }},
    {.flag = "vk-userinfo-url",
     .variable = "VORENTA_VK_USERINFO_URL",
     .help = "where VK ID tells who signed in",
     .byDefault = "https://id.vk.com/oauth2/user_info",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setSafeAddress(config.vk.userInfoUrl, value);
     }},
    {.flag = "yandex-client-id",
     .variable = "VORENTA_YANDEX_CLIENT_ID",
     .help =
         "Yandex OAuth application's ClientID; with the secret it turns sign-in through Yandex\n"
         "      on",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       config.yandex.clientId = value;
       return std::nullopt;
     }},
    {.flag = "yandex-client-secret",
     .variable = "VORENTA_YANDEX_CLIENT_SECRET",
     .help = "Yandex OAuth application's Client secret (prefer the variable or the file)",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // Given directly, the secret can't fail and is stored as it is, without trimming. The file
       // variant below trims its first line.
       return readSecret(value, false, config.yandex.clientSecret);
     }},
    {.flag = "yandex-client-secret-file",
     .variable = "VORENTA_YANDEX_CLIENT_SECRET_FILE",
     .help = "file whose first line is the Yandex client secret",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // readSecret writes its target only after the file was read, so a failure leaves an earlier
       // secret in place.
       return readSecret(value, true, config.yandex.clientSecret);
     }},
    {.flag = "yandex-authorize-url",
     .variable = "VORENTA_YANDEX_AUTHORIZE_URL",
     .help = "where Yandex's sign-in page is",
     .byDefault = "https://oauth.yandex.ru/authorize",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setSafeAddress(config.yandex.authorizeUrl, value);
     }},
    {.flag = "yandex-token-url",
     .variable = "VORENTA_YANDEX_TOKEN_URL",
     .help = "where Yandex exchanges the code",
     .byDefault = "https://oauth.yandex.ru/token",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setSafeAddress(config.yandex.tokenUrl, value);
     }},
    {.flag = "yandex-userinfo-url",
     .variable = "VORENTA_YANDEX_USERINFO_URL",
     .help = "where Yandex tells who signed in",
     .byDefault = "https://login.yandex.ru/info?format=json",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setSafeAddress(config.yandex.userInfoUrl, value);
     }},
    {.flag = "google-client-id",
     .variable = "VORENTA_GOOGLE_CLIENT_ID",
     .help = "Google OAuth client id; with the secret it turns sign-in through Google on",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       config.google.clientId = value;
       return std::nullopt;
     }},
    {.flag = "google-client-secret",
     .variable = "VORENTA_GOOGLE_CLIENT_SECRET",
     .help = "Google OAuth client secret (prefer the variable or the file)",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return readSecret(value, false, config.google.clientSecret);
     }},
    {.flag = "google-client-secret-file",
     .variable = "VORENTA_GOOGLE_CLIENT_SECRET_FILE",
     .help = "file whose first line is the Google client secret",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return readSecret(value, true, config.google.clientSecret);
     }},
    {.flag = "google-authorize-url",
     .variable = "VORENTA_GOOGLE_AUTHORIZE_URL",
     .help = "where Google's sign-in page is",
     .byDefault = "https://accounts.google.com/o/oauth2/v2/auth",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setSafeAddress(config.google.authorizeUrl, value);
     }},
    {.flag = "google-token-url",
     .variable = "VORENTA_GOOGLE_TOKEN_URL",
     .help = "where Google exchanges the code",
     .byDefault = "https://oauth2.googleapis.com/token",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       return setSafeAddress(config.google.tokenUrl, value);
     }},
    {.flag = "google-issuer",
     .variable = "VORENTA_GOOGLE_ISSUER",
     .help = "the ID token's issuer",
     .byDefault = "https://accounts.google.com",
     .setText = [](Config& config, const std::string& value) -> std::optional<std::string> {
       // Only an empty issuer is refused; the value isn't held to the address rule that the URLs
       // around it follow.
       if (value.empty()) return std::string("empty");
       config.google.issuer = value;
       return std::nullopt;
     }},
    {.flag = "trust-forwarded-for",
     .variable = "VORENTA_TRUST_FORWARDED_FOR",
     .help =
         "take the client address from X-Forwarded-For, as the proxies in front append it (only\n"
         "      behind a proxy that sets it; the server then counts as reachable by others, see\n"
         "      --sms-gateway)",
     .kind = Kind::Switch,
     .setSwitch = [](Config& config, bool on) { config.trustForwardedFor = on; }},
    {.flag = "trusted-proxies",
     .variable = "VORENTA_TRUSTED_PROXIES",
     .help = "with --trust-forwarded-for: proxies in a row in front of the server, each appending\n"
             "      to X-Forwarded-For; the client is the entry this many from the right",
     .byDefault = "1",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.trustedProxies = static_cast<int>(n); },
     .max = 32},
    {.flag = "threads",
     .variable = "VORENTA_THREADS",
     .help = "threads running the event loop that reads and writes every connection\n"
             "      (default: processor cores)",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.threads = static_cast<int>(n); },
     .max = 256},
    {.flag = "workers",
     .variable = "VORENTA_WORKERS",
     .help = "threads for blocking work: password hashing and the database",
     .byDefault = "16",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.workers = static_cast<int>(n); },
     .max = 1024},
    {.flag = "max-connections",
     .variable = "VORENTA_MAX_CONNECTIONS",
     .help = "open connections served at once; more wait in the accept queue",
     .byDefault = "10000",
     .kind = Kind::Number,
     .setNumber = [](Config& config,
                     long long n) { config.http.maxConnections = static_cast<int>(n); },
     .max = 1'000'000},
    {.flag = "request-timeout",
     .variable = "VORENTA_REQUEST_TIMEOUT",
     .help = "seconds for a whole request, head and body, to arrive",
     .byDefault = "30",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.http.requestTimeout = n * kSecond; },
     .max = 3600,
     .unit = " seconds"},
    {.flag = "idle-timeout",
     .variable = "VORENTA_IDLE_TIMEOUT",
     .help = "seconds a kept-alive connection may wait for its next request",
     .byDefault = "60",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.http.idleTimeout = n * kSecond; },
     .max = 3600,
     .unit = " seconds"},
    {.flag = "max-header-bytes",
     .variable = "VORENTA_MAX_HEADER_BYTES",
     .help = "bytes of request line and headers; more is refused with 431",
     .byDefault = "16384",
     .kind = Kind::Number,
     .setNumber = [](Config& config,
                     long long n) { config.http.maxHeaderBytes = static_cast<std::size_t>(n); },
     .min = 1024,
     .max = 1 << 20},
    {.flag = "max-headers",
     .variable = "VORENTA_MAX_HEADERS",
     .help = "headers per request; more is refused with 431",
     .byDefault = "100",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.http.maxHeaders = static_cast<int>(n); },
     .max = 10000},
    {.flag = "shutdown-grace",
     .variable = "VORENTA_SHUTDOWN_GRACE",
     .help = "seconds requests in flight may take to finish after SIGTERM",
     .byDefault = "3",
     .kind = Kind::Number,
     .setNumber = [](Config& config, long long n) { config.http.shutdownGrace = n * kSecond; },
     .max = 3600,
     .unit = " seconds"},
    {.flag = "password-memory-kib",
     .variable = "VORENTA_PASSWORD_MEMORY_KIB",
     .help = "argon2id memory per hash in KiB (OWASP's floor is 19456)",
     .byDefault = "65536",
     .kind = Kind::Number,
     .setNumber =
         [](Config& config, long long n) {
           // KiB to bytes by a shift of 10: the default 65536 becomes 67108864 bytes, which is 64
           // MiB. The largest value taken, 4 << 20 KiB, is 4 GiB.
           config.passwordCost.memoryBytes = static_cast<std::size_t>(n) << 10;
         },
     .min = 8,
     .max = std::int64_t{4} << 20},
    {.flag = "password-passes",
     .variable = "VORENTA_PASSWORD_PASSES",
     .help = "argon2id passes",
     .byDefault = "2",
     .kind = Kind::Number,
     .setNumber =
         [](Config& config, long long n) {
           config.passwordCost.passes = static_cast<unsigned long long>(n);
         },
     .max = 64},
    {.flag = "password-concurrency",
     .variable = "VORENTA_PASSWORD_CONCURRENCY",
     .help = "password hashes computed at once (default: processor cores)",
     .kind = Kind::Number,
     .setNumber = [](Config& config,
                     long long n) { config.passwordCost.concurrency = static_cast<unsigned>(n); },
     .max = 1024},
    {.flag = "bench-routes",
     .variable = "VORENTA_BENCH_ROUTES",
     .help = "add /bench/trivial, a do-nothing handler used by the benchmark",
     .kind = Kind::Switch,
     .setSwitch = [](Config& config, bool on) { config.benchRoutes = on; }},
};

// Looks a flag up by its exact name, without "--", and gives null when there is none. The pointer
// leads into the static table and stays valid for the whole run.
const Option* findOption(std::string_view flag) {
  for (const auto& option : kOptions) {
    if (flag == option.flag) return &option;
  }
  return nullptr;
}

// Takes `value` for the option; gives the problem, naming the flag.
std::optional<std::string> apply(Config& config, const Option& option, const std::string& value) {
  // Puts the flag in front of a setter's bare text, as in "--listen: expected host:port". For a
  // variable, readConfig adds the variable's name before that.
  const auto named = [&](const std::string& problem) {
    return "--" + std::string(option.flag) + ": " + problem;
  };
  // Each branch parses and checks before it calls the setter, so number and switch setters have no
  // way to fail and see accepted values only.
  switch (option.kind) {
    case Kind::Text:
      if (auto problem = option.setText(config, value)) return named(*problem);
      break;
    case Kind::Switch: {
      const auto on = parseSwitch(value);
      if (!on) return named(quoted("expected 1 or 0", value));
      option.setSwitch(config, *on);
      break;
    }
    case Kind::Number: {
      const auto number = parseNumber(value);
      // Text that is no number and a number too small share one message. For database-connections
      // both "x" and "0" give "expected a positive whole number"; for max-header-bytes "512" gives
      // "expected a whole number from 1024 to 1048576".
      if (!number || *number < option.min) {
        return named(quoted(option.min == 1
                                ? std::string("expected a positive whole number")
                                : "expected a whole number from " + std::to_string(option.min) +
                                      " to " + std::to_string(option.max),
                            value));
      }
      // Tested apart from the minimum so that the message can name the limit and its unit:
      // --database-timeout=700 gives "at most 600 seconds". A number beyond long long was already
      // refused above as no number.
      if (*number > option.max) {
        return named(quoted("at most " + std::to_string(option.max) + option.unit, value));
      }
      option.setNumber(config, *number);
      break;
    }
  }
  return std::nullopt;
}

// Builds the --help text from the table, in its order, so a new entry shows up without a change
// here.
std::string usage() {
  std::string text =
      "Usage: vorenta-server [options]\n\n"
      "The Vorenta sync server. Every option can also be set by its environment variable;\n"
      "a flag wins over the variable. Switches take 1/0, true/false, yes/no.\n\n";
  for (const auto& option : kOptions) {
    text += "  --";
    text += option.flag;
    // A switch stands alone on the command line, so it is listed without "=VALUE", though
    // readConfig takes one after "=".
    text += option.kind == Kind::Switch ? "" : "=VALUE";
    text += "  (";
    text += option.variable;
    text += ")\n      ";
    text += option.help;
    // Entries without a default value print none here; where it needs words, such as "processor
    // cores", their help text carries it.
    if (option.byDefault != nullptr) {
      text += " (default ";
      text += option.byDefault;
      text += ")";
    }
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

// The bot and the providers each need all their parts, and a public address to come back to.
std::optional<std::string> checkSignInProviders(const Config& config) {
  // providerName's result is used below as the start of the flag names and as a part of the
  // callback path, so it must match the flags in the table: "yandex" gives "--yandex-client-id".
  for (const SocialProvider which : kSocialProviders) {
    const auto& provider = config.provider(which);
    const std::string name(providerName(which));
    // Comparing the two empty() results finds the case where exactly one is set; both set and both
    // empty pass.
    if (which != SocialProvider::Vk && provider.clientId.empty() != provider.clientSecret.empty()) {
      std::string problem = "--" + name;
      problem += "-client-id and --";
      problem += name;
      problem += "-client-secret go together";
      return problem;
    }
    // A provider that isn't turned on needs no public address, so a server without social sign-in
    // can leave it out.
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
  // Either one without the other is refused, the same comparison as for the provider's id and
  // secret.
  if (telegram.botToken.empty() != telegram.botName.empty()) {
    return std::string("--telegram-bot-token and --telegram-bot-name go together");
  }
  // The webhook's needs count only while the bot is turned on: --telegram-updates=webhook without
  // a bot passes.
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

}  // namespace

// Lists the settings in table order with flag, variable and default, for callers outside this unit
// that can't see the table. A setting without a default value gets an empty text, so null doesn't
// leave this function.
std::vector<SettingName> settingNames() {
  std::vector<SettingName> names;
  for (const auto& option : kOptions) {
    names.push_back({option.flag, option.variable, option.byDefault ? option.byDefault : ""});
  }
  return names;
}

// Gives a name for messages that shows both ways to set a thing: "sms-gateway" becomes
// "VORENTA_SMS_GATEWAY (--sms-gateway)". The flag comes without its dashes.
std::string describeSetting(std::string_view flag) {
  const Option* option = findOption(flag);
  // A flag the table doesn't know still gives a readable text, with "VORENTA_?" as the variable,
  // and no failure.
  const std::string variable = option != nullptr ? option->variable : "VORENTA_?";
  return variable + " (--" + std::string(flag) + ")";
}

// Judges the text alone and resolves no names, so another name that points to this machine doesn't
// count. The host must come without brackets or port, and in lower case; urlHost and setListen
// remove the brackets.
bool isLoopbackHost(std::string_view host) {
  if (host == "::1" || host == "localhost") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (!host.starts_with("127.")) return false;
  int parts = 1;
  for (const char c : host) {
    if (c == '.') {
      ++parts;
    } else if (c < '0' || c > '9') {
      // A letter ends it, so a host name such as "127.0.0.1.example.org" isn't taken for loopback
      // despite how it starts.
      return false;
    }
  }
  // "127.1" has two parts and is refused. "127.0.0." counts four, the last one empty, hence the
  // test for a trailing dot.
  return parts == 4 && !host.ends_with('.');
}

// The names are part of flags, messages and callback addresses, so changing one changes what users
// type and what is registered with the provider.
std::string_view providerName(SocialProvider provider) {
  switch (provider) {
    case SocialProvider::Vk:
      return "vk";
    case SocialProvider::Yandex:
      return "yandex";
    case SocialProvider::Google:
      return "google";
  }
  // Reached only for a value outside the enumeration; leaving out a default branch lets compilers
  // warn when a new provider isn't handled.
  return {};
}

// The reverse of providerName, found by trying the known providers, so the two can't disagree.
// Matching is exact, and an unknown name gives nothing.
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
      // Google leaves the switch and is returned below, which also gives the function a result for
      // a value outside the enumeration.
      break;
  }
  return google;
}

OAuthSettings& Config::provider(SocialProvider which) {
  // Reuses the const overload so that the choice is written once. std::as_const picks that
  // overload, without which this one would call itself forever. Casting const away is allowed
  // because this overload runs on a Config that isn't const.
  return const_cast<OAuthSettings&>(std::as_const(*this).provider(which));
}

bool Config::isAllowedOrigin(std::string_view origin) const {
  if (origin == kDesktopOrigin) return true;
  return std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) != allowedOrigins.end();
}

namespace {

// Follows the XDG convention: $XDG_DATA_HOME, else $HOME/.local/share, else the working directory.
// A variable that is set but empty counts as not set; otherwise the folder would land at the root.
// Nothing is created here.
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

// Picks a place that goes with the database: for a SQLite file in /srv/data the result is
// /srv/data/server-secret, so moving the folder moves both. For any other database, or a text that
// doesn't parse, it is the data folder.
std::string defaultServerSecretPath(const std::string& database, const Environment& environment) {
  const auto url = parseDatabaseUrl(database);
  if (url && url->kind == DatabaseKind::Sqlite) {
    const auto slash = url->location.rfind('/');
    // A bare file name has no slash and means the working directory. For a file right under the
    // root the slash is at 0, the folder part is empty, and the result is "/server-secret".
    return (slash == std::string::npos ? std::string(".") : url->location.substr(0, slash)) +
           "/server-secret";
  }
  return dataFolder(environment) + "/server-secret";
}

// Gives a complete Config, the help text, or the first problem found; it doesn't collect several.
// It prints nothing and doesn't exit, which leaves the reaction to the caller.
std::variant<Config, ConfigHelp, std::string> readConfig(const std::vector<std::string>& args,
                                                         const Environment& environment) {
  Config config;
  // Variables go first so that flags can overwrite them. They are applied in table order, not in
  // the environment's: when both a token and its -file variant are set as variables, the file's
  // entry comes later and wins.
  for (const auto& option : kOptions) {
    // An unset variable is skipped, while one set to an empty text is applied like any other
    // value: it turns a switch off, clears a list and is refused for a number.
    if (auto value = environment(option.variable)) {
      if (auto error = apply(config, option, *value)) {
        // The problem already starts with the flag, so the message names both: "VORENTA_LISTEN
        // --listen: expected host:port".
        return std::string(option.variable) + " " + *error;
      }
    }
  }
  // A flag given twice is applied twice, and the later value stands. The index is moved inside the
  // loop when a value is a separate argument.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Ends the reading at once, so arguments after it aren't checked. A "--help" that follows a
    // flag waiting for its value is taken as that value and doesn't get here.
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
    // Tests whether a value was given, not whether it is empty: "--web-root=" has an empty value
    // and takes nothing from the next argument.
    if (!value) {
      if (option->kind == Kind::Switch) {
        // A switch without "=" is on and leaves the next argument alone. "--sms-test-mode 0"
        // therefore fails on the stray "0"; turning it off takes "--sms-test-mode=0".
        value = "1";
      } else if (i + 1 < args.size()) {
        // The next argument is the value whatever it looks like, even with leading dashes; the
        // increment keeps the loop from reading it again as a flag.
        value = args[++i];
      } else {
        return "--" + std::string(arg) + " needs a value";
      }
    }
    if (auto error = apply(config, *option, *value)) return *error;
  }
  // From here on the checks look at several settings at once, so they have to wait until variables
  // and flags have both been applied; a certificate may come from one and its key from the other.
  if (config.tlsCert.empty() != config.tlsKey.empty()) {
    return std::string("--tls-cert and --tls-key go together");
  }
  // Test mode hands every code to whoever asks: a server others can reach must not run in it
  // by accident. A loopback listener is reachable from elsewhere once a proxy forwards to it,
  // which trusting X-Forwarded-For says there is.
  const char* reachable = !isLoopbackHost(config.listenHost)         ? "it listens beyond loopback"
                          : config.publicUrl.starts_with("https://") ? "its public URL is https"
                          : config.trustForwardedFor
                              ? "it trusts X-Forwarded-For, so a proxy brings it clients"
                              : nullptr;
  // All three conditions must hold: no gateway to send through, no explicit consent by
  // --sms-test-mode, and a sign that others can reach the server. `reachable` doubles as the
  // reason in the message, and the first sign that applies is the one named.
  if (config.smsGateway.empty() && !config.smsTestMode && reachable) {
    return std::string("VORENTA_SMS_GATEWAY (--sms-gateway) is not set, and ") + reachable +
           ": in test mode every phone code would be handed to whoever asked for it, which "
           "is allowed only on a server no one else reaches. Set VORENTA_SMS_GATEWAY, or "
           "--sms-test-mode for a test server others can reach";
  }
  // The mail codes' test mode goes where the phone codes' may, and no further.
  if (config.mailTestMode && !config.mailGateway.empty()) {
    return std::string("--mail-test-mode and --mail-gateway exclude each other");
  }
  // An SMS gateway doesn't lift this one: a server others can reach needs --sms-test-mode for the
  // mail codes' test mode even when its phone codes are really sent.
  if (config.mailTestMode && !config.smsTestMode && reachable) {
    return std::string("--mail-test-mode is set, and ") + reachable +
           ": every e-mailed code would be handed to whoever asked for it. It goes only where "
           "the phone codes' test mode may: on a server no one else reaches, or with "
           "--sms-test-mode";
  }
  if (auto problem = checkSignInProviders(config)) return *problem;
  // Filled in last, so that an empty value, given or left, means the default file. The "sqlite:"
  // prefix puts it in the form the setting itself takes.
  if (config.database.empty()) config.database = "sqlite:" + defaultDatabasePath(environment);
  if (config.serverSecretFile.empty()) {
    // Depends on the database chosen just above, so the two steps can't be swapped: with
    // config.database still empty, the secret's place could not follow the default database file.
    config.serverSecretFile = defaultServerSecretPath(config.database, environment);
  }
  return config;
}

}  // namespace vorenta::server
