/*
 * Runs an HTTP server on a loopback port that plays both a messenger's bot API and three OAuth
 * providers. A sign-in passes through authorize, which stores a grant under a one-time code, then
 * token, which trades the code for an access token, then userInfo, which looks that token up. On
 * the messenger side, updates go to a webhook or a queue, and what the bot sends back lands in
 * sent_ and messages_. Transport threads and test threads share this state under mutex_, while
 * updated_ wakes those waiting for an update, a message or shutdown.
 */
#include "fake_providers.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "http/http_client.hpp"
#include "http/url_text.hpp"

namespace vorenta::server::testing {

namespace {

using Json = nlohmann::json;

HttpAnswer json(int status, const Json& body) {
  HttpAnswer answer;
  answer.status = status;
  answer.setHeader("Content-Type", "application/json");
  answer.body.before = body.dump();
  return answer;
}

HttpAnswer text(int status, const std::string& body) {
  HttpAnswer answer;
  answer.status = status;
  answer.setHeader("Content-Type", "text/plain; charset=utf-8");
  answer.body.before = body;
  return answer;
}

// Written out here rather than taken from the server, so a mistake in the server's encoding
// cannot cancel itself out.
std::string base64UrlOf(const unsigned char* bytes, std::size_t size) {
  // The last two characters are - and _ and no = padding is added, so the result fits into a URL
  // or a token part unescaped.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    buffer = (buffer << 8) | bytes[i];
    bits += 8;
    // At most 4 bits are left over from earlier bytes, so at most 12 are pending here. Older bits
    // stay in buffer but the mask drops them. The single byte 0x4D (01001101) gives 010011 = 19,
    // "T", and leaves 01.
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(buffer >> bits) & 0x3F];
    }
  }
  // The 2 or 4 leftover bits are moved to the top of a last six-bit group: after 0x4D the
  // remaining 01 becomes 010000 = 16, "Q", so the whole output is "TQ". Empty input gives an empty
  // string.
  if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 0x3F];
  return out;
}

std::string base64UrlOf(const std::string& text) {
  return base64UrlOf(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Hashes the verifier's characters as they stand and encodes the raw 32-byte digest, not its hex
// form. 256 bits make 42 full groups and 4 bits over, so a challenge has 43 characters.
std::string s256(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64UrlOf(digest, sizeof digest);
}

std::string randomText() {
  // One generator per thread, so authorize can call this before it takes mutex_.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::to_string(generator()) + std::to_string(generator());
}

// Folds a parameter without a usable value into the empty string, so callers test for "missing"
// and "empty" with one comparison.
std::string field(const Parameters& parameters, const char* name) {
  return singleValue(parameters, name).value_or("");
}

// "vk" gives the subject "vk-user-1" and the name "Fake vk user". The subject differs per
// provider, so the three defaults are distinct accounts.
FakeUser defaultUser(const std::string& provider) {
  return {provider + "-user-1", provider + ".user@example.org", true, "Fake " + provider + " user"};
}

}  // namespace

// The users are filled in and the port is bound before the serving thread starts, so no lock is
// needed here and base() is valid once the constructor returns. The handlers capture this, which
// is one reason the object can't be copied. The now callable is called from transport threads and
// with mutex_ held, so it must not call a method here that locks.
FakeProviders::FakeProviders(std::function<Millis()> now) : now_(std::move(now)) {
  if (!now_) now_ = [] { return SystemClock().now(); };
  for (const char* provider : {"vk", "yandex", "google"}) users_[provider] = defaultUser(provider);
  TransportSettings settings;
  settings.threads = 1;
  settings.workers = 8;
  // Requests have to be handled concurrently: getUpdates and telegram/confirm block inside
  // answer() while the bot's sendMessage still has to get in.
  transport_ = std::make_unique<HttpTransport>(
      settings, HttpHandlers{[](const HttpRequest&) { return std::optional<HttpAnswer>(); },
                             [this](const HttpRequest& request) { return answer(request); },
                             [](int status, const HttpRequest*) {
                               return HttpAnswer{status, {}, {}};
                             }});
  port_ = transport_->bind("127.0.0.1", 0);
  serving_ = std::thread([this] { transport_->serve(); });
}

FakeProviders::~FakeProviders() {
  {
    // Setting the flag under the mutex keeps a waiter from missing it between testing its
    // condition and going to sleep. Without the flag and the wake-up, a getUpdates call could sit
    // out its wait of up to 30 seconds during shutdown.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  updated_.notify_all();
  transport_->stop();
  // The thread uses transport_ through this, so it must end before the members are destroyed;
  // destroying a thread that is still joinable would also terminate the program.
  serving_.join();
}

void FakeProviders::configure(Config& config) const {
  config.telegram.botToken = kBotToken;
  config.telegram.botName = kBotName;
  config.telegram.apiUrl = base();
  for (const SocialProvider which : kSocialProviders) {
    // providerName must give the spelling that answer() matches in the path and authorize()
    // expects after "fake-", or the configured URLs and client ids would be turned down.
    const std::string name(providerName(which));
    auto& provider = config.provider(which);
    provider.clientId = "fake-" + name;
    // VK gets no secret, which matches token(): it skips the secret check for "vk" alone.
    provider.clientSecret = which == SocialProvider::Vk ? "" : kClientSecret;
    provider.authorizeUrl = base() + "/" + name + "/authorize";
    provider.tokenUrl = base() + "/" + name + "/token";
    provider.userInfoUrl = base() + "/" + name + "/userinfo";
    provider.issuer = kIssuer;
  }
}

std::vector<std::pair<std::string, std::string>> FakeProviders::settings() const {
  std::vector<std::pair<std::string, std::string>> out{
      {"VORENTA_TELEGRAM_BOT_TOKEN", kBotToken},
      {"VORENTA_TELEGRAM_BOT_NAME", kBotName},
      {"VORENTA_TELEGRAM_API", base()},
  };
  for (const SocialProvider which : kSocialProviders) {
    const std::string name(providerName(which));
    std::string upper;
    // The cast to unsigned char matters because toupper is undefined for negative values. "yandex"
    // yields names such as VORENTA_YANDEX_CLIENT_ID.
    for (const char c : name)
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string prefix = "VORENTA_" + upper + "_";
    out.emplace_back(prefix + "CLIENT_ID", "fake-" + name);
    if (which != SocialProvider::Vk) out.emplace_back(prefix + "CLIENT_SECRET", kClientSecret);
    out.emplace_back(prefix + "AUTHORIZE_URL", base() + "/" + name + "/authorize");
    out.emplace_back(prefix + "TOKEN_URL", base() + "/" + name + "/token");
    if (which != SocialProvider::Google) {
      out.emplace_back(prefix + "USERINFO_URL", base() + "/" + name + "/userinfo");
    }
  }
  return out;
}

// Affects later authorize calls only: a grant copies the user when its code is issued, so codes
// and access tokens already handed out keep the earlier user.
void FakeProviders::setUser(const std::string& provider, const FakeUser& user) {
  const std::lock_guard lock(mutex_);
  users_[provider] = user;
}

std::optional<std::pair<std::string, std::string>> FakeProviders::webhook() {
  const std::lock_guard lock(mutex_);
  return webhook_;
}

// Returns a copy made under the lock, so the caller can go through it while the bot keeps sending.
std::vector<std::string> FakeProviders::botMessages() {
  const std::lock_guard lock(mutex_);
  return messages_;
}

int FakeProviders::refusedExchanges() {
  const std::lock_guard lock(mutex_);
  return refused_;
}

int FakeProviders::answeredPresses() {
  const std::lock_guard lock(mutex_);
  return answeredPresses_;
}

int FakeProviders::deliverStart(const std::string& token, long long userId,
                                const std::string& firstName, const std::string& userName) {
  Json from = {{"id", userId}, {"is_bot", false}, {"first_name", firstName}};
  // The username is left out rather than sent empty, so the update looks like that of a user who
  // has none.
  if (!userName.empty()) from["username"] = userName;
  Json update;
  {
    const std::lock_guard lock(mutex_);
    messengerUsers_[userId] = from;
    // A braced list is evaluated left to right, so message_id sees the counter after the
    // increment: the first update has update_id 1 and message_id 2. These ids are separate from
    // those carryOut gives the bot's own messages.
    update = {{"update_id", nextUpdate_++},
              {"message",
               {{"message_id", nextUpdate_},
                {"from", from},
                {"chat", {{"id", userId}, {"type", "private"}}},
                {"date", now_() / 1000},
                {"text", token.empty() ? std::string("/start") : "/start " + token}}}};
  }
  // Called after the lock is released, since deliver takes the same non-recursive mutex itself.
  return deliver(update);
}

int FakeProviders::pressButton(long long userId) {
  Json update;
  {
    const std::lock_guard lock(mutex_);
    // Searches from the newest message backwards and skips those whose button an edit removed.
    // Pressing doesn't clear the button, so a second call presses the same one again.
    const auto pressed = std::find_if(sent_.rbegin(), sent_.rend(), [&](const SentMessage& sent) {
      return sent.chatId == userId && !sent.buttonData.empty();
    });
    if (pressed == sent_.rend()) return -2;
    // Reuses the sender stored by deliverStart, so the press comes from the same person. A user
    // who never sent a start gets a made-up one.
    Json from = messengerUsers_.contains(userId)
                    ? messengerUsers_[userId]
                    : Json{{"id", userId}, {"is_bot", false}, {"first_name", "Anna"}};
    update = {{"update_id", nextUpdate_++},
              {"callback_query",
               {{"id", "press-" + std::to_string(nextUpdate_)},
                {"from", from},
                {"message",
                 {{"message_id", pressed->messageId},
                  {"chat", {{"id", userId}, {"type", "private"}}},
                  {"text", pressed->text}}},
                {"chat_instance", "fake"},
                {"data", pressed->buttonData}}}};
  }
  return deliver(update);
}

std::optional<std::string> FakeProviders::awaitButton(long long userId, const std::string& ending) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  // The condition is tested before sleeping, so a message that arrived earlier counts at once. The
  // loop doesn't stop at a match, so the newest matching text wins. An empty ending matches
  // nothing, and the call then waits out its ten seconds unless shutdown ends it.
  updated_.wait_until(lock, deadline, [&] {
    for (const auto& sent : sent_) {
      if (sent.chatId == userId && sent.buttonData.ends_with(ending) && !ending.empty()) {
        found = sent.text;
      }
    }
    return found.has_value() || stopping_;
  });
  return found;
}

// Gives 0 when the update was queued, the HTTP status when the webhook answered, and -1 when the
// request brought no answer. Callers must not hold mutex_.
int FakeProviders::deliver(const Json& update) {
  std::optional<std::pair<std::string, std::string>> hook;
  {
    const std::lock_guard lock(mutex_);
    hook = webhook_;
    if (!hook) {
      updates_.push_back(update);
      // Waiters for updates and for buttons share this condition variable, so all are woken and
      // each tests its own condition again.
      updated_.notify_all();
      return 0;
    }
  }
  // Sent without the lock, from a copy of the webhook: the server may call the bot API while it
  // handles this request, and botApi would then block on mutex_ until the request timed out.
  const auto result = sendHttpRequest(
      "POST", hook->first,
      {{"Content-Type", "application/json"}, {"X-Telegram-Bot-Api-Secret-Token", hook->second}},
      update.dump(), ClientLimits{std::chrono::seconds(10), std::size_t{64} << 10, {}, {}});
  if (const auto* answer = std::get_if<ClientAnswer>(&result)) {
    // The Bot API carries out a method call given in the webhook's answer.
    const Json body = Json::parse(answer->body, nullptr, false);
    if (body.is_object() && body.contains("method")) {
      const std::lock_guard lock(mutex_);
      carryOut(body.value("method", ""), body);
    }
    return answer->status;
  }
  return -1;
}

HttpAnswer FakeProviders::answer(const HttpRequest& request) {
  const std::string path(request.path());
  if (path.starts_with("/bot")) {
    // In "/bot<token>/sendMessage" the token starts at index 4 and runs to the next slash; what
    // follows that slash is the method name. A path without the second slash is answered as
    // unauthorized.
    const auto slash = path.find('/', 4);
    if (slash == std::string::npos || path.substr(4, slash - 4) != kBotToken) {
      return json(401, {{"ok", false}, {"error_code", 401}, {"description", "Unauthorized"}});
    }
    return botApi(path.substr(slash + 1), request);
  }
  if (path.starts_with("/control/")) return control(path.substr(9), request);
  const auto slash = path.find('/', 1);
  if (slash == std::string::npos) return text(404, "no such page");
  const std::string provider = path.substr(1, slash - 1);
  const std::string what = path.substr(slash + 1);
  if (provider != "vk" && provider != "yandex" && provider != "google") {
    return text(404, "no such provider");
  }
  if (what == "authorize" && request.method == "GET") return authorize(provider, request);
  if (what == "token" && request.method == "POST") return token(provider, request);
  if (what == "userinfo") return userInfo(provider, request);
  return text(404, "no such endpoint");
}

HttpAnswer FakeProviders::authorize(const std::string& provider, const HttpRequest& request) {
  const auto query = queryOf(request.target);
  if (!query) return text(400, "broken query");
  // VK's challenge method is expected in lower case and the comparison is exact, so "S256" is
  // refused for VK and "s256" for the other two.
  const std::string method = provider == "vk" ? "s256" : "S256";
  if (field(*query, "response_type") != "code" ||
      field(*query, "client_id") != "fake-" + provider || field(*query, "redirect_uri").empty() ||
      field(*query, "state").empty() || field(*query, "code_challenge").empty() ||
      field(*query, "code_challenge_method") != method) {
    return text(400, "not an authorization request this provider takes");
  }
  if (provider == "google" && field(*query, "nonce").empty()) return text(400, "no nonce");
  // The grant keeps what token() later compares with the exchange request. The last field is true
  // only for max_age "0", which asks for a fresh sign-in.
  Grant grant{provider,
              field(*query, "client_id"),
              field(*query, "redirect_uri"),
              field(*query, "code_challenge"),
              field(*query, "nonce"),
              "device-" + randomText(),
              field(*query, "state"),
              {},
              field(*query, "max_age") == "0"};
  const std::string code = "code-" + randomText();
  Parameters back{{"code", code}, {"state", grant.state}};
  if (provider == "vk") {
    // VK's exchange must send this device id back along with the state; token() refuses it
    // otherwise.
    back.emplace_back("device_id", grant.deviceId);
    back.emplace_back("type", "code_v2");
  }
  {
    const std::lock_guard lock(mutex_);
    grant.user = users_[provider];
    codes_[code] = grant;
  }
  // Approved at once: straight back to the application.
  HttpAnswer answer;
  answer.status = 302;
  answer.setHeader("Location", withParameters(grant.redirectUri, back));
  return answer;
}

HttpAnswer FakeProviders::token(const std::string& provider, const HttpRequest& request) {
  const auto form = parseParameters(request.body);
  // Held to the end, so looking up and erasing the code is one step and two simultaneous exchanges
  // can't both succeed. The refuse lambda relies on it when it counts.
  const std::lock_guard lock(mutex_);
  const auto refuse = [this](const std::string& why) {
    ++refused_;
    return json(400, {{"error", "invalid_grant"}, {"error_description", why}});
  };
  if (!form || field(*form, "grant_type") != "authorization_code") return refuse("grant_type");
  const auto found = codes_.find(field(*form, "code"));
  if (found == codes_.end()) return refuse("unknown or used code");
  // Copied because erasing the entry invalidates the iterator. As the erase comes before the
  // checks below, a refused exchange can't be retried without a new authorize call.
  const Grant grant = found->second;
  codes_.erase(found);  // a code is used once, right or wrong
  if (grant.provider != provider || field(*form, "client_id") != grant.clientId) {
    return refuse("client");
  }
  if (provider != "vk" && field(*form, "client_secret") != kClientSecret) return refuse("secret");
  // Yandex's exchange is accepted whatever redirect_uri it carries; the other two must repeat the
  // one from the authorize request exactly.
  if (provider != "yandex" && field(*form, "redirect_uri") != grant.redirectUri) {
    return refuse("redirect_uri");
  }
  if (provider == "vk" &&
      (field(*form, "device_id") != grant.deviceId || field(*form, "state") != grant.state)) {
    return refuse("device_id or state");
  }
  // Binds the exchange to whoever began the sign-in: the verifier is hashed and must equal the
  // challenge stored with the code.
  if (s256(field(*form, "code_verifier")) != grant.challenge) return refuse("code_verifier");
  const std::string access = "access-" + randomText();
  accessTokens_[access] = grant.user;
  Json answer = {{"access_token", access}, {"token_type", "Bearer"}, {"expires_in", 3600}};
  if (provider == "vk") answer["user_id"] = grant.user.subject;
  if (provider == "google") answer["id_token"] = idToken(grant);
  return json(200, answer);
}

std::string FakeProviders::idToken(const Grant& grant) const {
  const Millis now = now_();
  // The user's session at the provider began an hour ago, unless they just signed in again.
  const Millis signedInAt = grant.reauthenticated && grant.user.reauthenticates ? now : now - kHour;
  Json claims = {
      {"iss", kIssuer},           {"aud", grant.clientId},         {"sub", grant.user.subject},
      {"name", grant.user.name},  {"nonce", grant.nonce},          {"iat", now / 1000},
      {"exp", now / 1000 + 3600}, {"auth_time", signedInAt / 1000}};
  if (grant.user.email) {
    claims["email"] = *grant.user.email;
    claims["email_verified"] = grant.user.emailVerified;
  }
  // Unsigned to anyone who checks: the server trusts the token for the channel it came by.
  return base64UrlOf(Json{{"alg", "RS256"}, {"kid", "fake"}}.dump()) + "." +
         base64UrlOf(claims.dump()) + "." + base64UrlOf(std::string("not a signature"));
}

HttpAnswer FakeProviders::userInfo(const std::string& provider, const HttpRequest& request) {
  std::string access;
  // Yandex takes the token from an "OAuth " header, the others from the form body together with a
  // matching client_id. If it isn't where expected, access stays empty, and as issued tokens start
  // with "access-", the lookup fails and gives 401.
  if (provider == "yandex") {
    const std::string header(request.header("Authorization").value_or(""));
    if (header.starts_with("OAuth ")) access = header.substr(6);
  } else {
    const auto form = parseParameters(request.body);
    if (form && field(*form, "client_id") == "fake-" + provider) {
      access = field(*form, "access_token");
    }
  }
  const std::lock_guard lock(mutex_);
  const auto found = accessTokens_.find(access);
  if (found == accessTokens_.end()) return json(401, {{"error", "invalid_token"}});
  const FakeUser& user = found->second;
  if (provider == "yandex") {
    Json info = {{"id", user.subject}, {"login", "fake"}, {"display_name", user.name}};
    if (user.email) info["default_email"] = *user.email;
    return json(200, info);
  }
  // Splits at the first space: "Fake vk user" becomes "Fake" and "vk user". Without a space, npos
  // makes substr take the whole name as the first name, and the last name is empty.
  const auto space = user.name.find(' ');
  Json info = {{"user_id", user.subject},
               {"first_name", user.name.substr(0, space)},
               {"last_name", space == std::string::npos ? "" : user.name.substr(space + 1)}};
  if (user.email) info["email"] = *user.email;
  return json(200, {{"user", info}});
}

HttpAnswer FakeProviders::botApi(const std::string& method, const HttpRequest& request) {
  const Json body =
      request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
  if (!body.is_object()) return json(400, {{"ok", false}, {"error_code", 400}});
  std::unique_lock lock(mutex_);
  if (method == "setWebhook") {
    // Updates queued earlier stay in updates_; only later ones go to the webhook. The secret token
    // is kept so that deliver can send it in its header.
    webhook_ = std::pair(body.value("url", ""), body.value("secret_token", ""));
    return json(200, {{"ok", true}, {"result", true}});
  }
  if (method == "deleteWebhook") {
    webhook_.reset();
    return json(200, {{"ok", true}, {"result", true}});
  }
  // An empty result means the method is not one of carryOut's or the message to edit was not
  // found. The code then goes on to getUpdates and finally the 404.
  if (auto result = carryOut(method, body)) return json(200, {{"ok", true}, {"result", *result}});
  if (method == "getUpdates") {
    if (webhook_) return json(409, {{"ok", false}, {"error_code", 409}});
    const long long offset = body.value("offset", 0LL);
    // Confirmed updates are forgotten, as the Bot API does.
    std::erase_if(updates_, [&](const Json& update) { return update["update_id"] < offset; });
    const int wait = std::min(body.value("timeout", 0), 30);
    // The wait releases the mutex, so other requests can add updates or send messages meanwhile.
    // When time runs out or the server stops, the answer is an empty list.
    updated_.wait_for(lock, std::chrono::seconds(wait),
                      [&] { return stopping_ || !updates_.empty(); });
    return json(200, {{"ok", true}, {"result", updates_}});
  }
  return json(404, {{"ok", false}, {"error_code", 404}, {"description", "Not Found"}});
}

// Reached both from bot API calls and from webhook answers, so a bot that replies in either way
// leaves the same records.
std::optional<Json> FakeProviders::carryOut(const std::string& method, const Json& body) {
  if (method == "sendMessage") {
    SentMessage sent{body.value("chat_id", 0LL), ++counter_, body.value("text", ""), {}};
    const Json& markup = body.contains("reply_markup") ? body["reply_markup"] : Json();
    if (markup.is_object() && markup.contains("inline_keyboard")) {
      // Only the first button of the first row is recorded; it is the one that pressButton
      // presses.
      sent.buttonData = markup["inline_keyboard"][0][0].value("callback_data", "");
    }
    messages_.push_back(sent.text);
    sent_.push_back(sent);
    updated_.notify_all();
    return Json{{"message_id", sent.messageId}};
  }
  if (method == "editMessageText") {
    // The edit changes the entry in sent_ in place but adds its text to messages_. Sending "A" and
    // editing it to "B" leaves one entry with "B" in sent_, and "A", "B" in messages_.
    const long long id = body.value("message_id", 0LL);
    for (auto& sent : sent_) {
      if (sent.messageId != id || sent.chatId != body.value("chat_id", 0LL)) continue;
      // An edit without reply_markup takes the button away.
      sent.text = body.value("text", "");
      sent.buttonData.clear();
      messages_.push_back(sent.text);
      updated_.notify_all();
      return Json{{"message_id", id}};
    }
    return std::nullopt;
  }
  if (method == "answerCallbackQuery") {
    ++answeredPresses_;
    return Json(true);
  }
  return std::nullopt;
}

// Takes no lock itself, because the methods it calls lock on their own. A body that doesn't parse
// is no error here: "state" ignores it, and the other commands fall through to the 404.
HttpAnswer FakeProviders::control(const std::string& what, const HttpRequest& request) {
  const Json body = Json::parse(request.body, nullptr, false);
  if (what == "telegram/start" && body.is_object()) {
    const int status = deliverStart(body.value("token", ""), body.value("userId", 1000LL),
                                    body.value("firstName", "Anna"), body.value("userName", ""));
    // Only 0 means queued. A failed webhook request also reads "webhook", with status -1.
    return json(200, {{"delivered", status == 0 ? "queued" : "webhook"}, {"status", status}});
  }
  if (what == "telegram/press" && body.is_object()) {
    const int status = pressButton(body.value("userId", 1000LL));
    if (status == -2) return json(404, {{"error", "no message with a button for that user"}});
    return json(200, {{"delivered", status == 0 ? "queued" : "webhook"}, {"status", status}});
  }
  // Start, read the bot's message, press its button: a whole sign-in in the messenger.
  if (what == "telegram/confirm" && body.is_object()) {
    const std::string token = body.value("token", "");
    const long long user = body.value("userId", 1000LL);
    deliverStart(token, user, body.value("firstName", "Anna"), body.value("userName", ""));
    // The button must be awaited before the press, because the bot answers the start message in
    // its own time. An empty token can't match, so it ends in the 404 after the full wait.
    const auto message = awaitButton(user, token);
    if (!message) return json(404, {{"error", "the bot sent no button for that token"}});
    const int status = pressButton(user);
    return json(200, {{"message", *message}, {"status", status}});
  }
  if (what == "user" && body.is_object() && body.contains("provider")) {
    FakeUser user{body.value("subject", ""), std::nullopt, body.value("emailVerified", true),
                  body.value("name", ""), body.value("reauthenticates", true)};
    // A missing or non-string email leaves the user without one, and the ID token and user info
    // then omit it.
    if (body.contains("email") && body["email"].is_string()) user.email = body["email"];
    setUser(body.value("provider", ""), user);
    return json(200, {{"ok", true}});
  }
  if (what == "state") {
    const auto hook = webhook();
    return json(200, {{"webhook", hook ? Json(hook->first) : Json()}, {"messages", botMessages()}});
  }
  return text(404, "no such control");
}

}  // namespace vorenta::server::testing
