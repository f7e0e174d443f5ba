// Sign-in through the messenger bot. The interface asks for a one-time token, bound to it by a
// secret it keeps or an HttpOnly cookie, and opens https://t.me/<bot>?start=<token>; the user
// presses Start, the messenger sends the bot "/start <token>", and the bot answers with a
// message naming the device and the time of the sign-in and a button to confirm it. The press
// confirms it for the account of the messenger's user id, and the next check of the token by
// the interface that holds its secret answers the sign-in, once. Tokens live 180 s. The same
// button confirms a step-up (a change of sign-in methods or a deletion) for an account of the
// messenger alone. The server hears of the messages and presses from the Bot API, by webhook or
// by long polling getUpdates.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config.hpp"
#include "services/accounts.hpp"
#include "services/clock.hpp"
#include "services/random.hpp"
#include "storage/storage.hpp"
#include "vorenta/json.hpp"

namespace vorenta::server {

/// The header in which the Bot API repeats the webhook's secret token.
inline constexpr std::string_view kBotSecretHeader = "X-Telegram-Bot-Api-Secret-Token";
/// The cookie that binds a bot token to the browser that asked for it, when its page keeps no
/// secret of its own.
inline constexpr std::string_view kBotSignInCookie = "vorenta_bot_sign_in";

/// What "/start <token>" in a private message tells.
struct BotStart {
  std::string token;
  std::string userId;  // the messenger's user id, in decimal
  std::string chatId;
  std::optional<std::string> name;
  std::optional<std::string> userName;  // without "@"
};

/// The start command of an update, when it holds one from a person (not a bot).
std::optional<BotStart> readBotStart(const JsonValue& update);

/// The press of a button under one of the bot's messages (a callback query).
struct BotPress {
  std::string queryId;
  std::string userId;
  std::string chatId;
  std::string messageId;
  std::string data;
  std::optional<std::string> name;
  std::optional<std::string> userName;
};

/// The button press of an update, when it holds one from a person under a message.
std::optional<BotPress> readBotPress(const JsonValue& update);

/// One call of the Bot API: the method and its parameters as a JSON object.
struct BotCall {
  std::string method;
  std::string parameters;
};

/// The webhook's path segment and its secret-token header, both made from the configured
/// secret: the path may show in a proxy's log, the header never does, so a logged path does not
/// give the header away.
struct WebhookSecrets {
  std::string path;
  std::string header;
};
WebhookSecrets webhookSecrets(std::string_view secret);

class BotSignIn {
 public:
  BotSignIn(const Config& config, AccountService& accounts, Storage& storage, const Clock& clock,
            Random& random);

  bool enabled() const { return config_.telegram.enabled(); }

  struct Started {
    std::string token;
    std::string botUrl;
    /// A Set-Cookie value binding the token to this browser; empty when the page sent a secret.
    std::string cookie;
  };
  /// A fresh token and the bot's address, bound to `secret` (the page's own, 43 to 128
  /// characters of URL-safe base64) or, without one, to a new cookie. `userAgent` names the
  /// device in the bot's message. NotConfigured without a bot, BadRequest for a malformed
  /// secret, RateLimited.
  Started start(std::string_view client, std::string_view secret, std::string_view userAgent);
  /// None while the user has not confirmed; the sign-in once confirmed. Answers only the
  /// holder of the token's secret or cookie; refuses with CodeExpired for a token that expired,
  /// was answered already, never existed or is someone else's.
  std::optional<SignIn> check(std::string_view token, std::string_view secret,
                              std::optional<std::string_view> cookie);

  /// One update from the Bot API: a start gets the message with its button, a press confirms
  /// what the button stands for. Gives the calls that answer it (none for other updates).
  std::vector<BotCall> receive(const JsonValue& update);

  /// Asks the messenger user `subject` to confirm a step-up for `purpose`, requested by the
  /// device `userAgent` names; false when the Bot API did not take the message.
  bool askToConfirm(std::string_view subject, std::string_view stepUpToken, StepUpPurpose purpose,
                    std::string_view userAgent);

  /// Whether a webhook request carries our path and header (each compared in constant time).
  bool isOurWebhook(std::string_view path, std::optional<std::string_view> header) const;

  /// Until `stop`: by polling, reads updates from getUpdates; by webhook, registers it with the
  /// Bot API (PUBLIC_URL/api/telegram/webhook/<path>), retrying until it is taken.
  void run(const std::stop_token& stop);
  /// Makes a call of the Bot API; false (and a line in the log) when it failed.
  bool send(const BotCall& call, const std::stop_token& stop = {});

 private:
  std::vector<BotCall> answerStart(const BotStart& start);
  std::vector<BotCall> answerPress(const BotPress& press);
  void poll(const std::stop_token& stop);
  void registerWebhook(const std::stop_token& stop);

  const Config& config_;
  AccountService& accounts_;
  Storage& storage_;
  const Clock& clock_;
  Random& random_;
  WebhookSecrets webhook_;
};

}  // namespace vorenta::server
