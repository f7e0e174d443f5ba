// Sign-in through the messenger bot against the fake Bot API: tokens bound to the browser that
// asked and answered once, the bot asking on Start and confirming only on its button's press,
// heard by long polling and by webhook, the webhook's secrets, and tokens that expired or were
// never issued.
#include <chrono>
#include <thread>

#include "fake_providers.hpp"
#include "services/bot_sign_in.hpp"
#include "services/device_names.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

constexpr const char* kWebhookSecret = "a-webhook-secret-of-our-own";

TEST(BotPress, ReadsAPressOfAPersonUnderAMessage) {
  const Json from = {{"id", 4242}, {"is_bot", false}, {"first_name", "Anna"}};
  const Json message = {{"message_id", 17}, {"chat", {{"id", 4242}}}};
  const auto update = [](const Json& query) {
    return Json{{"update_id", 3}, {"callback_query", query}};
  };
  struct Case {
    const char* what;
    Json update;
    std::optional<std::string> data;
  } const kCases[] = {
      {"a press", update({{"id", "q1"}, {"from", from}, {"message", message}, {"data", "in:abc"}}),
       "in:abc"},
      {"no data", update({{"id", "q1"}, {"from", from}, {"message", message}}), std::nullopt},
      {"no message (an inline one)", update({{"id", "q1"}, {"from", from}, {"data", "in:abc"}}),
       std::nullopt},
      {"from a bot",
       update({{"id", "q1"},
               {"from", {{"id", 1}, {"is_bot", true}}},
               {"message", message},
               {"data", "in:abc"}}),
       std::nullopt},
      {"a message, not a press", Json{{"update_id", 4}, {"message", message}}, std::nullopt},
  };
  for (const auto& c : kCases) {
    const auto document = parseJson(c.update.dump());
    const auto press = readBotPress(*document);
    EXPECT_EQ(press ? std::optional<std::string>(press->data) : std::nullopt, c.data) << c.what;
  }
  const auto full = readBotPress(*parseJson(kCases[0].update.dump()));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->userId, "4242");
  EXPECT_EQ(full->chatId, "4242");
  EXPECT_EQ(full->messageId, "17");
  EXPECT_EQ(full->queryId, "q1");
}

TEST(DeviceName, NamesTheBrowserNotTheEnginesItClaimsToBe) {
  struct Case {
    const char* userAgent;
    const char* russian;
    const char* english;
  } const kCases[] = {
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/126.0.0.0 Safari/537.36 Edg/126.0.0.0",
       "Edge, Windows", "Edge, Windows"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/124.0.0.0 YaBrowser/24.4.0.0 Safari/537.36",
       "Яндекс Браузер, Windows", "Yandex Browser, Windows"},
      {"Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/126.0.0.0 Mobile Safari/537.36",
       "Chrome, Android", "Chrome, Android"},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
       "Gecko) Version/17.5 Mobile/15E148 Safari/604.1",
       "Safari, iOS", "Safari, iOS"},
      {"Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
       "Version/17.0 Safari/605.1.15 Vorenta/1.0",
       "приложение Ворента, Linux", "the Vorenta app, Linux"},
      {"curl/8.5.0", "неизвестный браузер", "an unknown browser"},
      {"", "неизвестный браузер", "an unknown browser"},
  };
  for (const auto& c : kCases) {
    // As the start stores it and the bot's message reads it back.
    const DeviceName device = readStoredDeviceName(storedDeviceName(deviceNameOf(c.userAgent)));
    EXPECT_EQ(deviceInRussian(device), c.russian) << c.userAgent;
    EXPECT_EQ(deviceInEnglish(device), c.english) << c.userAgent;
  }
  // A stored name is read back only as a name this server makes.
  EXPECT_EQ(deviceInEnglish(readStoredDeviceName("<b>Evil</b>\nLinux")),
            "an unknown browser, Linux");
}

TEST(BotStart, ReadsTheStartCommandOfAPerson) {
  const auto update = [](const Json& message) {
    return Json{{"update_id", 7}, {"message", message}}.dump();
  };
  const Json from = {{"id", 123456789012LL},
                     {"is_bot", false},
                     {"first_name", "Anna"},
                     {"last_name", "K"},
                     {"username", "anna_k"}};
  const Json chat = {{"id", 123456789012LL}, {"type", "private"}};
  struct Case {
    const char* what;
    std::string update;
    std::optional<std::string> token;
  } const kCases[] = {
      {"a start with a token", update({{"from", from}, {"chat", chat}, {"text", "/start abc_-9"}}),
       "abc_-9"},
      {"a start alone", update({{"from", from}, {"chat", chat}, {"text", "/start"}}), ""},
      {"another command", update({{"from", from}, {"chat", chat}, {"text", "/startle x"}}),
       std::nullopt},
      {"plain text", update({{"from", from}, {"chat", chat}, {"text", "hello"}}), std::nullopt},
      {"from a bot",
       update({{"from", {{"id", 1}, {"is_bot", true}}}, {"chat", chat}, {"text", "/start abc"}}),
       std::nullopt},
      {"no sender", update({{"chat", chat}, {"text", "/start abc"}}), std::nullopt},
      {"an id that is no number",
       update({{"from", {{"id", "1"}}}, {"chat", chat}, {"text", "/start abc"}}), std::nullopt},
      {"an edited message",
       Json{{"update_id", 8}, {"edited_message", {{"text", "/start a"}}}}.dump(), std::nullopt},
      {"no object", "[]", std::nullopt},
  };
  for (const auto& c : kCases) {
    const auto document = parseJson(c.update);
    ASSERT_TRUE(document) << c.what;
    const auto start = readBotStart(*document);
    EXPECT_EQ(start ? std::optional<std::string>(start->token) : std::nullopt, c.token) << c.what;
  }
  const auto full = readBotStart(*parseJson(kCases[0].update));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->userId, "123456789012");
  EXPECT_EQ(full->name, "Anna K");
  EXPECT_EQ(full->userName, "anna_k");
}

// What a browser on Linux says of itself.
constexpr const char* kFirefox =
    "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";
// A secret of the page's own, as the interface makes one.
const std::string kPageSecret(43, 's');

class BotTest : public BackendTest {
 protected:
  void configure(Config& config) override {
    fakes_.configure(config);
    config.vk = config.yandex = config.google = {};
  }

  // A start as the interface makes it: with a secret of its own.
  Answer start(const std::string& secret = kPageSecret) {
    const Json body = secret.empty() ? Json::object() : Json{{"secret", secret}};
    auto started =
        send("POST", "/api/auth/telegram/start", body.dump(), "", {{"User-Agent", kFirefox}});
    EXPECT_EQ(started.status, 200) << started.text;
    return started;
  }
  std::string startToken() { return start().body.value("token", ""); }

  Answer check(const std::string& token, const std::string& secret = kPageSecret,
               const HeaderList& headers = {}) {
    return send("POST", "/api/auth/telegram/check",
                Json{{"token", token}, {"secret", secret}}.dump(), "", headers);
  }

  // Checks as the interface does until the answer is no longer "pending" (the bot's thread
  // handles the update meanwhile), for at most ten seconds.
  Answer awaitConfirmation(const std::string& token, const std::string& secret = kPageSecret,
                           const HeaderList& headers = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Answer answer = check(token, secret, headers);
    while (answer.status == 200 && answer.body.value("pending", false) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      answer = check(token, secret, headers);
    }
    return answer;
  }

  // Waits until the bot has sent or edited `count` messages.
  std::vector<std::string> awaitMessages(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto messages = fakes_.botMessages();
    while (messages.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      messages = fakes_.botMessages();
    }
    return messages;
  }

  // The messenger user presses Start and then the button of the bot's question.
  void confirmInMessenger(const std::string& token, long long user, const std::string& name,
                          const std::string& userName = "") {
    fakes_.deliverStart(token, user, name, userName);
    ASSERT_TRUE(fakes_.awaitButton(user, token)) << "the bot asked nothing";
    EXPECT_GE(fakes_.pressButton(user), 0);
  }

  FakeProviders fakes_{[this] { return clock_.now(); }};
};

TEST_P(BotTest, TheBotAsksOnStartAndOnlyThePressOfItsButtonSignsIn) {
  const auto started = start();
  const std::string token = started.body["token"];
  EXPECT_EQ(started.body["botUrl"],
            std::string("https://t.me/") + FakeProviders::kBotName + "?start=" + token);
  // The page keeps its own secret: no cookie is needed.
  EXPECT_EQ(started.header("Set-Cookie"), "");
  EXPECT_EQ(check(token).body, Json::parse(R"({"pending":true})"));

  fakes_.deliverStart(token, 9001, "Anna", "anna_k");
  const auto question = fakes_.awaitButton(9001, token);
  ASSERT_TRUE(question);
  // It names what is being signed in and when (kStart is 2025-06-15 15:06:40 UTC).
  EXPECT_NE(question->find("Firefox, Linux, 15.06.2025 15:06 UTC"), std::string::npos) << *question;
  EXPECT_NE(question->find("Firefox, Linux, 2025-06-15 15:06 UTC"), std::string::npos);
  // Start alone signs nobody in.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(check(token).body.value("pending", false), true);

  ASSERT_GE(fakes_.pressButton(9001), 0);
  const auto signedIn = awaitConfirmation(token);
  ASSERT_EQ(signedIn.status, 200) << signedIn.text;
  EXPECT_EQ(signedIn.body["user"]["name"], "Anna");
  EXPECT_EQ(signedIn.body["user"]["email"], "@anna_k");
  EXPECT_TRUE(signedIn.body["user"]["contactEmail"].is_null());
  EXPECT_EQ(get("/api/me", signedIn.body["access"]).status, 200);
  // The question became the answer, its button gone, and the press's wait was ended.
  EXPECT_NE(awaitMessages(2).back().find("подтверждён"), std::string::npos);
  EXPECT_EQ(fakes_.pressButton(9001), -2);
  EXPECT_EQ(fakes_.answeredPresses(), 1);
  // Answered once.
  const auto again = check(token);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.error(), "code_expired");

  // The same messenger user comes back to the same account.
  ASSERT_EQ(post("/api/me/profile", {{"name", "Anna Renamed"}}, signedIn.body["access"]).status,
            200);
  const std::string next = startToken();
  confirmInMessenger(next, 9001, "Anna");
  EXPECT_EQ(awaitConfirmation(next).body["user"]["name"], "Anna Renamed");
}

// Someone who starts a sign-in and sends the bot link to another person, or who reads the link
// from wherever it went, holds the token but not the browser's secret or cookie.
TEST_P(BotTest, TheTokenIsAnsweredOnlyToTheBrowserThatAskedForIt) {
  // A page on the server's own origin keeps no secret: the browser gets an HttpOnly cookie.
  const auto started = start("");
  const std::string token = started.body["token"];
  const std::string setCookie = started.header("Set-Cookie");
  ASSERT_TRUE(setCookie.starts_with("vorenta_bot_sign_in=")) << setCookie;
  EXPECT_NE(setCookie.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("; SameSite=Strict"), std::string::npos);
  EXPECT_NE(setCookie.find("; Path=/api/auth/telegram/"), std::string::npos);
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  const HeaderList firstBrowser{{"Cookie", cookie}};

  confirmInMessenger(token, 9010, "Vera");
  // Wait for the press to be taken before another browser tries.
  awaitMessages(2);
  const HeaderList otherCookie{{"Cookie", "vorenta_bot_sign_in=" + std::string(43, 'x')}};
  struct Case {
    const char* what;
    std::string secret;
    HeaderList headers;
  } const kOthers[] = {
      {"the token alone", "", {}},
      {"a cookie of its own", "", otherCookie},
      {"a secret of its own", std::string(43, 'm'), {}},
  };
  for (const auto& other : kOthers) {
    const auto refused = check(token, other.secret, other.headers);
    EXPECT_EQ(refused.status, 400) << other.what;
    EXPECT_EQ(refused.error(), "code_expired") << other.what;
    EXPECT_FALSE(refused.body.contains("refresh")) << other.what;
  }
  // The browser that asked still gets its sign-in.
  const auto signedIn = check(token, "", firstBrowser);
  ASSERT_EQ(signedIn.status, 200) << signedIn.text;
  EXPECT_EQ(signedIn.body["user"]["name"], "Vera");

  // A page's secret binds the same way, and a malformed one is refused at the start.
  const std::string bound = startToken();
  EXPECT_EQ(check(bound, std::string(43, 't')).error(), "code_expired");
  EXPECT_EQ(check(bound).body.value("pending", false), true);
  for (const std::string& bad :
       {std::string(42, 's'), std::string(43, '!'), std::string(129, 's')}) {
    const auto refused = send("POST", "/api/auth/telegram/start", Json{{"secret", bad}}.dump());
    EXPECT_EQ(refused.error(), "bad_request") << bad;
  }
}

// A fresh sign-in through the bot proves little: whoever started it may have sent its owner the
// link. Changing how the account signs in, or deleting it, takes a press in the messenger.
TEST_P(BotTest, AnAccountOfTheMessengerAloneConfirmsChangesWithTheBotsButton) {
  const std::string token = startToken();
  confirmInMessenger(token, 9020, "Zoya");
  const auto zoya = awaitConfirmation(token);
  ASSERT_EQ(zoya.status, 200) << zoya.text;
  const std::string access = zoya.body["access"];
  EXPECT_EQ(post("/api/me/delete", {{"password", ""}}, access).error(), "step_up_required");

  const auto asked = send("POST", "/api/me/step-up/start", Json{{"purpose", "delete"}}.dump(),
                          access, {{"User-Agent", kFirefox}});
  ASSERT_EQ(asked.status, 200) << asked.text;
  EXPECT_EQ(asked.body["confirmIn"], "telegram");
  const std::string stepUp = asked.body["stepUpToken"];
  const auto question = fakes_.awaitButton(9020, stepUp);
  ASSERT_TRUE(question);
  EXPECT_NE(question->find("удаление аккаунта: Firefox, Linux"), std::string::npos) << *question;
  EXPECT_NE(question->find("deleting your account"), std::string::npos);
  EXPECT_EQ(post("/api/me/delete", {{"stepUpToken", stepUp}}, access).error(), "step_up_pending");

  ASSERT_GE(fakes_.pressButton(9020), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fakes_.botMessages().back().find("Подтверждено") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(post("/api/me/delete", {{"stepUpToken", stepUp}}, access).status, 200);
  EXPECT_EQ(get("/api/me", access).status, 401);
}

TEST_P(BotTest, ExpiredUnknownAndBareStartsSignNobodyIn) {
  const std::string token = startToken();
  clock_.advance(181 * kSecond);
  fakes_.deliverStart(token, 9002, "Boris");
  EXPECT_NE(awaitMessages(1).back().find("устарела"), std::string::npos);
  EXPECT_EQ(check(token).error(), "code_expired");

  // A token nobody issued makes no account and confirms nothing.
  fakes_.deliverStart("never-issued", 9003, "Vera");
  EXPECT_NE(awaitMessages(2).back().find("устарела"), std::string::npos);
  fakes_.deliverStart("", 9003, "Vera");
  EXPECT_NE(awaitMessages(3).back().find("нажмите"), std::string::npos);
  for (const char* wrong : {"never-issued", "", "not a token!"}) {
    const auto refused = check(wrong);
    EXPECT_EQ(refused.status, 400) << wrong;
    EXPECT_EQ(refused.error(), "code_expired") << wrong;
  }
  // Not pending either: checked before its time is up, a live token is still only pending.
  const std::string live = startToken();
  clock_.advance(179 * kSecond);
  EXPECT_EQ(check(live).body.value("pending", false), true);
  fakes_.deliverStart(live, 9004, "Galina");
  ASSERT_TRUE(fakes_.awaitButton(9004, live));
  // Pressed once its time is up, the button confirms nothing.
  clock_.advance(2 * kSecond);
  fakes_.pressButton(9004);
  EXPECT_NE(awaitMessages(5).back().find("устарела"), std::string::npos);
  EXPECT_EQ(check(live).error(), "code_expired");
}

class BotWebhookTest : public BotTest {
 protected:
  void configure(Config& config) override {
    BotTest::configure(config);
    config.telegram.updates = BotUpdates::Webhook;
    config.telegram.webhookSecret = kWebhookSecret;
    config.publicUrl = "http://127.0.0.1:1";
  }
  void SetUp() override {
    BotTest::SetUp();
    if (IsSkipped()) return;
    // The webhook's address needs the port the server got: start again on that port.
    restart([this](Config& config) {
      config.listenPort = port_;
      config.publicUrl = "http://127.0.0.1:" + std::to_string(port_);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!registered() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(registered()) << "the server did not register its webhook";
  }
  bool registered() {
    const auto hook = fakes_.webhook();
    return hook && hook->first.starts_with("http://127.0.0.1:" + std::to_string(port_) + "/");
  }
};

TEST_P(BotWebhookTest, TheWebhookAsksInItsAnswerAndThePressConfirms) {
  const auto [url, header] = *fakes_.webhook();
  const auto secrets = webhookSecrets(kWebhookSecret);
  EXPECT_EQ(url,
            "http://127.0.0.1:" + std::to_string(port_) + "/api/telegram/webhook/" + secrets.path);
  EXPECT_EQ(header, secrets.header);
  // Neither the path nor the header is the configured secret itself.
  EXPECT_EQ(url.find(kWebhookSecret), std::string::npos);
  EXPECT_NE(header, kWebhookSecret);

  const std::string token = startToken();
  EXPECT_EQ(fakes_.deliverStart(token, 9100, "Galina"), 200);
  // The question came in the webhook's answer.
  ASSERT_EQ(fakes_.botMessages().size(), 1u);
  EXPECT_EQ(check(token).body.value("pending", false), true);
  EXPECT_EQ(fakes_.pressButton(9100), 200);
  const auto signedIn = check(token);
  ASSERT_EQ(signedIn.status, 200) << signedIn.text;
  EXPECT_EQ(signedIn.body["user"]["name"], "Galina");
  EXPECT_EQ(signedIn.body["user"]["email"], "Telegram");
  EXPECT_NE(fakes_.botMessages().back().find("подтверждён"), std::string::npos);
  EXPECT_EQ(fakes_.answeredPresses(), 1);
}

TEST_P(BotWebhookTest, AWrongSecretIsRefusedAndConfirmsNothing) {
  const auto secrets = webhookSecrets(kWebhookSecret);
  const std::string token = startToken();
  fakes_.deliverStart(token, 9200, "Mallory");
  const Json press = {{"update_id", 2},
                      {"callback_query",
                       {{"id", "q"},
                        {"from", {{"id", 9200}, {"is_bot", false}, {"first_name", "Mallory"}}},
                        {"message", {{"message_id", 1}, {"chat", {{"id", 9200}}}}},
                        {"data", "in:" + token}}}};
  const std::string path = "/api/telegram/webhook/" + secrets.path;
  struct Case {
    const char* what;
    std::string path;
    HeaderList headers;
  } const kCases[] = {
      {"no header", path, {}},
      {"a wrong header", path, {{kBotSecretHeader.data(), "wrong"}}},
      {"the configured secret as header", path, {{kBotSecretHeader.data(), kWebhookSecret}}},
      {"a wrong path",
       "/api/telegram/webhook/" + std::string(32, '0'),
       {{kBotSecretHeader.data(), secrets.header}}},
      {"the configured secret as path",
       std::string("/api/telegram/webhook/") + kWebhookSecret,
       {{kBotSecretHeader.data(), secrets.header}}},
  };
  for (const auto& c : kCases) {
    const auto refused = send("POST", c.path, press.dump(), "", c.headers);
    EXPECT_EQ(refused.status, 404) << c.what;
  }
  EXPECT_EQ(check(token).body.value("pending", false), true);

  // With both secrets, a body is read like any other.
  const HeaderList right{{kBotSecretHeader.data(), secrets.header}};
  EXPECT_EQ(send("POST", path, "{\"update_id\":", "", right).error(), "bad_json");
  EXPECT_EQ(send("POST", path, "[1]", "", right).error(), "bad_request");
  EXPECT_EQ(send("POST", path, R"({"update_id":2,"poll":{}})", "", right).status, 200);
  EXPECT_EQ(send("POST", path, press.dump(), "", right).status, 200);
  EXPECT_EQ(check(token).status, 200);
}

TEST_P(BotWebhookTest, AFaultInTheWebhookIsLoggedByItsRouteNotItsSecretPath) {
  const auto secrets = webhookSecrets(kWebhookSecret);
  const std::string token = startToken();
  // A database that fails under the bot's feet.
  database_->execute("DROP TABLE bot_logins");
  ::testing::internal::CaptureStderr();
  const auto failed = fakes_.deliverStart(token, 9300, "Oleg");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(failed, 500);
  EXPECT_NE(log.find("internal error on POST /api/telegram/webhook/{}"), std::string::npos) << log;
  EXPECT_EQ(log.find(secrets.path), std::string::npos) << log;
}

VORENTA_ON_EVERY_BACKEND(BotTest);
VORENTA_ON_EVERY_BACKEND(BotWebhookTest);

}  // namespace
}  // namespace vorenta::server::testing
