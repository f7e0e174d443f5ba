// Phone codes: sign-in, expiry, attempts, resend limits, binding to the number, the SMS gateway
// and linking a number to an account.
#include <mutex>

#include "cli/config.hpp"
#include "http/http_transport.hpp"

#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

constexpr const char* kPhone = "+7 916 123-45-67";

class PhoneTest : public BackendTest {};

// Every code drawn is 42; bytes count up, so tokens still differ.
class KnownRandom final : public Random {
 public:
  std::string bytes(std::size_t count) override {
    std::lock_guard lock(mutex_);
    std::string out(count, '\0');
    for (auto& byte : out) byte = static_cast<char>(++next_);
    return out;
  }
  std::uint32_t below(std::uint32_t) override { return 42; }

 private:
  std::mutex mutex_;
  unsigned char next_ = 0;
};

class KnownCodeTest : public BackendTest {
  Random& random() override { return random_; }
  KnownRandom random_;
};

TEST_P(KnownCodeTest, ACodeKeepsItsLeadingZeros) {
  EXPECT_EQ(requestCode(kPhone), "000042");
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", "42"}}).error(),
            "wrong_code");
  const auto signedIn = post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", "000042"}});
  ASSERT_EQ(signedIn.status, 200) << signedIn.text;
  EXPECT_NE(signedIn.body["access"], signedIn.body["refresh"]);
}

TEST_P(PhoneTest, ACodeSignsInAndMakesAPhoneAccountOnce) {
  const std::string code = requestCode(kPhone);
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);

  const auto first = post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", code}});
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.body["user"]["email"], "+79161234567");
  EXPECT_EQ(first.body["user"]["phone"], "+79161234567");
  EXPECT_TRUE(first.body["user"]["contactEmail"].is_null());

  // The same number written another way reaches the same account.
  clock_.advance(61 * kSecond);
  const auto again = signInByPhone("8 (916) 123 45 67");
  EXPECT_EQ(again.user["since"], first.body["user"]["since"]);
  EXPECT_EQ(get("/api/me", again.access).body["phone"], "+79161234567");
}

TEST_P(PhoneTest, ACodeWorksOnceAndOnlyForItsNumber) {
  const std::string code = requestCode(kPhone);
  const std::string other = requestCode("+7 916 000-00-00");
  ASSERT_NE(code, other);
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", "+79160000000"}, {"code", code}}).error(),
            "wrong_code");
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", "+79165555555"}, {"code", code}}).error(),
            "code_expired");  // no code was sent to this number
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", code}}).status, 200);
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", code}}).error(),
            "code_expired");
}

TEST_P(PhoneTest, ACodeExpiresAfterFiveMinutes) {
  const std::string late = requestCode(kPhone);
  clock_.advance(5 * kMinute);
  const auto answer = post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", late}});
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.error(), "code_expired");

  const std::string inTime = requestCode(kPhone);
  clock_.advance(5 * kMinute - 1);
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", inTime}}).status, 200);
}

TEST_P(PhoneTest, FiveWrongAttemptsVoidTheCode) {
  const std::string code = requestCode(kPhone);
  const std::string wrong = code == "000000" ? "111111" : "000000";
  for (int i = 1; i <= 4; ++i) {
    const auto answer = post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", wrong}});
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.error(), "wrong_code") << i;
  }
  const auto fifth = post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", wrong}});
  EXPECT_EQ(fifth.status, 429);
  EXPECT_EQ(fifth.error(), "too_many_attempts");
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", code}}).error(),
            "too_many_attempts");
  // A new code starts afresh.
  clock_.advance(60 * kSecond);
  const std::string fresh = requestCode(kPhone);
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", fresh}}).status, 200);
}

TEST_P(PhoneTest, CodesAreSentAtMostEveryMinuteAndFiveAnHour) {
  const std::string first = requestCode(kPhone);
  clock_.advance(59 * kSecond);
  const auto early = post("/api/auth/phone/start", {{"phone", kPhone}});
  EXPECT_EQ(early.status, 429);
  EXPECT_EQ(early.error(), "sms_too_often");
  EXPECT_EQ(early.header("Retry-After"), "60");

  clock_.advance(1 * kSecond);
  const std::string second = requestCode(kPhone);
  // The new code voids the old one.
  if (first != second) {
    EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", first}}).error(),
              "wrong_code");
  }
  for (int sent = 2; sent < 5; ++sent) {
    clock_.advance(60 * kSecond);
    requestCode(kPhone);
  }
  clock_.advance(60 * kSecond);
  EXPECT_EQ(post("/api/auth/phone/start", {{"phone", kPhone}}).error(), "sms_too_often");
  // An hour after the first one, a sixth may go.
  clock_.advance(kHour - 5 * kMinute + 1);
  EXPECT_EQ(post("/api/auth/phone/start", {{"phone", kPhone}}).status, 200);
}

TEST_P(PhoneTest, RefusesNumbersAndCodesThatCannotBe) {
  for (const char* phone : {"", "12345", "+7 916 abc", "+7916123456789012"}) {
    const auto start = post("/api/auth/phone/start", {{"phone", phone}});
    EXPECT_EQ(start.status, 400) << phone;
    EXPECT_EQ(start.error(), "bad_phone") << phone;
    EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", phone}, {"code", "123456"}}).error(),
              "bad_phone");
  }
  const std::string code = requestCode(kPhone);
  for (const char* typed : {"", "12345", "1234567", "12a456"}) {
    EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", typed}}).error(),
              "wrong_code")
        << typed;
  }
  // Malformed codes are not counted as attempts.
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", code}}).status, 200);
}

TEST_P(PhoneTest, ANumberCanBeLinkedToOneAccountOnly) {
  const auto anna = registerUser("anna@example.org");
  const auto boris = registerUser("boris@example.org");
  const auto linked =
      post("/api/me/attach-phone",
           {{"phone", kPhone}, {"code", requestCode(kPhone)}, {"currentPassword", "correct horse"}},
           anna.access);
  ASSERT_EQ(linked.status, 200) << linked.text;
  EXPECT_EQ(linked.body["user"]["phone"], "+79161234567");
  EXPECT_EQ(linked.body["user"]["email"], "anna@example.org");

  clock_.advance(60 * kSecond);
  const auto taken =
      post("/api/me/attach-phone",
           {{"phone", kPhone}, {"code", requestCode(kPhone)}, {"currentPassword", "correct horse"}},
           boris.access);
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.error(), "phone_taken");

  // Signing in with the number now reaches Anna's account.
  clock_.advance(60 * kSecond);
  EXPECT_EQ(signInByPhone(kPhone).user["email"], "anna@example.org");
  EXPECT_EQ(post("/api/me/attach-phone", {{"phone", kPhone}, {"code", "123456"}}).status, 401);
}

// With a gateway configured the code goes there and never back to the client.
// ---- The wait between codes is a setting ----

std::optional<std::string> resendVariable(const char* name) {
  if (std::string_view(name) == "VORENTA_SMS_RESEND_INTERVAL") return "7";
  return std::nullopt;
}

std::optional<std::string> noVariables(const char*) {
  return std::nullopt;
}

TEST(PhoneCodeSettings, TheResendIntervalIsReadInSecondsFromZeroToAnHour) {
  struct Case {
    std::vector<std::string> args;
    std::optional<Millis> interval;  // none: the setting is refused
  } const kCases[] = {
      {{}, 60 * kSecond},
      {{"--sms-resend-interval", "0"}, 0},
      {{"--sms-resend-interval=5"}, 5 * kSecond},
      {{"--sms-resend-interval", "3600"}, kHour},
      {{"--sms-resend-interval", "3601"}, std::nullopt},
      {{"--sms-resend-interval", "-1"}, std::nullopt},
      {{"--sms-resend-interval", "soon"}, std::nullopt},
  };
  for (const auto& c : kCases) {
    const auto result = readConfig(c.args, noVariables);
    const auto* config = std::get_if<Config>(&result);
    ASSERT_EQ(config != nullptr, c.interval.has_value()) << ::testing::PrintToString(c.args);
    if (config) {
      EXPECT_EQ(config->limits.codeResendInterval, *c.interval);
    }
  }
  const auto fromVariable = readConfig({}, resendVariable);
  ASSERT_TRUE(std::holds_alternative<Config>(fromVariable));
  EXPECT_EQ(std::get<Config>(fromVariable).limits.codeResendInterval, 7 * kSecond);
}

class NoResendWaitTest : public BackendTest {
  void configure(Config& config) override { config.limits.codeResendInterval = 0; }
};

TEST_P(NoResendWaitTest, ASecondCodeGoesAtOnceAndTheHourlyCapStillHolds) {
  for (int sent = 0; sent < 5; ++sent) requestCode(kPhone);
  EXPECT_EQ(post("/api/auth/phone/start", {{"phone", kPhone}}).error(), "sms_too_often");
}

class GatewayTest : public ServerTest {
 protected:
  void SetUp() override {
    gatewayPort_ = gateway_.bind("127.0.0.1", 0);
    gatewayThread_ = std::thread([this] { gateway_.serve(); });
    ServerTest::SetUp();
  }
  void TearDown() override {
    ServerTest::TearDown();
    gateway_.stop();
    gatewayThread_.join();
  }
  HttpAnswer receive(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.path() == "/send") {
      received_.push_back(Json::parse(request.body));
      authorization_ = std::string(request.header("Authorization").value_or(""));
    }
    HttpAnswer answer;
    answer.status = failing_ ? 500 : 200;
    return answer;
  }
  void configure(Config& config) override {
    config.smsGateway = "http://127.0.0.1:" + std::to_string(gatewayPort_) + "/send";
    config.smsGatewayToken = "gateway-secret";
  }
  std::string lastCode() {
    std::lock_guard lock(mutex_);
    const std::string text = received_.back()["text"];
    const auto digits = text.find_first_of("0123456789");
    return text.substr(digits, 6);
  }

  HttpTransport gateway_{TransportSettings{},
                         {[](const HttpRequest&) { return std::optional<HttpAnswer>(); },
                          [this](const HttpRequest& request) { return receive(request); },
                          [](int status, const HttpRequest*) {
                            return HttpAnswer{status, {}, {}};
                          }}};
  std::thread gatewayThread_;
  int gatewayPort_ = 0;
  std::mutex mutex_;
  std::vector<Json> received_;
  std::string authorization_;
  bool failing_ = false;
};

TEST_F(GatewayTest, SendsTheCodeAndNeverReturnsIt) {
  const auto start = post("/api/auth/phone/start", {{"phone", kPhone}});
  ASSERT_EQ(start.status, 200) << start.text;
  EXPECT_FALSE(start.body.contains("testCode"));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0]["to"], "+79161234567");
  EXPECT_EQ(authorization_, "Bearer gateway-secret");
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", lastCode()}}).status, 200);
}

TEST_F(GatewayTest, AFailedSendIsReportedAndLeavesNoCode) {
  failing_ = true;
  const auto start = post("/api/auth/phone/start", {{"phone", kPhone}});
  EXPECT_EQ(start.status, 502);
  EXPECT_EQ(start.error(), "sms_failed");
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", lastCode()}}).error(),
            "code_expired");
}

TEST_F(GatewayTest, ANumberLockedByWrongCodesGetsNoMoreMessages) {
  for (int code = 0; code < 2; ++code) {
    ASSERT_EQ(post("/api/auth/phone/start", {{"phone", kPhone}}).status, 200);
    const std::string wrong = lastCode() == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i)
      post("/api/auth/phone/verify", {{"phone", kPhone}, {"code", wrong}});
    clock_.advance(kMinute);
  }
  const auto refused = post("/api/auth/phone/start", {{"phone", kPhone}});
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.error(), "too_many_attempts");
  EXPECT_EQ(received_.size(), 2u);
}

VORENTA_ON_EVERY_BACKEND(PhoneTest);
VORENTA_ON_EVERY_BACKEND(KnownCodeTest);
VORENTA_ON_EVERY_BACKEND(NoResendWaitTest);

}  // namespace
}  // namespace vorenta::server::testing
