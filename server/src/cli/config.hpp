// Settings of vorenta-server: defaults, VORENTA_* environment variables and the matching flags
// (a flag wins over the variable). Everything a deployment may change lives here.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/clock.hpp"
#include "vorenta/app_origin.hpp"

namespace vorenta::server {

/// The origin of the desktop program's pages, as the desktop host serves them.
inline constexpr std::string_view kDesktopOrigin = vorenta::kAppOrigin;

/// argon2id cost. OWASP's floor is 19 MiB and two passes; the default is libsodium's
/// interactive level, above it.
struct PasswordCost {
  unsigned long long passes = 2;
  std::size_t memoryBytes = std::size_t{64} << 20;
  /// Hashes computed at once; more wait. Bounds memory at concurrency x memoryBytes.
  unsigned concurrency = 0;  // 0: one per processor core

  bool operator==(const PasswordCost&) const = default;
};

struct Limits {
  std::size_t maxBodyBytes = std::size_t{5} << 20;
  std::size_t maxAvatarBytes = std::size_t{256} << 10;
  std::size_t maxNameChars = 60;
  std::size_t maxPasswordBytes = 1024;

  Millis accessLifetime = 15 * kMinute;
  Millis refreshLifetime = 60 * kDay;
  /// A refresh token renewed again within this time still works (two renewals racing).
  Millis refreshGrace = 10 * kSecond;

  Millis codeLifetime = 5 * kMinute;
  Millis codeResendInterval = 60 * kSecond;
  int codesPerHour = 5;  // per number and holder
  int codeAttempts = 5;
  /// Wrong codes are counted per number and holder (the client address that asked, or the
  /// session of a step-up) within the window: the first few cost nothing, each further one
  /// doubles the wait before the holder's next attempt, up to the longest.
  Millis codeFailureWindow = kDay;
  int codeFreeFailures = 5;
  Millis codeFirstDelay = kMinute;
  Millis codeLongestDelay = kDay;
  /// Wrong codes for one number from all holders: beyond this a holder that has failed on it
  /// gets no free failures; a holder with none is still heard.
  int codeFailuresPerNumber = 10;
  /// Sign-in codes one number takes per hour from all clients together (step-up codes, asked
  /// for by the account's own session, do not count).
  int codesPerNumberPerHour = 10;
  int codeRequestsPerAddressPerHour = 10;
  /// Codes sent per hour by the whole server (SMS cost a little each).
  int codesPerHourOverall = 1000;
  /// Codes checked per hour (wrong ones; a right one is not counted), per address and overall.
  int codeChecksPerAddressPerHour = 30;
  int codeChecksPerHourOverall = 10000;
  /// Country calling codes ("7", "375") that phone codes may go to; empty: any.
  std::vector<std::string> smsCountries;

  /// Password attempts are counted per account and client address: the first few failures
  /// cost nothing, each further one doubles the wait before the next, up to the longest.
  Millis loginWindow = 15 * kMinute;
  int loginFreeFailures = 5;
  Millis loginFirstDelay = kSecond;
  Millis loginLongestDelay = 15 * kMinute;
  /// Failures on one account from all addresses: beyond this an address that has failed on it
  /// gets no free failures; an address with none is still heard.
  int loginFailuresPerAccount = 10;
  /// Failures from one address on all accounts; beyond this the address waits for the window.
  int loginFailuresPerAddress = 50;
  int registrationsPerAddressPerHour = 10;

  int historyCopies = 20;
  /// How far ahead of the server's clock a pushed stamp may be (a device's clock running fast).
  Millis maxClockAhead = kDay;

  /// Codes mailed to an address (with a mail gateway): a registration waits this long for its
  /// code, a password reset this long; each takes this many wrong codes.
  Millis registrationLifetime = kDay;
  Millis passwordResetLifetime = kHour;
  int emailCodeAttempts = 5;
  /// Mails to one address asked for from one client address: one per interval, so many an hour.
  Millis mailResendInterval = 60 * kSecond;
  int mailsPerAddressPerHour = 5;
  /// Mails the whole server sends per hour.
  int mailsPerHourOverall = 1000;
  int passwordResetsPerAddressPerHour = 10;

  /// Messenger and social sign-in: a bot token lives this long; the state of a redirect, from
  /// the provider's start page to its callback, this long; the refresh token handed back in the
  /// return address works once within this time.
  Millis botLoginLifetime = 180 * kSecond;
  Millis oauthAttemptLifetime = 10 * kMinute;
  Millis handoffLifetime = 60 * kSecond;
  /// Sign-ins started anonymously (bot tokens, provider redirects) per client address.
  int providerStartsPerAddressPerHour = 60;
  /// An account with neither a password nor a phone confirms a change of its sign-in methods or
  /// its deletion in the messenger or by signing in at its provider again; the confirmation
  /// stands this long, and a step-up waits for it at most stepUpLifetime.
  Millis recentSignIn = 5 * kMinute;
  Millis stepUpLifetime = 10 * kMinute;

  bool operator==(const Limits&) const = default;
};

/// Bounds of the HTTP layer. The defaults hold against slow, idle and oversized clients by
/// themselves; a reverse proxy in front is still welcome (see server/README.md).
struct HttpLimits {
  /// Open connections served at once; further ones wait in the kernel's accept queue.
  int maxConnections = 10000;
  /// The whole request, head and body, must arrive within this time.
  Millis requestTimeout = 30 * kSecond;
  /// A kept-alive connection with no new request is closed after this time.
  Millis idleTimeout = 60 * kSecond;
  /// Request line and headers together; more is refused with 431.
  std::size_t maxHeaderBytes = std::size_t{16} << 10;
  int maxHeaders = 100;
  /// On SIGTERM: time for requests in flight to finish before the process exits anyway.
  Millis shutdownGrace = 3 * kSecond;

  bool operator==(const HttpLimits&) const = default;
};

/// The social sign-in providers, in the order the interface shows them.
enum class SocialProvider { Vk, Yandex, Google };
inline constexpr SocialProvider kSocialProviders[] = {SocialProvider::Vk, SocialProvider::Yandex,
                                                      SocialProvider::Google};
/// "vk", "yandex", "google": the name in addresses and settings.
std::string_view providerName(SocialProvider provider);
std::optional<SocialProvider> providerNamed(std::string_view name);

/// One social provider's client registration and addresses (authorization code flow).
struct OAuthSettings {
  std::string clientId{};
  std::string clientSecret{};
  std::string authorizeUrl{};
  std::string tokenUrl{};
  /// Where the account's identity is read with the access token; unused by the OpenID Connect
  /// provider, whose ID token carries it.
  std::string userInfoUrl{};
  /// The ID token's expected issuer (OpenID Connect only).
  std::string issuer{};

  bool enabled() const { return !clientId.empty(); }

  bool operator==(const OAuthSettings&) const = default;
};

/// How the server hears of messages to its bot.
enum class BotUpdates { Polling, Webhook };

struct TelegramSettings {
  std::string botToken;
  /// The bot's user name, without "@": the sign-in address is https://t.me/<name>?start=<token>.
  std::string botName;
  std::string apiUrl = "https://api.telegram.org";
  BotUpdates updates = BotUpdates::Polling;
  /// Webhook only: the path's secret and the secret-token header are derived from it.
  std::string webhookSecret;

  bool enabled() const { return !botToken.empty(); }

  bool operator==(const TelegramSettings&) const = default;
};

struct Config {
  std::string listenHost = "127.0.0.1";
  int listenPort = 8787;
  /// "sqlite:PATH" (a bare path too) or "postgresql://…"; see database_url.hpp.
  std::string database;
  /// A file holding the PostgreSQL password, so it need not sit in the URL.
  std::string databasePasswordFile;
  /// The file holding the server's secret (server_secret.hpp); empty: a secret of this process
  /// alone, kept nowhere (readConfig always names a file).
  std::string serverSecretFile;
  /// PostgreSQL connections this process keeps open at most.
  int databaseConnections = 8;
  /// The longest one database call may take, waits for a connection or a lock included; a
  /// call still running then is cut and its request answered 503.
  Millis databaseTimeout = 5 * kSecond;
  /// Browser origins allowed besides kDesktopOrigin, exactly as browsers send them.
  std::vector<std::string> allowedOrigins;
  std::string publicUrl;
  /// The built interface served at / (the browser edition); empty: the API alone.
  std::string webRoot;
  std::string tlsCert;
  std::string tlsKey;
  std::string smsGateway;
  std::string smsGatewayToken;
  /// Without a gateway codes go back to the client; allowed off loopback only when asked for.
  bool smsTestMode = false;
  /// Where e-mailed codes go; without it (and without its test mode) registration proves
  /// nothing of the address and there is no password reset.
  std::string mailGateway;
  std::string mailGatewayToken;
  /// Without a mail gateway, e-mailed codes are handed back; allowed where smsTestMode would be.
  bool mailTestMode = false;
  bool trustForwardedFor = false;
  /// Proxies in a row in front of the server, each appending to X-Forwarded-For: the client is
  /// the entry this many from the right.
  int trustedProxies = 1;
  /// Threads running the event loop (every connection's reading and writing); 0: one per core.
  int threads = 0;
  /// Threads for blocking work (password hashing and the database), which never runs on the
  /// event loop.
  int workers = 16;
  TelegramSettings telegram;
  OAuthSettings vk{.authorizeUrl = "https://id.vk.com/authorize",
                   .tokenUrl = "https://id.vk.com/oauth2/auth",
                   .userInfoUrl = "https://id.vk.com/oauth2/user_info"};
  OAuthSettings yandex{.authorizeUrl = "https://oauth.yandex.ru/authorize",
                       .tokenUrl = "https://oauth.yandex.ru/token",
                       .userInfoUrl = "https://login.yandex.ru/info?format=json"};
  OAuthSettings google{.authorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth",
                       .tokenUrl = "https://oauth2.googleapis.com/token",
                       .issuer = "https://accounts.google.com"};
  /// Adds /bench/trivial, a handler that does no work, for the benchmark's baseline.
  bool benchRoutes = false;
  PasswordCost passwordCost;
  Limits limits;
  HttpLimits http;

  bool isAllowedOrigin(std::string_view origin) const;
  /// Whether e-mailed codes prove addresses (and reset passwords): a mail gateway or its test
  /// mode.
  bool provesEmail() const { return !mailGateway.empty() || mailTestMode; }
  /// The public URL without a trailing slash: what the API's paths are appended to.
  std::string publicBase() const;
  const OAuthSettings& provider(SocialProvider which) const;
  OAuthSettings& provider(SocialProvider which);

  bool operator==(const Config&) const = default;
};

/// 127.0.0.0/8, ::1 or localhost.
bool isLoopbackHost(std::string_view host);

/// A setting's two names, its flag (without "--") and its environment variable, and its default
/// as a value one could give (empty where the default is no such value).
struct SettingName {
  std::string_view flag;
  std::string_view variable;
  std::string_view byDefault;
};
/// Every setting, in the order --help lists them.
std::vector<SettingName> settingNames();
/// How a message names a setting to the operator: "VORENTA_X (--x)".
std::string describeSetting(std::string_view flag);

using Environment = std::function<std::optional<std::string>(const char* name)>;

struct ConfigHelp {
  std::string text;
};

/// Reads the settings. Gives the usage text for --help, or an error message for a bad value.
std::variant<Config, ConfigHelp, std::string> readConfig(const std::vector<std::string>& args,
                                                         const Environment& environment);

/// The database used when none is configured: $XDG_DATA_HOME/vorenta-server/vorenta.db.
std::string defaultDatabasePath(const Environment& environment);
/// The server's secret when no file is configured: beside an SQLite database, else in the
/// data folder.
std::string defaultServerSecretPath(const std::string& database, const Environment& environment);

}  // namespace vorenta::server
