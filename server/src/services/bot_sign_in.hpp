// Sign-in through the messenger bot. The interface asks for a one-time token and opens
// https://t.me/<bot>?start=<token>; the user presses Start, the messenger sends the bot
// "/start <token>", and the server hears of it from the Bot API, by webhook or by long polling
// getUpdates. The account is found or made by the messenger's user id, and the interface's next
// check of the token answers the sign-in, once. Tokens live 180 s.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "cli/config.hpp"
#include "services/accounts.hpp"
#include "services/clock.hpp"
#include "services/random.hpp"
#include "storage/storage.hpp"
#include "vorenta/json.hpp"

namespace vorenta::server {

/// The header in which the Bot API repeats the webhook's secret token.
inline constexpr std::string_view kBotSecretHeader = "X-Telegram-Bot-Api-Secret-Token";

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

/// A message for the bot to send back to the user.
struct BotReply {
  std::string chatId;
  std::string text;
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
  };
  /// A fresh token and the bot's address; NotConfigured without a bot, RateLimited.
  Started start(std::string_view client);
  /// None while the user has not confirmed; the sign-in once confirmed. Refuses with
  /// CodeExpired for a token that expired, was answered already or never existed.
  std::optional<SignIn> check(std::string_view token);

  /// One update from the Bot API: confirms its start token, if it holds a live one. Gives what
  /// to tell the user.
  std::optional<BotReply> receive(const JsonValue& update);

  /// Whether a webhook request carries our path and header (each compared in constant time).
  bool isOurWebhook(std::string_view path, std::optional<std::string_view> header) const;

  /// Until `stop`: by polling, reads updates from getUpdates; by webhook, registers it with the
  /// Bot API (PUBLIC_URL/api/telegram/webhook/<path>), retrying until it is taken.
  void run(const std::stop_token& stop);
  /// Sends a reply through the Bot API; failures are only logged.
  void send(const BotReply& reply, const std::stop_token& stop = {});

 private:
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
