/*
 * Carries a bot sign-in or step-up from its request to its confirmation, with Storage as the
 * meeting point of two sides that never call each other. On the interface's side, start records a
 * pending login under digests of its token and binding, and check later asks what became of it. On
 * the messenger's side, receive parses an update and returns the calls that answer it, leaving
 * their sending to its caller. A sign-in therefore needs start, the user's Start message, the
 * button press and check, in that order. run feeds the messenger's side by polling, or registers
 * the webhook and returns.
 */
#include "services/bot_sign_in.hpp"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <iostream>
#include <mutex>

#include "checks/errors.hpp"
#include "http/http_client.hpp"
#include "http/url_text.hpp"
#include "services/crypto.hpp"
#include "services/device_names.hpp"
#include "vorenta/percent_encoding.hpp"

namespace vorenta::server {

namespace {

// getUpdates waits this long for an update before it answers with none.
constexpr int kPollSeconds = 25;
// Bounds the quick calls. poll adds it to the 25 seconds of waiting, so a getUpdates call may take
// 35 seconds in all.
constexpr std::chrono::seconds kCallTimeout{10};
// Up to a hundred updates come at once; each is small.
constexpr std::size_t kUpdatesBytes = std::size_t{1} << 20;
constexpr std::size_t kAnswerBytes = std::size_t{64} << 10;
// Caps the doubling waits after failed calls: 1, 2, 4, 8, 16, 32, then 60 seconds from there on.
constexpr std::chrono::seconds kLongestPause{60};

constexpr std::string_view kConfirmed =
    "Готово: вход в Ворента подтверждён. Вернитесь в приложение.\n"
    "Done: your sign-in to Vorenta is confirmed. Go back to the app.";
constexpr std::string_view kStepUpConfirmed =
    "Подтверждено. Вернитесь в приложение и повторите действие.\n"
    "Confirmed. Go back to the app and do it again.";
constexpr std::string_view kStepUpExpired =
    "Это подтверждение устарело. Попросите его в приложении ещё раз.\n"
    "This confirmation has expired. Ask for it in the app again.";
constexpr std::string_view kConfirmSignInButton = "Подтвердить вход · Confirm sign-in";
constexpr std::string_view kConfirmButton = "Подтвердить · Confirm";
// What a button's data starts with: a sign-in's token, or a step-up's.
constexpr std::string_view kSignInPress = "in:";
constexpr std::string_view kStepUpPress = "up:";
constexpr std::string_view kExpired =
    "Эта ссылка для входа устарела. Нажмите «Войти через Telegram» в приложении ещё раз.\n"
    "This sign-in link has expired. Press “Sign in with Telegram” in the app again.";
constexpr std::string_view kHowTo =
    "Чтобы войти в Ворента, нажмите «Войти через Telegram» в приложении.\n"
    "To sign in to Vorenta, press “Sign in with Telegram” in the app.";

// Turns a JSON number into decimal text, or none if it is absent, fractional or too large. The
// bound is 2^53, below which a double holds each integer exactly, so an id cannot be silently
// rounded into another one. Negative ids pass: -100 gives "-100", while 1.5 gives none.
std::optional<std::string> decimalOf(const JsonValue* value) {
  if (!value || !value->IsNumber()) return std::nullopt;
  const double number = value->GetDouble();
  if (std::abs(number) >= 9007199254740992.0 || std::floor(number) != number) return std::nullopt;
  return std::to_string(static_cast<std::int64_t>(number));
}

// A messenger id given as text: decimal digits only, as decimalOf writes them.
std::optional<std::string> decimalOfText(std::string_view text) {
  // Sixteen digits are enough for the largest number decimalOf accepts, 9007199254740991. Signs
  // and spaces are refused because messageCall writes the id into its JSON without quotes.
  if (text.empty() || text.size() > 16 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::string(text);
}

// An empty string counts as absent, so callers need one test for both cases.
std::optional<std::string> textOf(const JsonValue* value) {
  if (!value || !value->IsString() || value->GetStringLength() == 0) return std::nullopt;
  return std::string(view(*value));
}

// True for empty text as well; the two callers below set their own length limits. The cast is
// needed because isalnum is undefined for negative char values, which bytes above 127 can be.
bool isUrlSafeText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// Sixty-four characters is the most that a Telegram start parameter may hold.
bool isStartToken(std::string_view token) {
  return !token.empty() && token.size() <= 64 && isUrlSafeText(token);
}

// The lower limit is the length of 32 bytes in unpadded base64: 256 bits at 6 bits a character
// round up to 43.
bool isPageSecret(std::string_view secret) {
  return secret.size() >= 43 && secret.size() <= 128 && isUrlSafeText(secret);
}

// "11.06.2025 09:30" in Russian, "2025-06-11 09:30" in English; both UTC.
std::string utcTime(Millis at, bool russian) {
  // Millis counts milliseconds and time_t seconds; the lost fraction does not matter, as only
  // minutes are shown.
  const std::time_t seconds = static_cast<std::time_t>(at / 1000);
  std::tm parts{};
  // gmtime_r fills the local struct instead of a static buffer that other threads could overwrite.
  gmtime_r(&seconds, &parts);
  char text[32];
  // Either format gives 20 characters and a terminator, which fit in the 32 bytes.
  std::strftime(text, sizeof text, russian ? "%d.%m.%Y %H:%M UTC" : "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

// Gives the device and time in both languages, since the user judges by them whether the sign-in
// is their own. The button is quoted by its label, so these texts and kConfirmSignInButton must
// change together.
std::string signInQuestion(const DeviceName& device, Millis at) {
  return "Вход в Ворента: " + deviceInRussian(device) + ", " + utcTime(at, true) +
         ".\nЕсли это вы, нажмите «Подтвердить вход». Если вход начали не вы, ничего не "
         "нажимайте: без подтверждения никто не войдёт.\n\nSign-in to Vorenta: " +
         deviceInEnglish(device) + ", " + utcTime(at, false) +
         ".\nIf this is you, press “Confirm sign-in”. If you did not start it, press nothing: "
         "nobody gets in without it.";
}

std::string stepUpQuestion(StepUpPurpose purpose, const DeviceName& device, Millis at) {
  // Only Delete gets the deletion wording; any other purpose is described as a change of sign-in
  // methods.
  const bool deleting = purpose == StepUpPurpose::Delete;
  return std::string("Ворента просит подтвердить ") +
         (deleting ? "удаление аккаунта" : "изменение способов входа") + ": " +
         deviceInRussian(device) + ", " + utcTime(at, true) +
         ".\nЕсли это не вы, ничего не нажимайте.\n\nVorenta asks you to confirm " +
         (deleting ? "deleting your account" : "changing how you sign in") + ": " +
         deviceInEnglish(device) + ", " + utcTime(at, false) +
         ".\nIf this is not you, press nothing.";
}

// Builds a message with at most one button. Text, label and data go through appendJsonString, but
// the chat id is inserted as it stands, so it must already be a decimal number. Without a button,
// data is ignored.
BotCall messageCall(std::string_view chatId, std::string_view text, std::string_view button = {},
                    std::string_view data = {}) {
  // The chat id is the decimal number the update carried.
  std::string parameters = "{\"chat_id\":" + std::string(chatId) + ",\"text\":";
  appendJsonString(parameters, text);
  if (!button.empty()) {
    // The keyboard is an array of rows, each an array of buttons, hence the double brackets around
    // a single one.
    parameters += R"(,"reply_markup":{"inline_keyboard":[[{"text":)";
    appendJsonString(parameters, button);
    parameters += R"(,"callback_data":)";
    appendJsonString(parameters, data);
    parameters += "}]]}";
  }
  return {"sendMessage", parameters + "}"};
}

// The pressed message's new text, without its button: it cannot be pressed twice.
BotCall editCall(const BotPress& press, std::string_view text) {
  // Both ids come from decimalOf by way of readBotPress, so they can stand unquoted as JSON
  // numbers.
  std::string parameters =
      "{\"chat_id\":" + press.chatId + ",\"message_id\":" + press.messageId + ",\"text\":";
  appendJsonString(parameters, text);
  return {"editMessageText", parameters + "}"};
}

// Ends the messenger's wait for the press.
BotCall pressAnswer(const BotPress& press) {
  std::string parameters = "{\"callback_query_id\":";
  // Unlike the chat and message ids, the query id is a string in the Bot API and has to be quoted.
  appendJsonString(parameters, press.queryId);
  return {"answerCallbackQuery", parameters + "}"};
}

// Builds the Set-Cookie value that start returns. The cookie's path begins with the path of the
// public base: a base ending in host/app gives /app/api/auth/telegram/, and one with no path gives
// /api/auth/telegram/. The browser then sends it only to addresses under that path.
std::string cookieText(const std::string& publicBase, std::string_view value, int maxAge) {
  const auto scheme = publicBase.find("://");
  // The search starts after the three characters of "://", or it would find the scheme's own
  // slashes.
  const auto slash =
      scheme == std::string::npos ? std::string::npos : publicBase.find('/', scheme + 3);
  const std::string path = slash == std::string::npos ? std::string() : publicBase.substr(slash);
  // Strict: only the interface's own page (same site as the server) checks its token.
  std::string cookie = std::string(kBotSignInCookie) + "=" + std::string(value) + "; Path=" + path +
                       "/api/auth/telegram/; Max-Age=" + std::to_string(maxAge) +
                       "; HttpOnly; SameSite=Strict";
  // Browsers do not send a Secure cookie over plain HTTP, so a server with an http base must leave
  // the attribute out for check to receive it.
  if (publicBase.starts_with("https://")) cookie += "; Secure";
  return cookie;
}

// A keyed BLAKE2b hash of `size` raw bytes. Different messages under one key give values that do
// not reveal each other.
std::string keyedDigest(std::string_view key, std::string_view message, std::size_t size) {
  std::string digest(size, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size());
  return digest;
}

// Waits until `stop` or the time has passed; false when stopped.
bool pause(const std::stop_token& stop, std::chrono::milliseconds length) {
  // Nothing notifies this condition variable and its predicate is constantly false, so only the
  // timeout or the stop token ends the wait. A shutdown thus need not sit out a pause of up to a
  // minute.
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
  // A string in the result means that no HTTP answer arrived; it holds the reason.
  if (const auto* failure = std::get_if<std::string>(&result)) {
    std::cerr << "telegram: " << method << " failed (" << *failure << ")\n";
    return std::nullopt;
  }
  const auto& answer = std::get<ClientAnswer>(result);
  auto document = parseJson(answer.body);
  // All of these must hold: status 200, a JSON object, "ok" true and a "result". The log line
  // gives only the method and status.
  if (answer.status != 200 || !document || !document->IsObject() ||
      !boolMember(*document, "ok", false) || !findMember(*document, "result")) {
    std::cerr << "telegram: " << method << " refused (status " << answer.status << ")\n";
    return std::nullopt;
  }
  // The values in `document` live in its own allocator and would die with it on return, so the
  // result is deep-copied into a document that owns its memory.
  JsonDocument resultValue;
  resultValue.CopyFrom(*findMember(*document, "result"), resultValue.GetAllocator());
  return resultValue;
}

}  // namespace

// Checks each level of the JSON before reading below it, so an update of another kind or shape
// gives none instead of failing.
std::optional<BotPress> readBotPress(const JsonValue& update) {
  if (!update.IsObject()) return std::nullopt;
  const JsonValue* query = findMember(update, "callback_query");
  if (!query || !query->IsObject()) return std::nullopt;
  const JsonValue* from = findMember(*query, "from");
  const JsonValue* message = findMember(*query, "message");
  if (!from || !from->IsObject() || boolMember(*from, "is_bot", false) || !message ||
      !message->IsObject()) {
    return std::nullopt;
  }
  const JsonValue* chat = findMember(*message, "chat");
  const auto queryId = textOf(findMember(*query, "id"));
  const auto userId = decimalOf(findMember(*from, "id"));
  // A missing or malformed chat becomes a null pointer, which decimalOf turns into none, and the
  // check below rejects it.
  const auto chatId = decimalOf(chat && chat->IsObject() ? findMember(*chat, "id") : nullptr);
  const auto messageId = decimalOf(findMember(*message, "message_id"));
  const auto data = textOf(findMember(*query, "data"));
  // answerPress needs all five: the query id to end the wait, the chat and message ids to edit the
  // text, the user id for the identity and the data to choose the action. Names are optional.
  if (!queryId || !userId || !chatId || !messageId || !data) return std::nullopt;
  BotPress press{
      *queryId, *userId, *chatId, *messageId, *data, {}, textOf(findMember(*from, "username"))};
  const auto first = textOf(findMember(*from, "first_name"));
  const auto last = textOf(findMember(*from, "last_name"));
  // Joins both names with a space, or takes whichever one is present; with neither, the name stays
  // empty.
  press.name = first && last ? *first + " " + *last : first ? first : last;
  return press;
}

// Accepts "/start" alone or followed by a space and a token. The token is passed on unchecked;
// answerStart judges its form.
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
  // Drops the one separating space, so "/start abc" leaves "abc". The min covers a bare "/start",
  // where nothing is left and removing a character would be undefined.
  rest.remove_prefix(std::min<std::size_t>(1, rest.size()));
  BotStart start{std::string(rest), *userId, *chatId, {}, textOf(findMember(*from, "username"))};
  const auto first = textOf(findMember(*from, "first_name"));
  const auto last = textOf(findMember(*from, "last_name"));
  start.name = first && last ? *first + " " + *last : first ? first : last;
  return start;
}

// Separate labels under one secret give two unrelated values: 16 bytes as 32 hex digits for the
// path, 32 bytes in base64 for the header. The result depends on the secret alone, so a registered
// webhook still matches after a restart.
WebhookSecrets webhookSecrets(std::string_view secret) {
  const std::string path = keyedDigest(secret, "webhook path", 16);
  return {hexEncode(path), base64Url(keyedDigest(secret, "webhook header", 32))};
}

// The arguments are kept by reference and must outlive this object. The webhook values are derived
// once here, for registerWebhook and isOurWebhook to share.
BotSignIn::BotSignIn(const Config& config, AccountService& accounts, Storage& storage,
                     const Clock& clock, Random& random)
    : config_(config),
      accounts_(accounts),
      storage_(storage),
      clock_(clock),
      random_(random),
      webhook_(webhookSecrets(config.telegram.webhookSecret)) {}

BotSignIn::Started BotSignIn::start(std::string_view client, std::string_view secret,
                                    std::string_view userAgent) {
  if (!enabled()) throw Refusal(Failure::NotConfigured);
  if (!secret.empty() && !isPageSecret(secret)) throw Refusal(Failure::BadRequest);
  // Comes after the cheap checks and before anything is stored, so a client refused here leaves no
  // pending login behind.
  accounts_.admitSignInStart(client);
  std::string token = newToken(random_);
  // A page that keeps no secret of its own gets one it cannot even read.
  const std::string cookie = secret.empty() ? newToken(random_) : std::string();
  // Storage receives digests only; the token and the cookie's value leave in the return value
  // alone. check must digest the same binding to find this login.
  storage_.addBotLogin(tokenDigest(token), tokenDigest(secret.empty() ? cookie : secret),
                       storedDeviceName(deviceNameOf(userAgent)), clock_.now());
  std::string address = "https://t.me/" + config_.telegram.botName + "?start=" + token;
  // Max-Age counts seconds, so the cookie lasts as long as the login: 180000 ms gives 180.
  const int lifetime = static_cast<int>(config_.limits.botLoginLifetime / kSecond);
  // The token is moved out here, so the address that contains it has to be built first.
  return {std::move(token), std::move(address),
          cookie.empty() ? std::string() : cookieText(config_.publicBase(), cookie, lifetime)};
}

std::optional<SignIn> BotSignIn::check(std::string_view token, std::string_view secret,
                                       std::optional<std::string_view> cookie) {
  if (!enabled()) throw Refusal(Failure::NotConfigured);
  // A malformed token gets the same refusal as an expired one and never reaches storage.
  if (!isStartToken(token)) throw Refusal(Failure::CodeExpired);
  // The page's secret decides when it sends one; otherwise the browser's cookie.
  const std::string_view binding = !secret.empty() ? secret : cookie.value_or("");
  if (binding.empty()) throw Refusal(Failure::CodeExpired);
  // The lookup needs both digests, so knowing the token without its secret or cookie is not
  // enough.
  const auto login = storage_.takeBotLogin(tokenDigest(token), tokenDigest(binding), clock_.now(),
                                           config_.limits.botLoginLifetime);
  switch (login.state) {
    case BotLoginState::Pending:
      return std::nullopt;
    case BotLoginState::Confirmed:
      // If the confirmed account can no longer be found, the switch is left and the caller is
      // refused as for an unknown token.
      if (const auto account = storage_.findAccount(login.account)) {
        return accounts_.signInAs(*account);
      }
      break;
    case BotLoginState::Unknown:
      break;
  }
  throw Refusal(Failure::CodeExpired);
}

// At most one of the two readers' results is used, with a start tried first. An update that is
// neither gives an empty list.
std::vector<BotCall> BotSignIn::receive(const JsonValue& update) {
  if (const auto start = readBotStart(update)) return answerStart(*start);
  if (const auto press = readBotPress(update)) return answerPress(*press);
  return {};
}

std::vector<BotCall> BotSignIn::answerStart(const BotStart& start) {
  // A bare "/start" carries no token to look up, so the user is told where to begin.
  if (start.token.empty()) return {messageCall(start.chatId, kHowTo)};
  // Nothing is confirmed on Start: the message says which device asked and when, and only a
  // press of its button confirms. Whoever sent someone a link of theirs gets no account.
  const auto pending = isStartToken(start.token)
                           ? storage_.pendingBotLogin(tokenDigest(start.token), clock_.now(),
                                                      config_.limits.botLoginLifetime)
                           : std::nullopt;
  if (!pending) return {messageCall(start.chatId, kExpired)};
  // Shows the device and time stored by start, not those of this message. The button's data
  // repeats the token itself, from which answerPress finds the login again without the bot keeping
  // any state between the two updates.
  return {messageCall(start.chatId,
                      signInQuestion(readStoredDeviceName(pending->device), pending->createdAt),
                      kConfirmSignInButton, std::string(kSignInPress) + start.token)};
}

std::vector<BotCall> BotSignIn::answerPress(const BotPress& press) {
  // One reading of the clock serves both the lookup and the confirmation, so they judge expiry by
  // the same moment.
  const Millis now = clock_.now();
  const std::string_view data = press.data;
  // The identity is the user who pressed, not the chat in which the message stands.
  const Identity identity{"telegram", press.userId};
  if (data.starts_with(kSignInPress)) {
    const std::string_view token = data.substr(kSignInPress.size());
    const Millis lifetime = config_.limits.botLoginLifetime;
    const std::string digest = tokenDigest(token);
    // Only a live token makes an account.
    if (!isStartToken(token) || !storage_.pendingBotLogin(digest, now, lifetime)) {
      return {pressAnswer(press), editCall(press, kExpired)};
    }
    // With a user name such as anna the last field is "@anna"; without one it is "Telegram".
    const ProviderProfile profile{std::nullopt, press.name,
                                  press.userName ? "@" + *press.userName : "Telegram"};
    const Account account = accounts_.accountForIdentity(identity, profile);
    // The login can expire or be taken between the lookup and this call, so its result decides
    // which text the user sees.
    if (!storage_.confirmBotLogin(digest, account.id, now, lifetime)) {
      return {pressAnswer(press), editCall(press, kExpired)};
    }
    return {pressAnswer(press), editCall(press, kConfirmed)};
  }
  if (data.starts_with(kStepUpPress)) {
    const std::string digest = tokenDigest(data.substr(kStepUpPress.size()));
    const Millis lifetime = config_.limits.stepUpLifetime;
    const auto waiting = storage_.pendingStepUp(digest, now, lifetime);
    // Pressed by the account's own messenger user, or it confirms nothing.
    const auto holder = storage_.findAccountByIdentity(identity);
    // The order matters: confirmStepUp runs only once the step-up is live and its account is the
    // presser's. Each failure gives the same expired text.
    if (!waiting || !holder || holder->id != waiting->account ||
        !storage_.confirmStepUp(digest, waiting->account, now, lifetime)) {
      return {pressAnswer(press), editCall(press, kStepUpExpired)};
    }
    return {pressAnswer(press), editCall(press, kStepUpConfirmed)};
  }
  // Data with neither prefix changes nothing, but the press is still answered so the messenger
  // stops waiting.
  return {pressAnswer(press)};
}

bool BotSignIn::askToConfirm(std::string_view subject, std::string_view stepUpToken,
                             StepUpPurpose purpose, std::string_view userAgent) {
  // In a private chat the chat's id is the user's.
  if (!decimalOfText(subject)) return false;
  // Runs on the caller's thread with no stop token, so it can block for up to kCallTimeout. The
  // prefixed token comes back as the press's data and leads answerPress to its step-up branch.
  return send(messageCall(subject, stepUpQuestion(purpose, deviceNameOf(userAgent), clock_.now()),
                          kConfirmButton, std::string(kStepUpPress) + std::string(stepUpToken)));
}

bool BotSignIn::isOurWebhook(std::string_view path, std::optional<std::string_view> header) const {
  // While polling, no request counts as the webhook, even with a matching path and header.
  if (!enabled() || config_.telegram.updates != BotUpdates::Webhook) return false;
  // Both compared in full, so neither a wrong path nor a wrong header answers sooner.
  const bool pathMatches = equalInConstantTime(path, webhook_.path);
  // A missing header counts as a mismatch.
  const bool headerMatches = header && equalInConstantTime(*header, webhook_.header);
  return pathMatches && headerMatches;
}

// Only success is reported; the content of the Bot API's result is dropped.
bool BotSignIn::send(const BotCall& call, const std::stop_token& stop) {
  return callBotApi(config_.telegram, call.method, call.parameters,
                    {kCallTimeout, kAnswerBytes, stop, {}})
      .has_value();
}

// The modes end differently: registerWebhook returns once the Bot API accepts, while poll stays
// until stopped.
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
  // Asks for just the two kinds of update that receive can read.
  body += R"(,"allowed_updates":["message","callback_query"]})";
  auto wait = std::chrono::milliseconds(1000);
  while (!stop.stop_requested()) {
    // Tests whether a result came at all, not its value.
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
  // Zero asks for the earliest update not yet confirmed.
  std::int64_t offset = 0;
  auto wait = std::chrono::milliseconds(1000);
  // The limit must exceed the poll's own wait, or a quiet 25 seconds would count as a failed call.
  const ClientLimits limits{
      std::chrono::seconds(kPollSeconds) + kCallTimeout, kUpdatesBytes, stop, {}};
  while (!stop.stop_requested()) {
    const std::string body = "{\"offset\":" + std::to_string(offset) +
                             ",\"timeout\":" + std::to_string(kPollSeconds) +
                             R"(,"allowed_updates":["message","callback_query"]})";
    const auto updates = callBotApi(config_.telegram, "getUpdates", body, limits);
    if (!updates || !updates->IsArray()) {
      if (!pause(stop, wait)) return;
      wait = std::min<std::chrono::milliseconds>(wait * 2, kLongestPause);
      continue;
    }
    // A good answer resets the wait, so the next failure starts again at one second.
    wait = std::chrono::milliseconds(1000);
    for (const auto& update : updates->GetArray()) {
      if (const auto id =
              decimalOf(update.IsObject() ? findMember(update, "update_id") : nullptr)) {
        // Confirmed with the next call: an update is handled at most once more after a restart.
        offset = std::max<std::int64_t>(offset, std::stoll(*id) + 1);
      }
      try {
        // Sends in the order given, so a press is answered before its message is edited. A failed
        // send is logged and the rest still go out.
        for (const auto& call : receive(update)) send(call, stop);
      } catch (const std::exception& failure) {
        // One bad update (or a database hiccup) must not end the polling.
        std::cerr << "telegram: an update could not be handled (" << failure.what() << ")\n";
      }
    }
  }
}

}  // namespace vorenta::server
