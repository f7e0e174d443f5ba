// Registration and e-mail sign-in: answers, error codes, equal refusals, rehashing and
// throttling.

#include "storage/open_storage.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

class AuthTest : public BackendTest {};

TEST_P(AuthTest, RegisterAnswersTokensAndTheUser) {
  const auto answer =
      post("/api/auth/register",
           {{"email", " Anna@Example.org "}, {"password", "correct horse"}, {"name", "  Анна  "}});
  ASSERT_EQ(answer.status, 200) << answer.text;
  EXPECT_EQ(answer.body["access"].get<std::string>().size(), 43u);
  EXPECT_EQ(answer.body["refresh"].get<std::string>().size(), 43u);
  const auto& user = answer.body["user"];
  EXPECT_EQ(user["name"], "Анна");
  EXPECT_EQ(user["email"], "anna@example.org");
  EXPECT_EQ(user["contactEmail"], "anna@example.org");
  EXPECT_TRUE(user["avatar"].is_null());
  EXPECT_TRUE(user["phone"].is_null());
  EXPECT_EQ(user["since"], "2025-06-15T15:06:40.000Z");  // kStart

  // Without a name the record has none, and the token pair works at once.
  const auto bare = registerUser("boris@example.org");
  EXPECT_FALSE(bare.user.contains("name"));
  EXPECT_EQ(get("/api/me", bare.access).body["email"], "boris@example.org");
}

TEST_P(AuthTest, RegisterRefusals) {
  registerUser("taken@example.org");
  struct Case {
    std::string body;
    int status;
    std::string error;
  } const kCases[] = {
      {R"({"email":"nobody","password":"correct horse"})", 400, "bad_email"},
      {R"({"password":"correct horse"})", 400, "bad_email"},
      {R"({"email":"new@example.org","password":"1234567"})", 400, "weak_password"},
      {R"({"email":"new@example.org"})", 400, "weak_password"},
      {R"({"email":"new@example.org","password":")" + std::string(2000, 'x') + "\"}", 400,
       "password_too_long"},
      {R"({"email":"new@example.org","password":"correct horse","name":")" + std::string(61, 'n') +
           "\"}",
       400, "bad_name"},
      {R"({"email":"TAKEN@example.org","password":"correct horse"})", 409, "email_taken"},
      {R"({"email":5,"password":"correct horse"})", 400, "bad_request"},
      {R"({"email":"new@example.org","password":["correct horse"]})", 400, "bad_request"},
      {R"(["new@example.org"])", 400, "bad_request"},
      {R"({"email":"new@example.org",)", 400, "bad_json"},
      {"", 400, "bad_json"},
  };
  for (const auto& c : kCases) {
    const auto answer = send("POST", "/api/auth/register", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body.substr(0, 80);
    EXPECT_EQ(answer.error(), c.error) << c.body.substr(0, 80);
  }
}

TEST_P(AuthTest, LoginWithAnyCaseOfTheAddress) {
  registerUser("anna@example.org", "correct horse");
  const auto answer =
      post("/api/auth/login", {{"email", "ANNA@example.org"}, {"password", "correct horse"}});
  ASSERT_EQ(answer.status, 200) << answer.text;
  EXPECT_EQ(answer.body["user"]["email"], "anna@example.org");
  EXPECT_EQ(get("/api/me", answer.body["access"]).status, 200);
}

TEST_P(AuthTest, UnknownAddressAndWrongPasswordAnswerAlike) {
  registerUser("anna@example.org", "correct horse");
  const auto wrongPassword =
      post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "wrong horse"}});
  const auto unknownAddress =
      post("/api/auth/login", {{"email", "nobody@example.org"}, {"password", "correct horse"}});
  const auto phoneOnly = [&] {
    signInByPhone("+79161234567");
    return post("/api/auth/login", {{"email", "+79161234567"}, {"password", "whatever1"}});
  }();
  for (const auto* answer : {&wrongPassword, &unknownAddress, &phoneOnly}) {
    EXPECT_EQ(answer->status, 401);
    EXPECT_EQ(answer->text, R"({"error":"bad_credentials"})");
  }
}

// What the database holds for anna, read beside the running server.
std::string storedHash(const Config& config) {
  const auto account = openStorage(config)->findAccountByEmail("anna@example.org");
  return account ? account->passwordHash.value_or("") : "";
}

TEST_P(AuthTest, LoginRehashesWhenTheCostChanged) {
  registerUser("anna@example.org", "correct horse");
  const std::string before = storedHash(config_);
  EXPECT_NE(before.find("$argon2id$"), std::string::npos);
  EXPECT_NE(before.find("m=8,t=1"), std::string::npos) << before;

  restart([](Config& config) {
    config.passwordCost.memoryBytes = 16 << 10;
    config.passwordCost.passes = 2;
  });
  // A wrong password changes nothing; the right one is stored again at the new cost.
  post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "wrong horse"}});
  EXPECT_EQ(storedHash(config_), before);
  ASSERT_EQ(post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "correct horse"}})
                .status,
            200);
  const std::string after = storedHash(config_);
  EXPECT_NE(after.find("m=16,t=2"), std::string::npos) << after;
  EXPECT_EQ(post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "correct horse"}})
                .status,
            200);
}

TEST_P(AuthTest, FailuresSlowDownTheAddressThatMadeThem) {
  registerUser("anna@example.org", "correct horse");
  const Json wrong = {{"email", "anna@example.org"}, {"password", "wrong horse"}};
  const Json right = {{"email", "anna@example.org"}, {"password", "correct horse"}};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(post("/api/auth/login", wrong).error(), "bad_credentials") << i;
  }
  const auto waiting = post("/api/auth/login", right);
  EXPECT_EQ(waiting.status, 429);
  EXPECT_EQ(waiting.error(), "rate_limited");
  EXPECT_EQ(waiting.header("Retry-After"), "1");
  // Another account from the same address is not slowed down by these.
  registerUser("boris@example.org", "correct horse");
  EXPECT_EQ(post("/api/auth/login", {{"email", "boris@example.org"}, {"password", "correct horse"}})
                .status,
            200);

  clock_.advance(kSecond);
  EXPECT_EQ(post("/api/auth/login", right).status, 200);
}

class AddressThrottleTest : public BackendTest {
  void configure(Config& config) override { config.limits.loginFailuresPerAddress = 4; }
};

TEST_P(AddressThrottleTest, FailuresOverManyAccountsLockTheAddress) {
  registerUser("anna@example.org", "correct horse");
  for (int i = 0; i < 4; ++i) {
    const Json guess = {{"email", "user" + std::to_string(i) + "@example.org"},
                        {"password", "wrong horse"}};
    ASSERT_EQ(post("/api/auth/login", guess).error(), "bad_credentials");
  }
  EXPECT_EQ(post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "correct horse"}})
                .error(),
            "rate_limited");
  clock_.advance(15 * kMinute + 1);
  EXPECT_EQ(post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "correct horse"}})
                .status,
            200);
}

TEST_P(AuthTest, SocialProvidersAndTheBotAreOff) {
  const auto options = get("/api/auth/oauth");
  ASSERT_EQ(options.status, 200);
  EXPECT_EQ(options.body, Json::parse(R"({"providers":{"vk":false,"yandex":false,"google":false},
                                          "telegram":false})"));
  const auto telegram = send("POST", "/api/auth/telegram/start");
  EXPECT_EQ(telegram.status, 503);
  EXPECT_EQ(telegram.error(), "not_configured");
  EXPECT_EQ(get("/api/auth/oauth/google/start").error(), "not_configured");
}

VORENTA_ON_EVERY_BACKEND(AuthTest);
VORENTA_ON_EVERY_BACKEND(AddressThrottleTest);

}  // namespace
}  // namespace vorenta::server::testing
