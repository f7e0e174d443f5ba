// Sign-in through the messenger bot against the fake Bot API: tokens handed out and answered
// once, the bot hearing "/start <token>" by long polling and by webhook, the webhook's secrets,
// and tokens that expired or were never issued.
#include <chrono>
#include <thread>

#include "fake_providers.hpp"
#include "services/bot_sign_in.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

constexpr const char* kWebhookSecret = "a-webhook-secret-of-our-own";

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

class BotTest : public BackendTest {
 protected:
  void configure(Config& config) override {
    fakes_.configure(config);
    config.vk = config.yandex = config.google = {};
  }

  std::string startToken() {
    const auto started = send("POST", "/api/auth/telegram/start", "", "", {});
    EXPECT_EQ(started.status, 200) << started.text;
    return started.body.value("token", "");
  }

  Answer check(const std::string& token) {
    return post("/api/auth/telegram/check", {{"token", token}});
  }

  // Checks as the interface does until the answer is no longer "pending" (the bot's thread
  // handles the update meanwhile), for at most ten seconds.
  Answer awaitConfirmation(const std::string& token) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Answer answer = check(token);
    while (answer.status == 200 && answer.body.value("pending", false) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      answer = check(token);
    }
    return answer;
  }

  // Waits until the bot has sent `count` messages.
  std::vector<std::string> awaitMessages(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto messages = fakes_.botMessages();
    while (messages.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      messages = fakes_.botMessages();
    }
    return messages;
  }

  FakeProviders fakes_{[this] { return clock_.now(); }};
};

TEST_P(BotTest, TheBotHearsTheStartByPollingAndTheTokenIsAnsweredOnce) {
  const auto started = send("POST", "/api/auth/telegram/start", "", "", {});
  ASSERT_EQ(started.status, 200) << started.text;
  const std::string token = started.body["token"];
  EXPECT_EQ(started.body["botUrl"],
            std::string("https://t.me/") + FakeProviders::kBotName + "?start=" + token);
  EXPECT_EQ(check(token).body, Json::parse(R"({"pending":true})"));

  EXPECT_EQ(fakes_.deliverStart(token, 9001, "Anna", "anna_k"), 0);
  const auto signedIn = awaitConfirmation(token);
  ASSERT_EQ(signedIn.status, 200) << signedIn.text;
  EXPECT_EQ(signedIn.body["user"]["name"], "Anna");
  EXPECT_EQ(signedIn.body["user"]["email"], "@anna_k");
  EXPECT_TRUE(signedIn.body["user"]["contactEmail"].is_null());
  EXPECT_EQ(get("/api/me", signedIn.body["access"]).status, 200);
  EXPECT_NE(awaitMessages(1).back().find("подтверждён"), std::string::npos);
  // Answered once.
  const auto again = check(token);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.error(), "code_expired");

  // The same messenger user comes back to the same account.
  ASSERT_EQ(post("/api/me/profile", {{"name", "Anna Renamed"}}, signedIn.body["access"]).status,
            200);
  const std::string next = startToken();
  fakes_.deliverStart(next, 9001, "Anna");
  EXPECT_EQ(awaitConfirmation(next).body["user"]["name"], "Anna Renamed");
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
  clock_.advance(2 * kSecond);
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

TEST_P(BotWebhookTest, TheWebhookConfirmsTheStartAndRepliesInItsAnswer) {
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
  const auto signedIn = check(token);
  ASSERT_EQ(signedIn.status, 200) << signedIn.text;
  EXPECT_EQ(signedIn.body["user"]["name"], "Galina");
  EXPECT_EQ(signedIn.body["user"]["email"], "Telegram");
  EXPECT_NE(fakes_.botMessages().back().find("подтверждён"), std::string::npos);
}

TEST_P(BotWebhookTest, AWrongSecretIsRefusedAndConfirmsNothing) {
  const auto secrets = webhookSecrets(kWebhookSecret);
  const std::string token = startToken();
  const Json update = {{"update_id", 1},
                       {"message",
                        {{"message_id", 1},
                         {"from", {{"id", 9200}, {"is_bot", false}, {"first_name", "Mallory"}}},
                         {"chat", {{"id", 9200}, {"type", "private"}}},
                         {"text", "/start " + token}}}};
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
    const auto refused = send("POST", c.path, update.dump(), "", c.headers);
    EXPECT_EQ(refused.status, 404) << c.what;
  }
  EXPECT_EQ(check(token).body.value("pending", false), true);

  // With both secrets, a body is read like any other.
  const HeaderList right{{kBotSecretHeader.data(), secrets.header}};
  EXPECT_EQ(send("POST", path, "{\"update_id\":", "", right).error(), "bad_json");
  EXPECT_EQ(send("POST", path, "[1]", "", right).error(), "bad_request");
  EXPECT_EQ(send("POST", path, R"({"update_id":2,"poll":{}})", "", right).status, 200);
  EXPECT_EQ(send("POST", path, update.dump(), "", right).status, 200);
  EXPECT_EQ(check(token).status, 200);
}

VORENTA_ON_EVERY_BACKEND(BotTest);
VORENTA_ON_EVERY_BACKEND(BotWebhookTest);

}  // namespace
}  // namespace vorenta::server::testing
