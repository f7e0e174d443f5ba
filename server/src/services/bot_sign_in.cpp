#include "services/bot_sign_in.hpp"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <mutex>

#include "checks/errors.hpp"
#include "http/http_client.hpp"
#include "http/url_text.hpp"
#include "services/crypto.hpp"
#include "vorenta/percent_encoding.hpp"

namespace vorenta::server {

namespace {

// getUpdates waits this long for an update before it answers with none.
constexpr int kPollSeconds = 25;
constexpr std::chrono::seconds kCallTimeout{10};
// Up to a hundred updates come at once; each is small.
constexpr std::size_t kUpdatesBytes = std::size_t{1} << 20;
constexpr std::size_t kAnswerBytes = std::size_t{64} << 10;
constexpr std::chrono::seconds kLongestPause{60};

constexpr std::string_view kConfirmed =
    "Готово: вход в Ворента подтверждён. Вернитесь в приложение.\n"
    "Done: your sign-in to Vorenta is confirmed. Go back to the app.";
constexpr std::string_view kExpired =
    "Эта ссылка для входа устарела. Нажмите «Войти через Telegram» в приложении ещё раз.\n"
    "This sign-in link has expired. Press “Sign in with Telegram” in the app again.";
constexpr std::string_view kHowTo =
    "Чтобы войти в Ворента, нажмите «Войти через Telegram» в приложении.\n"
    "To sign in to Vorenta, press “Sign in with Telegram” in the app.";

std::optional<std::string> decimalOf(const JsonValue* value) {
  if (!value || !value->IsNumber()) return std::nullopt;
  const double number = value->GetDouble();
  if (std::abs(number) >= 9007199254740992.0 || std::floor(number) != number) return std::nullopt;
  return std::to_string(static_cast<std::int64_t>(number));
}

std::optional<std::string> textOf(const JsonValue* value) {
  if (!value || !value->IsString() || value->GetStringLength() == 0) return std::nullopt;
  return std::string(view(*value));
}

bool isStartToken(std::string_view token) {
  return !token.empty() && token.size() <= 64 &&
         std::all_of(token.begin(), token.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
         });
}

std::string keyedDigest(std::string_view key, std::string_view message, std::size_t size) {
  std::string digest(size, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size());
  return digest;
}

// Waits until `stop` or the time has passed; false when stopped.
bool pause(const std::stop_token& stop, std::chrono::milliseconds length) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  return !woken.wait_for(lock, stop, length, [] { return false; }) && !stop.stop_requested();
}

// One Bot API method with a JSON body; gives the "result" of an "ok" answer.
std::optional<JsonDocument> callBotApi(const TelegramSettings& bot, std::string_view method,
                                       const std::string& body, const ClientLimits& limits) {
  // The address holds the bot's token: it is never logged, and neither is the answer.
  const std::string url = bot.apiUrl + "/bot" + bot.botToken + "/" + std::string(method);
  const auto result =
      sendHttpRequest("POST", url, {{"Content-Type", "application/json"}}, body, limits);
  if (const auto* failure = std::get_if<std::string>(&result)) {
    std::cerr << "telegram: " << method << " failed (" << *failure << ")\n";
    return std::nullopt;
  }
  const auto& answer = std::get<ClientAnswer>(result);
  auto document = parseJson(answer.body);
  if (answer.status != 200 || !document || !document->IsObject() ||
      !boolMember(*document, "ok", false) || !findMember(*document, "result")) {
    std::cerr << "telegram: " << method << " refused (status " << answer.status << ")\n";
    return std::nullopt;
  }
  JsonDocument resultValue;
  resultValue.CopyFrom(*findMember(*document, "result"), resultValue.GetAllocator());
  return resultValue;
}

}  // namespace

std::optional<BotStart> readBotStart(const JsonValue& update) {
  if (!update.IsObject()) return std::nullopt;
  const JsonValue* message = findMember(update, "message");
  if (!message || !message->IsObject()) return std::nullopt;
  const JsonValue* from = findMember(*message, "from");
  const JsonValue* chat = findMember(*message, "chat");
  if (!from || !from->IsObject() || !chat || !chat->IsObject()) return std::nullopt;
  if (boolMember(*from, "is_bot", false)) return std::nullopt;
  const auto text = textOf(findMember(*message, "text"));
  const auto userId = decimalOf(findMember(*from, "id"));
  const auto chatId = decimalOf(findMember(*chat, "id"));
  constexpr std::string_view kCommand = "/start";
  if (!text || !userId || !chatId || !text->starts_with(kCommand)) return std::nullopt;
  std::string_view rest = std::string_view(*text).substr(kCommand.size());
  if (!rest.empty() && rest.front() != ' ') return std::nullopt;  // "/startle" is not the command
  rest.remove_prefix(std::min<std::size_t>(1, rest.size()));
  BotStart start{std::string(rest), *userId, *chatId, {}, textOf(findMember(*from, "username"))};
  const auto first = textOf(findMember(*from, "first_name"));
  const auto last = textOf(findMember(*from, "last_name"));
  start.name = first && last ? *first + " " + *last : first ? first : last;
  return start;
}

WebhookSecrets webhookSecrets(std::string_view secret) {
  const std::string path = keyedDigest(secret, "webhook path", 16);
  return {hexEncode(path), base64Url(keyedDigest(secret, "webhook header", 32))};
}

BotSignIn::BotSignIn(const Config& config, AccountService& accounts, Storage& storage,
                     const Clock& clock, Random& random)
    : config_(config),
      accounts_(accounts),
      storage_(storage),
      clock_(clock),
      random_(random),
      webhook_(webhookSecrets(config.telegram.webhookSecret)) {}

BotSignIn::Started BotSignIn::start(std::string_view client) {
  if (!enabled()) throw Refusal(Failure::NotConfigured);
  accounts_.admitSignInStart(client);
  std::string token = newToken(random_);
  storage_.addBotLogin(tokenDigest(token), clock_.now());
  std::string address = "https://t.me/" + config_.telegram.botName + "?start=" + token;
  return {std::move(token), std::move(address)};
}

std::optional<SignIn> BotSignIn::check(std::string_view token) {
  if (!enabled()) throw Refusal(Failure::NotConfigured);
  if (!isStartToken(token)) throw Refusal(Failure::CodeExpired);
  const auto login =
      storage_.takeBotLogin(tokenDigest(token), clock_.now(), config_.limits.botLoginLifetime);
  switch (login.state) {
    case BotLoginState::Pending:
      return std::nullopt;
    case BotLoginState::Confirmed:
      if (const auto account = storage_.findAccount(login.account)) {
        return accounts_.signInAs(*account);
      }
      break;
    case BotLoginState::Unknown:
      break;
  }
  throw Refusal(Failure::CodeExpired);
}

std::optional<BotReply> BotSignIn::receive(const JsonValue& update) {
  const auto start = readBotStart(update);
  if (!start) return std::nullopt;
  if (start->token.empty()) return BotReply{start->chatId, std::string(kHowTo)};
  const Millis now = clock_.now();
  const Millis lifetime = config_.limits.botLoginLifetime;
  const std::string digest = tokenDigest(start->token);
  // Only a live token makes an account: someone typing "/start anything" gets none.
  if (!isStartToken(start->token) || !storage_.isBotLoginPending(digest, now, lifetime)) {
    return BotReply{start->chatId, std::string(kExpired)};
  }
  const ProviderProfile profile{std::nullopt, start->name,
                                start->userName ? "@" + *start->userName : "Telegram"};
  const Account account = accounts_.accountForIdentity({"telegram", start->userId}, profile);
  if (!storage_.confirmBotLogin(digest, account.id, now, lifetime)) {
    return BotReply{start->chatId, std::string(kExpired)};
  }
  return BotReply{start->chatId, std::string(kConfirmed)};
}

bool BotSignIn::isOurWebhook(std::string_view path, std::optional<std::string_view> header) const {
  if (!enabled() || config_.telegram.updates != BotUpdates::Webhook) return false;
  // Both compared in full, so neither a wrong path nor a wrong header answers sooner.
  const bool pathMatches = equalInConstantTime(path, webhook_.path);
  const bool headerMatches = header && equalInConstantTime(*header, webhook_.header);
  return pathMatches && headerMatches;
}

void BotSignIn::send(const BotReply& reply, const std::stop_token& stop) {
  std::string body = "{\"chat_id\":" + reply.chatId + ",\"text\":";
  appendJsonString(body, reply.text);
  body += "}";
  callBotApi(config_.telegram, "sendMessage", body, {kCallTimeout, kAnswerBytes, stop, {}});
}

void BotSignIn::run(const std::stop_token& stop) {
  if (!enabled()) return;
  if (config_.telegram.updates == BotUpdates::Webhook) {
    registerWebhook(stop);
  } else {
    poll(stop);
  }
}

void BotSignIn::registerWebhook(const std::stop_token& stop) {
  std::string body = "{\"url\":";
  appendJsonString(body, config_.publicBase() + "/api/telegram/webhook/" + webhook_.path);
  body += ",\"secret_token\":";
  appendJsonString(body, webhook_.header);
  body += R"(,"allowed_updates":["message"]})";
  auto wait = std::chrono::milliseconds(1000);
  while (!stop.stop_requested()) {
    if (callBotApi(config_.telegram, "setWebhook", body, {kCallTimeout, kAnswerBytes, stop, {}})) {
      std::cerr << "telegram: webhook registered\n";
      return;
    }
    if (!pause(stop, wait)) return;
    wait = std::min<std::chrono::milliseconds>(wait * 2, kLongestPause);
  }
}

void BotSignIn::poll(const std::stop_token& stop) {
  // A webhook left from earlier would make every getUpdates fail.
  callBotApi(config_.telegram, "deleteWebhook", "{}", {kCallTimeout, kAnswerBytes, stop, {}});
  std::int64_t offset = 0;
  auto wait = std::chrono::milliseconds(1000);
  const ClientLimits limits{
      std::chrono::seconds(kPollSeconds) + kCallTimeout, kUpdatesBytes, stop, {}};
  while (!stop.stop_requested()) {
    const std::string body = "{\"offset\":" + std::to_string(offset) +
                             ",\"timeout\":" + std::to_string(kPollSeconds) +
                             R"(,"allowed_updates":["message"]})";
    const auto updates = callBotApi(config_.telegram, "getUpdates", body, limits);
    if (!updates || !updates->IsArray()) {
      if (!pause(stop, wait)) return;
      wait = std::min<std::chrono::milliseconds>(wait * 2, kLongestPause);
      continue;
    }
    wait = std::chrono::milliseconds(1000);
    for (const auto& update : updates->GetArray()) {
      if (const auto id =
              decimalOf(update.IsObject() ? findMember(update, "update_id") : nullptr)) {
        // Confirmed with the next call: an update is handled at most once more after a restart.
        offset = std::max<std::int64_t>(offset, std::stoll(*id) + 1);
      }
      try {
        if (const auto reply = receive(update)) send(*reply, stop);
      } catch (const std::exception& failure) {
        // One bad update (or a database hiccup) must not end the polling.
        std::cerr << "telegram: an update could not be handled (" << failure.what() << ")\n";
      }
    }
  }
}

}  // namespace vorenta::server
