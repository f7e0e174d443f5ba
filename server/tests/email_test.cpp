// E-mail ownership through a stand-in mail gateway: a registration becomes an account only with
// the code mailed to its address, an unconfirmed one blocks nobody and lapses, a forgotten
// password is reset by code, and the mails speak the request's language.
#include "gateway_stand_in.hpp"
#include "services/mail_texts.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

const Json kAnna = {{"email", "anna@example.org"}, {"password", "correct horse"}};

std::string wrongFor(const std::string& code) {
  return code == "000000" ? "111111" : "000000";
}

class EmailTest : public BackendTest {
 protected:
  void configure(Config& config) override {
    config.mailGateway = gateway_.url();
    config.mailGatewayToken = "mail-secret";
    config.trustForwardedFor = true;
  }
  Answer postFrom(const std::string& address, const std::string& path, const Json& body) {
    return send("POST", path, body.dump(), "", {{"X-Forwarded-For", address}});
  }
  /// Registers from `address`; gives the registration's token and the code mailed for it.
  std::pair<std::string, std::string> registerFrom(const std::string& address,
                                                   const Json& body = kAnna) {
    const auto answer = postFrom(address, "/api/auth/register", body);
    EXPECT_EQ(answer.status, 200) << answer.text;
    EXPECT_FALSE(answer.body.contains("access")) << answer.text;
    EXPECT_FALSE(answer.body.contains("testCode")) << answer.text;
    return {answer.body.value("registration", ""), gateway_.lastCode()};
  }
  Answer confirmFrom(const std::string& address, const std::string& registration,
                     const std::string& code) {
    return postFrom(address, "/api/auth/register/confirm",
                    {{"registration", registration}, {"code", code}});
  }
  Answer signIn(const std::string& password = "correct horse") {
    return post("/api/auth/login", {{"email", "anna@example.org"}, {"password", password}});
  }

  GatewayStandIn gateway_;
};

TEST_P(EmailTest, ARegistrationBecomesAnAccountWithTheCodeMailedToItsAddress) {
  const auto [registration, code] = registerFrom("198.51.100.7");
  const auto mails = gateway_.received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["to"], "anna@example.org");
  EXPECT_NE(mails[0]["subject"].get<std::string>().find(code), std::string::npos);
  EXPECT_EQ(gateway_.authorization(), "Bearer mail-secret");
  // Until then there is no account to sign in to.
  EXPECT_EQ(signIn().error(), "bad_credentials");

  EXPECT_EQ(confirmFrom("198.51.100.7", registration, wrongFor(code)).error(), "wrong_code");
  EXPECT_EQ(confirmFrom("198.51.100.7", "not-a-registration", code).error(), "code_expired");
  const auto confirmed = confirmFrom("198.51.100.7", registration, code);
  ASSERT_EQ(confirmed.status, 200) << confirmed.text;
  EXPECT_EQ(confirmed.body["user"]["contactEmail"], "anna@example.org");
  EXPECT_EQ(get("/api/me", confirmed.body["access"]).status, 200);
  EXPECT_EQ(signIn().status, 200);
  EXPECT_EQ(confirmFrom("198.51.100.7", registration, code).error(), "code_expired");
  // Once an account has the address, registering it again says so.
  clock_.advance(kMinute);
  EXPECT_EQ(postFrom("198.51.100.7", "/api/auth/register", kAnna).error(), "email_taken");
}

TEST_P(EmailTest, AnUnconfirmedSquatDoesNotBlockTheOwner) {
  const Json squat = {{"email", "anna@example.org"}, {"password", "squatter's horse"}};
  const auto [theirs, theirCode] = registerFrom("203.0.113.9", squat);
  // The squatter never sees the code, which went to Anna's mailbox; guessing voids it.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(confirmFrom("203.0.113.9", theirs, wrongFor(theirCode)).error(), "wrong_code");
  }
  EXPECT_EQ(confirmFrom("203.0.113.9", theirs, wrongFor(theirCode)).error(), "too_many_attempts");
  EXPECT_EQ(confirmFrom("203.0.113.9", theirs, theirCode).error(), "too_many_attempts");

  // Anna registers the address herself, from her own network, and confirms it.
  const auto [mine, myCode] = registerFrom("198.51.100.7");
  ASSERT_NE(theirs, mine);
  const auto confirmed = confirmFrom("198.51.100.7", mine, myCode);
  ASSERT_EQ(confirmed.status, 200) << confirmed.text;
  // Her password, not the squatter's, opens the account.
  EXPECT_EQ(signIn("squatter's horse").error(), "bad_credentials");
  EXPECT_EQ(signIn().status, 200);
}

TEST_P(EmailTest, AnUnconfirmedRegistrationLapsesAfterADay) {
  const auto [late, lateCode] = registerFrom("198.51.100.7");
  clock_.advance(kDay);
  EXPECT_EQ(confirmFrom("198.51.100.7", late, lateCode).error(), "code_expired");

  const auto [inTime, inTimeCode] = registerFrom("198.51.100.7");
  clock_.advance(kDay - 1);
  EXPECT_EQ(confirmFrom("198.51.100.7", inTime, inTimeCode).status, 200);
}

TEST_P(EmailTest, MailsToOneAddressFromOneClientComeAMinuteApart) {
  registerFrom("198.51.100.7");
  const auto early = postFrom("198.51.100.7", "/api/auth/register", kAnna);
  EXPECT_EQ(early.status, 429);
  EXPECT_EQ(early.error(), "mail_too_often");
  EXPECT_EQ(early.header("Retry-After"), "60");
  // A stranger's registration holds no one else back.
  registerFrom("203.0.113.9");
  clock_.advance(kMinute);
  registerFrom("198.51.100.7");
  EXPECT_EQ(gateway_.received().size(), 3u);
}

TEST_P(EmailTest, AMailTheGatewayRefusesLeavesNothingBehind) {
  gateway_.setFailing(true);
  const auto refused = postFrom("198.51.100.7", "/api/auth/register", kAnna);
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(refused.error(), "mail_failed");
  gateway_.setFailing(false);
  // Nothing was sent, so nothing holds the next attempt back.
  const auto [registration, code] = registerFrom("198.51.100.7");
  EXPECT_EQ(confirmFrom("198.51.100.7", registration, code).status, 200);
}

TEST_P(EmailTest, AForgottenPasswordIsResetByCodeAndEverySessionEnds) {
  const auto [registration, code] = registerFrom("198.51.100.7");
  const auto before = confirmFrom("198.51.100.7", registration, code);
  ASSERT_EQ(before.status, 200);
  clock_.advance(kMinute);

  const auto started = post("/api/auth/password-reset/start", {{"email", " Anna@Example.org "}});
  ASSERT_EQ(started.status, 200) << started.text;
  EXPECT_FALSE(started.body.contains("testCode"));
  const std::string reset = started.body.value("reset", "");
  const std::string resetCode = gateway_.lastCode();
  ASSERT_EQ(gateway_.received().size(), 2u);
  EXPECT_EQ(gateway_.received().back()["to"], "anna@example.org");

  const auto finish = [&](const std::string& typed, const std::string& password) {
    return post("/api/auth/password-reset/finish",
                {{"reset", reset}, {"code", typed}, {"password", password}});
  };
  // A password that would be refused spends nothing, nor does a mistyped code.
  EXPECT_EQ(finish(resetCode, "short").error(), "weak_password");
  EXPECT_EQ(finish(wrongFor(resetCode), "new horse!").error(), "wrong_code");
  const auto done = finish(resetCode, "new horse!");
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_EQ(done.body["user"]["contactEmail"], "anna@example.org");
  EXPECT_EQ(finish(resetCode, "new horse!").error(), "code_expired");

  EXPECT_EQ(signIn().error(), "bad_credentials");
  EXPECT_EQ(signIn("new horse!").status, 200);
  // Whoever held a session from before is out.
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", before.body["refresh"]}}).status, 401);
  EXPECT_EQ(get("/api/me", done.body["access"]).status, 200);
}

TEST_P(EmailTest, AResetForAnAddressNoAccountHasAnswersAlike) {
  const auto started = post("/api/auth/password-reset/start", {{"email", "nobody@example.org"}});
  ASSERT_EQ(started.status, 200) << started.text;
  EXPECT_TRUE(started.body.contains("reset"));
  EXPECT_TRUE(gateway_.received().empty());
  EXPECT_EQ(post("/api/auth/password-reset/finish",
                 {{"reset", started.body["reset"]}, {"code", "123456"}, {"password", "new horse!"}})
                .error(),
            "wrong_code");
  EXPECT_EQ(post("/api/auth/password-reset/start", {{"email", "not an address"}}).error(),
            "bad_email");
}

TEST_P(EmailTest, MailsSpeakTheLanguageOfTheRequest) {
  struct Case {
    std::string address;
    Json language;  // the body's, or null
    std::string acceptLanguage;
    std::string subjectStart;
  } const kCases[] = {
      {"192.0.2.1", "en", "ru-RU", "Vorenta"},
      {"192.0.2.2", "ru", "en-GB", "Ворента"},
      {"192.0.2.3", nullptr, "en-US,en;q=0.9", "Vorenta"},
      {"192.0.2.4", nullptr, "", "Ворента"},
  };
  for (const auto& c : kCases) {
    Json body = kAnna;
    if (!c.language.is_null()) body["language"] = c.language;
    const auto answer =
        send("POST", "/api/auth/register", body.dump(), "",
             {{"X-Forwarded-For", c.address}, {"Accept-Language", c.acceptLanguage}});
    ASSERT_EQ(answer.status, 200) << answer.text;
    const std::string subject = gateway_.received().back()["subject"];
    EXPECT_TRUE(subject.starts_with(c.subjectStart)) << c.address << ": " << subject;
  }
}

VORENTA_ON_EVERY_BACKEND(EmailTest);

TEST(MailLanguage, TheBodyFirstThenTheBrowsersOrderThenRussian) {
  struct Case {
    std::optional<std::string> body;
    const char* acceptLanguage;
    MailLanguage expected;
  } const kCases[] = {
      {"en", "ru", MailLanguage::English},
      {"EN-gb", "", MailLanguage::English},
      {"de", "en", MailLanguage::English},  // a language the mails lack: the header decides
      {std::nullopt, "de-DE, en;q=0.8, ru;q=0.5", MailLanguage::English},
      {std::nullopt, "ru-RU,ru;q=0.9,en-US;q=0.8", MailLanguage::Russian},
      {std::nullopt, "en;q=0, ru", MailLanguage::Russian},
      {std::nullopt, "fr, de", MailLanguage::Russian},
      {std::nullopt, "", MailLanguage::Russian},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(mailLanguageOf(c.body, c.acceptLanguage), c.expected)
        << c.body.value_or("(none)") << " / " << c.acceptLanguage;
  }
}

// Without a gateway the server behaves as before: registration makes the account at once.
class NoMailGatewayTest : public ServerTest {};

TEST_F(NoMailGatewayTest, RegistrationSignsInAtOnceAndThereIsNoReset) {
  const auto registered = post("/api/auth/register", kAnna);
  ASSERT_EQ(registered.status, 200) << registered.text;
  EXPECT_TRUE(registered.body.contains("access"));
  for (const char* path : {"/api/auth/register/confirm", "/api/auth/password-reset/start",
                           "/api/auth/password-reset/finish"}) {
    const auto refused = post(path, {{"email", "anna@example.org"}});
    EXPECT_EQ(refused.status, 503) << path;
    EXPECT_EQ(refused.error(), "not_configured") << path;
  }
}

}  // namespace
}  // namespace vorenta::server::testing
