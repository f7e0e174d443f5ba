// What keeps strangers out: test mode only where nobody else can reach it, a step-up proof for
// changing how an account signs in, throttles that attackers can neither race nor turn against
// the owner, phone codes that cannot be guessed in bulk, and deletion that leaves nothing behind.
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "cli/config.hpp"
#include "routes/routes.hpp"
#include "services/crypto.hpp"
#include "services/throttle.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

const Json kRight = {{"email", "anna@example.org"}, {"password", "correct horse"}};
const Json kWrong = {{"email", "anna@example.org"}, {"password", "wrong horse"}};

// Passed to readConfig in place of a real environment lookup, so a case depends on its arguments
// alone and not on variables set on the machine that runs the tests.
std::optional<std::string> noEnvironment(const char*) {
  return std::nullopt;
}

// ---- Test mode and the gateway ----

TEST(TestMode, OnlyOnLoopbackOrWhenAskedFor) {
  struct Case {
    std::vector<std::string> args;
    bool starts;
  } const kCases[] = {
      {{}, true},
      {{"--listen", "[::1]:8787"}, true},
      {{"--listen", "127.0.0.2:8787", "--public-url", "http://127.0.0.2:8787"}, true},
      {{"--listen", "0.0.0.0:8787"}, false},
      {{"--listen", "192.0.2.10:8787"}, false},
      {{"--listen", "[::]:8787"}, false},
      // The usual production setup: loopback behind a TLS proxy.
      {{"--public-url", "https://sync.example.org"}, false},
      // Behind a proxy, whatever the public URL says.
      {{"--trust-forwarded-for"}, false},
      {{"--public-url", "http://sync.example.org", "--trust-forwarded-for"}, false},
      {{"--trust-forwarded-for", "--sms-test-mode"}, true},
      {{"--trust-forwarded-for", "--sms-gateway", "https://sms.example.org/send"}, true},
      {{"--listen", "0.0.0.0:8787", "--sms-test-mode"}, true},
      {{"--public-url", "https://sync.example.org", "--sms-test-mode"}, true},
      {{"--listen", "0.0.0.0:8787", "--sms-gateway", "https://sms.example.org/send"}, true},
      // The mail codes' test mode goes only where the phone codes' may.
      {{"--mail-test-mode"}, true},
      {{"--listen", "0.0.0.0:8787", "--sms-gateway", "https://sms.example.org/send",
        "--mail-test-mode"},
       false},
      {{"--public-url", "https://sync.example.org", "--sms-test-mode", "--mail-test-mode"}, true},
      {{"--trust-forwarded-for", "--sms-gateway", "https://sms.example.org/send", "--mail-gateway",
        "https://mail.example.org/send"},
       true},
      {{"--mail-gateway", "https://mail.example.org/send", "--mail-test-mode"}, false},
  };
  for (const auto& c : kCases) {
    const auto result = readConfig(c.args, noEnvironment);
    // readConfig returns a variant, so a refusal shows as another alternative and not as an
    // exception. The argument list is printed because a loop gives its rows no names.
    EXPECT_EQ(std::holds_alternative<Config>(result), c.starts) << ::testing::PrintToString(c.args);
  }
}

TEST(TestMode, TheGatewaysAreReachedOverHttpsUnlessOnLoopback) {
  struct Case {
    std::string gateway;
    bool accepted;
  } const kCases[] = {
      {"https://sms.example.org/send", true},
      {"http://127.0.0.1:9000/send", true},
      {"http://localhost:9000/send", true},
      {"http://[::1]:9000/send", true},
      {"http://sms.example.org/send", false},
      {"http://127.0.0.1.example.org/send", false},
      {"http://127.0.0.1@sms.example.org/send", false},
      {"http://[2001:db8::1]:9000/send", false},
      {"ftp://sms.example.org/send", false},
  };
  for (const auto& c : kCases) {
    // Each flag is tried alone with the default listen address, which the first row of the test
    // above shows to be accepted, so a refusal here comes from the URL.
    for (const char* flag : {"--sms-gateway", "--mail-gateway"}) {
      const auto result = readConfig({flag, c.gateway}, noEnvironment);
      EXPECT_EQ(std::holds_alternative<Config>(result), c.accepted) << flag << " " << c.gateway;
    }
  }
}

// Runs the real binary, so it also covers what readConfig's own tests cannot: the VORENTA_
// variables, the exit code and the printed message. env -i clears the inherited environment, and
// port 0 lets the system choose a free port.
TEST(TestMode, TheProgramRefusesToStartOnAPublicAddressWithoutAGateway) {
  const TempDir dir;
  // A server that wrongly starts is stopped by the timeout and answers 124.
  const std::string command =
      "timeout 10 env -i VORENTA_LISTEN=0.0.0.0:0 VORENTA_DATABASE=sqlite:" + dir.path() +
      "/v.db " + VORENTA_SERVER_BINARY + " 2>&1";
  // The command ends in 2>&1, so error messages arrive through this pipe along with the normal
  // output.
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // Called after fgets has reached the end of the output. pclose waits for the command and returns
  // a wait status, not an exit code, hence WIFEXITED before WEXITSTATUS.
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << output;
  // The refusal must name the variable the operator can set to get the server started.
  EXPECT_NE(output.find("VORENTA_SMS_GATEWAY"), std::string::npos) << output;
  EXPECT_EQ(output.find("listening"), std::string::npos) << output;
}

// ---- Step-up for changing sign-in methods and deleting ----

class StepUpTest : public BackendTest {};

// Goes from no proof through a wrong one to the right one. The order matters: the last steps
// replace the password and then delete the account, so nothing that needs the old login can follow
// them.
TEST_P(StepUpTest, APasswordAccountConfirmsWithItsPassword) {
  const auto anna = registerUser("anna@example.org", "correct horse");
  const Json newLogin = {{"email", "thief@example.org"}, {"password", "thief's horse"}};
  // Requested before the table is built so that the attach-phone row carries a valid code. Its
  // refusal can then come only from the missing proof.
  const std::string phoneCode = requestCode("+79160000001");
  struct Case {
    std::string path;
    // An empty password and an absent one are both treated as no proof, giving step_up_required
    // and not wrong_password.
    Json body;
  } const kCases[] = {
      {"/api/me/attach-email", newLogin},
      {"/api/me/attach-phone", {{"phone", "+79160000001"}, {"code", phoneCode}}},
      {"/api/me/delete", {{"password", ""}}},
      {"/api/me/delete", Json::object()},
  };
  for (const auto& c : kCases) {
    const auto refused = post(c.path, c.body, anna.access);
    EXPECT_EQ(refused.status, 403) << c.path << " " << c.body.dump();
    EXPECT_EQ(refused.error(), "step_up_required") << c.path << " " << c.body.dump();
  }
  // The same request as the first row plus a wrong currentPassword, so the change of error shows
  // that the proof was read and compared.
  Json guessed = newLogin;
  guessed["currentPassword"] = "wrong horse";
  const auto wrong = post("/api/me/attach-email", guessed, anna.access);
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(wrong.error(), "wrong_password");
  EXPECT_EQ(post("/api/me/delete", {{"password", "wrong horse"}}, anna.access).error(),
            "wrong_password");
  // Nothing changed: the owner still signs in as before.
  EXPECT_EQ(post("/api/auth/login", kRight).status, 200);

  // The new number's code, checked above, was not spent by the missing proof.
  const auto phone =
      post("/api/me/attach-phone",
           {{"phone", "+79160000001"}, {"code", phoneCode}, {"currentPassword", "correct horse"}},
           anna.access);
  ASSERT_EQ(phone.status, 200) << phone.text;
  EXPECT_EQ(phone.body["user"]["phone"], "+79160000001");
  // password is the new one to set and currentPassword is the proof, which must still be the old
  // one at this point.
  Json confirmed = {{"email", "anna@example.net"},
                    {"password", "new horse!"},
                    {"currentPassword", "correct horse"}};
  ASSERT_EQ(post("/api/me/attach-email", confirmed, anna.access).status, 200);
  // Deletion is proven with the password set one step earlier: "correct horse" no longer belongs
  // to this account.
  EXPECT_EQ(post("/api/me/delete", {{"password", "new horse!"}}, anna.access).status, 200);
}

// This account has no password to confirm with, so the proof is a code sent to the phone already
// linked, passed as stepUpCode.
TEST_P(StepUpTest, APhoneAccountConfirmsWithACodeToItsPhone) {
  const auto phone = signInByPhone("+79161234567");
  const Json login = {{"email", "anna@example.org"}, {"password", "correct horse"}};
  EXPECT_EQ(post("/api/me/attach-email", login, phone.access).error(), "step_up_required");
  EXPECT_EQ(post("/api/me/delete", {{"password", ""}}, phone.access).error(), "step_up_required");

  clock_.advance(kMinute);
  const auto sent = post("/api/me/step-up/start", Json::object(), phone.access);
  ASSERT_EQ(sent.status, 200) << sent.text;
  EXPECT_EQ(sent.body["sent"], true);
  // testCode is the code itself, returned in the answer in test mode. The default "" makes the
  // size check below fail with a clear message if the field is absent.
  const std::string code = sent.body.value("testCode", "");
  ASSERT_EQ(code.size(), 6u);
  // The resend limits of phone sign-in hold here too.
  EXPECT_EQ(post("/api/me/step-up/start", Json::object(), phone.access).error(), "sms_too_often");

  Json withWrongCode = login;
  // Choosing between two constants guarantees a mismatch: "000000" is wrong unless it happens to
  // be the real code, and then "111111" is.
  withWrongCode["stepUpCode"] = code == "000000" ? "111111" : "000000";
  EXPECT_EQ(post("/api/me/attach-email", withWrongCode, phone.access).error(), "wrong_code");
  Json withCode = login;
  withCode["stepUpCode"] = code;
  const auto linked = post("/api/me/attach-email", withCode, phone.access);
  ASSERT_EQ(linked.status, 200) << linked.text;
  EXPECT_EQ(linked.body["user"]["contactEmail"], "anna@example.org");
  // A code is used once.
  EXPECT_EQ(post("/api/me/attach-email", withCode, phone.access).error(), "step_up_required");
}

// An empty password sent beside a valid stepUpCode does not spoil the request. The access token
// stops working together with the account.
TEST_P(StepUpTest, APhoneOnlyAccountIsDeletedWithACode) {
  const auto phone = signInByPhone("+79161234567");
  clock_.advance(kMinute);
  const std::string code =
      post("/api/me/step-up/start", Json::object(), phone.access).body.value("testCode", "");
  ASSERT_EQ(post("/api/me/delete", {{"password", ""}, {"stepUpCode", code}}, phone.access).status,
            200);
  EXPECT_EQ(get("/api/me", phone.access).status, 401);
  // The number leaves with the account: no record says codes were ever sent to it.
  for (const char* table : {"phone_code_sends", "phone_codes", "phone_code_failures"}) {
    // The whole column is compared with an empty list, not searched for one number, since this
    // test's database holds no other account that could have left rows here.
    EXPECT_EQ(database_->column(std::string("SELECT phone FROM ") + table),
              std::vector<std::string>())
        << table;
  }
}

// The three stages must stay in this order. The first two show that the answer about another
// person's address is withheld until the proof is right, and the last that even then it is given a
// limited number of times.
TEST_P(StepUpTest, ATakenEmailIsToldOnlyAfterTheStepUpAndAsOftenAsRegistration) {
  const auto anna = registerUser("anna@example.org", "correct horse");
  registerUser("boris@example.org", "boris horse");
  Json probe = {{"email", "boris@example.org"}, {"password", "new horse!"}};
  // A stolen access token learns nothing about other people's addresses.
  EXPECT_EQ(post("/api/me/attach-email", probe, anna.access).error(), "step_up_required");
  probe["currentPassword"] = "wrong horse";
  EXPECT_EQ(post("/api/me/attach-email", probe, anna.access).error(), "wrong_password");
  // The owner is told, within the registration limit that the two registrations began.
  probe["currentPassword"] = "correct horse";
  // The counter starts at 2 for the two registrations above. Told 2 to 9 makes eight more, ten in
  // all, and the next call gets 429. The two refused probes are not counted, or the limit would
  // strike within the loop.
  for (int told = 2; told < 10; ++told) {
    ASSERT_EQ(post("/api/me/attach-email", probe, anna.access).error(), "email_taken") << told;
  }
  const auto throttled = post("/api/me/attach-email", probe, anna.access);
  EXPECT_EQ(throttled.status, 429);
  EXPECT_EQ(throttled.error(), "rate_limited");
}

// Two codes are in play: newCode went to the number being attached and stepUp to the number
// already linked. Each is mistyped in turn, and the third call works only if neither failure used
// up the other code.
TEST_P(StepUpTest, AMistypedCodeSpendsNeitherProof) {
  const auto phone = signInByPhone("+79161234567");
  clock_.advance(kMinute);
  const std::string stepUp =
      post("/api/me/step-up/start", Json::object(), phone.access).body.value("testCode", "");
  // Sent without moving the clock after the step-up code, which works because it goes to a
  // different number.
  const std::string newCode = requestCode("+79160000002");
  const auto other = [](const std::string& code) { return code == "000000" ? "111111" : "000000"; };
  const auto attach = [&](const std::string& code, const std::string& proof) {
    return post("/api/me/attach-phone",
                {{"phone", "+79160000002"}, {"code", code}, {"stepUpCode", proof}}, phone.access);
  };
  EXPECT_EQ(attach(other(newCode), stepUp).error(), "wrong_code");
  EXPECT_EQ(attach(newCode, other(stepUp)).error(), "wrong_code");
  const auto linked = attach(newCode, stepUp);
  ASSERT_EQ(linked.status, 200) << linked.text;
  EXPECT_EQ(linked.body["user"]["phone"], "+79160000002");
  // Both are spent now.
  EXPECT_EQ(attach(newCode, stepUp).error(), "code_expired");
}

TEST_P(StepUpTest, AStepUpCodeNeedsALinkedPhone) {
  const auto anna = registerUser();
  const auto answer = post("/api/me/step-up/start", Json::object(), anna.access);
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.error(), "no_phone");
  // Without an access token there is no account whose phone could be looked up, so the answer is
  // 401 and not no_phone.
  EXPECT_EQ(post("/api/me/step-up/start", Json::object()).status, 401);
}

// The account has two sessions, one from registering and one from logging in. The request comes
// from the second, so a 401 for the first shows that the call reaches beyond its own session.
TEST_P(StepUpTest, SigningOutEverywhereEndsEverySession) {
  const auto first = registerUser("anna@example.org", "correct horse");
  const auto second = post("/api/auth/login", kRight);
  ASSERT_EQ(second.status, 200);
  const auto other = registerUser("boris@example.org");

  const auto answer = post("/api/me/logout-all", Json::object(), second.body["access"]);
  ASSERT_EQ(answer.status, 200) << answer.text;
  EXPECT_EQ(answer.body, Json::object());
  for (const std::string& token : {first.access, second.body["access"].get<std::string>()}) {
    EXPECT_EQ(get("/api/me", token).status, 401);
  }
  // Refresh tokens have to end as well, since a surviving one could be traded for a new access
  // token.
  for (const std::string& token : {first.refresh, second.body["refresh"].get<std::string>()}) {
    EXPECT_EQ(post("/api/auth/refresh", {{"refresh", token}}).status, 401);
  }
  // The effect stops at the account: another user's session lives on, and the owner can sign in
  // again with the password.
  EXPECT_EQ(get("/api/me", other.access).status, 200);
  EXPECT_EQ(post("/api/auth/login", kRight).status, 200);
}

// GoogleTest runs TEST_P bodies only for suites that are instantiated, so each parameterized
// fixture needs a line like this one.
VORENTA_ON_EVERY_BACKEND(StepUpTest);

// ---- Password throttling ----

TEST(ThrottleAddress, CountsIpv6ByItsSlash64) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  } const kCases[] = {
      {"2001:db8:1:2::a", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"2001:db8:1:2::a", "2001:0db8:0001:0002:0:0:0:b", true},
      {"2001:db8:1:2::a", "2001:db8:1:3::a", false},
      {"::ffff:192.0.2.1", "192.0.2.1", true},
      {"192.0.2.1", "192.0.2.2", false},
  };
  for (const auto& c : kCases) {
    // The two results are compared with each other and not with a fixed text, so the form of the
    // key may change as long as equal clients stay equal.
    EXPECT_EQ(throttleAddress(c.a) == throttleAddress(c.b), c.same) << c.a << " " << c.b;
  }
}

TEST(ForwardedFor, TheClientIsTheEntryTheFurthestTrustedProxyAppended) {
  struct Case {
    int proxies;
    std::vector<std::string> lines;  // X-Forwarded-For lines in the order they came
    std::string client;
  } const kCases[] = {
      {1, {"203.0.113.9"}, "203.0.113.9"},
      // A line of the client's own ahead of the proxy's counts as the start of one list.
      {1, {"192.0.2.66", "203.0.113.9"}, "203.0.113.9"},
      {1, {"192.0.2.66, 203.0.113.9"}, "203.0.113.9"},
      {1, {"192.0.2.66", " 203.0.113.9 "}, "203.0.113.9"},
      {2, {"192.0.2.66, 198.51.100.7, 10.0.0.2"}, "198.51.100.7"},
      {2, {"192.0.2.66", "198.51.100.7, 10.0.0.2"}, "198.51.100.7"},
      // Through the nearer proxy alone: its entry is the client.
      {2, {"198.51.100.7"}, "198.51.100.7"},
      {1, {""}, "127.0.0.1"},
      {1, {}, "127.0.0.1"},
      {0, {"203.0.113.9"}, "127.0.0.1"},
  };
  for (const auto& c : kCases) {
    HttpRequest request;
    // The peer of the connection, which is the answer when no proxy is trusted or the header holds
    // nothing usable.
    request.remoteAddress = "127.0.0.1";
    for (const auto& line : c.lines) request.headers.emplace_back("X-Forwarded-For", line);
    EXPECT_EQ(clientOf(request, ProxyTrust{c.proxies}), c.client)
        << c.proxies << " proxies, " << c.lines.size() << " lines";
  }
}

// Clients with addresses of their own, as a trusted proxy reports them.
class ThrottleTest : public BackendTest {
 protected:
  // Makes the server believe X-Forwarded-For, which lets one test process pose as many clients. A
  // derived fixture that overrides this must call it, or all its clients fall back to one address.
  void configure(Config& config) override { config.trustForwardedFor = true; }
  // The empty fourth argument is the access token: these requests are not signed in.
  Answer postFrom(const std::string& address, const std::string& path, const Json& body) {
    return send("POST", path, body.dump(), "", {{"X-Forwarded-For", address}});
  }
  /// Asks for a code in test mode from `address` and gives it.
  std::string codeFrom(const std::string& address, const std::string& number) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    const auto answer = postFrom(address, "/api/auth/phone/start", {{"phone", number}});
    EXPECT_EQ(answer.status, 200) << address << ": " << answer.text;
    return answer.body.value("testCode", "");
  }
  Answer verifyFrom(const std::string& address, const std::string& number,
                    const std::string& code) {
    return postFrom(address, "/api/auth/phone/verify", {{"phone", number}, {"code", code}});
  }
};

TEST_P(ThrottleTest, FailuresFromElsewhereDoNotLockTheOwnerOut) {
  registerUser("anna@example.org", "correct horse");
  int refused = 0;
  // Ten seconds between attempts outlast the early waits of 1, 2, 4 and 8 seconds, so nine guesses
  // are heard. The tenth meets a wait of 16 seconds and is the first to be refused.
  for (int i = 0; i < 40; ++i) {
    if (postFrom("203.0.113.9", "/api/auth/login", kWrong).status == 429) ++refused;
    clock_.advance(10 * kSecond);
  }
  EXPECT_GT(refused, 0);
  // The attacker's address stays refused even with the right password; the owner's is heard.
  EXPECT_EQ(postFrom("203.0.113.9", "/api/auth/login", kRight).error(), "rate_limited");
  EXPECT_EQ(postFrom("198.51.100.7", "/api/auth/login", kRight).status, 200);
  EXPECT_EQ(postFrom("2001:db8:5::1", "/api/auth/login", kRight).status, 200);
}

TEST_P(ThrottleTest, AClientsOwnForwardedForLineChangesNothing) {
  registerUser("anna@example.org", "correct horse");
  int refused = 0;
  // If the client's own line counted, these would be 25 clients with one failure each and nothing
  // would be refused. The last line is the proxy's, so all 25 fall on 203.0.113.9.
  for (int i = 0; i < 25; ++i) {
    // Each attempt claims another address in a line of its own ahead of the proxy's.
    const HeaderList lines{{"X-Forwarded-For", "192.0.2." + std::to_string(i + 1)},
                           {"X-Forwarded-For", "203.0.113.9"}};
    if (send("POST", "/api/auth/login", kWrong.dump(), "", lines).status == 429) ++refused;
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(postFrom("203.0.113.9", "/api/auth/login", kRight).error(), "rate_limited");
}

TEST_P(ThrottleTest, KeysAreDigestsKeyedWithTheServersSecretWhichIsKept) {
  registerUser("anna@example.org", "correct horse");
  // Five failures are what one address has free on one account, so each is checked and recorded,
  // which gives the count of 5 expected below.
  for (int i = 0; i < 5; ++i) postFrom("203.0.113.9", "/api/auth/login", kWrong);
  std::ifstream file(config_.serverSecretFile);
  std::string secret;
  std::getline(file, secret);
  ASSERT_GE(secret.size(), 32u);
  const auto keys = database_->column("SELECT key FROM throttle_events");
  const auto holds = [&](const std::string& key) {
    return std::count(keys.begin(), keys.end(), key);
  };
  // Whoever reads the table cannot try e-mails against it without the secret.
  EXPECT_EQ(holds(keyDigest("login:anna@example.org")), 0);
  EXPECT_EQ(holds(keyDigest(secret, "login:anna@example.org")), 5);
  for (const auto& key : keys) EXPECT_EQ(key.size(), 16u);

  // A restart reads the same secret: the failures still count.
  restart([](Config&) {});
  std::ifstream again(config_.serverSecretFile);
  std::string kept;
  std::getline(again, kept);
  EXPECT_EQ(kept, secret);
  // Five failures earn a wait, so even the right password is refused. That needs both the stored
  // rows and an unchanged secret: with a new one the keys would no longer match.
  EXPECT_EQ(postFrom("203.0.113.9", "/api/auth/login", kRight).error(), "rate_limited");
  // Masking with perms::all leaves the nine permission bits, which must be 0600: read and write
  // for the owner, nothing for group or others.
  EXPECT_EQ(
      std::filesystem::status(config_.serverSecretFile).permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_P(ThrottleTest, EachFurtherFailureDoublesTheWait) {
  registerUser("anna@example.org", "correct horse");
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(postFrom("2001:db8:1:2::a", "/api/auth/login", kWrong).status, 401) << i;
  }
  // Each round asks during the wait and is refused even with the right password, then passes
  // exactly the announced time and fails once more. The refused request neither counts as a
  // failure nor restarts the wait, or the next attempt would not be heard on time.
  for (const int seconds : {1, 2, 4, 8}) {
    // The same /64 counts as the same client.
    const auto waiting = postFrom("2001:db8:1:2::b", "/api/auth/login", kRight);
    EXPECT_EQ(waiting.error(), "rate_limited");
    EXPECT_EQ(waiting.header("Retry-After"), std::to_string(seconds));
    clock_.advance(seconds * kSecond);
    EXPECT_EQ(postFrom("2001:db8:1:2::a", "/api/auth/login", kWrong).status, 401) << seconds;
  }
  // The loop brought the failures to nine, so the wait has doubled once more, from 8 to 16
  // seconds.
  clock_.advance(16 * kSecond);
  // A success from the address clears its failures.
  EXPECT_EQ(postFrom("2001:db8:1:2::a", "/api/auth/login", kRight).status, 200);
  EXPECT_EQ(postFrom("2001:db8:1:2::a", "/api/auth/login", kWrong).status, 401);
}

// An attempt has to be recorded before its password is checked. Otherwise a hundred requests at
// once could all read a count below the limit and all be evaluated.
TEST_P(ThrottleTest, ParallelGuessesAreCountedBeforeTheyAreChecked) {
  // Unknown addresses are checked (against nothing) like known ones.
  registerUser("user0@example.org");
  struct Case {
    const char* what;
    bool sameAccount;
    int evaluated;  // the free failures of one address on one account; the address's limit
  } const kCases[] = {{"one account", true, 5}, {"a hundred accounts", false, 50}};
  for (const auto& c : kCases) {
    // Each case has its own address, so the attempts of the first do not use up the 50 of the
    // second.
    const std::string address = c.sameAccount ? "192.0.2.1" : "192.0.2.2";
    std::atomic<int> checked{0};
    std::vector<std::thread> guessers;
    guessers.reserve(100);
    for (int i = 0; i < 100; ++i) {
      // i is captured by value because the loop changes it while the thread runs. The rest may be
      // captured by reference, since all threads are joined before those variables go out of
      // scope.
      guessers.emplace_back([&, i] {
        const std::string email = "user" + std::to_string(c.sameAccount ? 0 : i) + "@example.org";
        const Json guess = {{"email", email}, {"password", "wrong horse"}};
        const auto answer =
            sendTo(port_, "POST", "/api/auth/login", guess.dump(),
                   {{"Content-Type", "application/json"}, {"X-Forwarded-For", address}});
        // 401 means the password was evaluated, while a throttled guess is turned away with
        // another status. The counter therefore holds the guesses that got through.
        if (answer.status == 401) ++checked;
      });
    }
    for (auto& guesser : guessers) guesser.join();
    EXPECT_EQ(checked.load(), c.evaluated) << c.what;
  }
}

TEST_P(ThrottleTest, RegistrationIsThrottledPerAddress) {
  for (int i = 0; i < 10; ++i) {
    const Json body = {{"email", "user" + std::to_string(i) + "@example.org"},
                       {"password", "correct horse"}};
    ASSERT_EQ(postFrom("192.0.2.1", "/api/auth/register", body).status, 200) << i;
  }
  const Json next = {{"email", "user10@example.org"}, {"password", "correct horse"}};
  const auto refused = postFrom("192.0.2.1", "/api/auth/register", next);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.error(), "rate_limited");
  // The clock has not moved since the first registration, so the full hour remains until it leaves
  // the window.
  EXPECT_EQ(refused.header("Retry-After"), "3600");
  // The same body succeeds from another address, which also shows that the refused request did not
  // create the account.
  EXPECT_EQ(postFrom("192.0.2.77", "/api/auth/register", next).status, 200);
  clock_.advance(kHour);
  const Json later = {{"email", "user11@example.org"}, {"password", "correct horse"}};
  EXPECT_EQ(postFrom("192.0.2.1", "/api/auth/register", later).status, 200);
}

// ---- Phone codes ----

constexpr const char* kNumber = "+79161234567";

// Gives a code of the right form that is certain to differ from the given one.
std::string wrongFor(const std::string& code) {
  return code == "000000" ? "111111" : "000000";
}

TEST_P(ThrottleTest, AStrangersWrongCodesDoNotLockTheOwnerOut) {
  // Two strangers spend every attempt their codes allow: the number has 10 wrong codes.
  for (const char* stranger : {"203.0.113.9", "203.0.113.10"}) {
    const std::string wrong = wrongFor(codeFrom(stranger, kNumber));
    for (int i = 0; i < 5; ++i) verifyFrom(stranger, kNumber, wrong);
  }
  clock_.advance(kMinute);
  // A stranger that has failed now waits before every attempt and gets no code meanwhile: one
  // would only cost an SMS.
  const auto refused = postFrom("203.0.113.9", "/api/auth/phone/start", {{"phone", kNumber}});
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.error(), "rate_limited");
  EXPECT_FALSE(refused.body.contains("testCode"));
  EXPECT_EQ(verifyFrom("203.0.113.9", kNumber, "123456").status, 429);

  // The owner, from an address without failures, is heard at once, and its code is its own: a
  // stranger holding it gets nowhere.
  const std::string owners = codeFrom("198.51.100.7", kNumber);
  // This address has no failures and so no wait. The right code is still refused, because a code
  // is valid only for the client that asked for it.
  EXPECT_EQ(verifyFrom("203.0.113.11", kNumber, owners).error(), "code_expired");
  const auto signedIn = verifyFrom("198.51.100.7", kNumber, owners);
  ASSERT_EQ(signedIn.status, 200) << signedIn.text;
  EXPECT_EQ(signedIn.body["user"]["phone"], kNumber);
}

TEST_P(ThrottleTest, EachWrongCodeBeyondTheFreeOnesDoublesTheWait) {
  const std::string address = "2001:db8:1:2::a";
  const std::string first = codeFrom(address, kNumber);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(verifyFrom(address, kNumber, wrongFor(first)).status, 400);
  // The fifth wrong code uses up the attempts of this code, hence another error than for the first
  // four.
  EXPECT_EQ(verifyFrom(address, kNumber, wrongFor(first)).error(), "too_many_attempts");
  clock_.advance(kMinute);
  // The same /64 is the same client.
  const std::string second = codeFrom("2001:db8:1:2::b", kNumber);
  // The sixth wrong code costs 120 seconds and the seventh 240, double each time. The right code
  // sent during a wait is refused without being checked, so it is not spent.
  for (const int seconds : {120, 240}) {
    EXPECT_EQ(verifyFrom(address, kNumber, wrongFor(second)).error(), "wrong_code") << seconds;
    const auto waiting = verifyFrom(address, kNumber, second);
    EXPECT_EQ(waiting.error(), "rate_limited") << seconds;
    EXPECT_EQ(waiting.header("Retry-After"), std::to_string(seconds));
    clock_.advance(seconds * kSecond);
  }
  // Waited out, the next attempt is heard; a right code clears the client's failures.
  EXPECT_EQ(verifyFrom(address, kNumber, codeFrom(address, kNumber)).status, 200);
  clock_.advance(kMinute);
  const std::string fresh = codeFrom(address, kNumber);
  // Two wrong codes in a row without moving the clock are both heard. Had the earlier failures
  // been kept, the second would be answered rate_limited, as in the loop above.
  EXPECT_EQ(verifyFrom(address, kNumber, wrongFor(fresh)).error(), "wrong_code");
  EXPECT_EQ(verifyFrom(address, kNumber, wrongFor(fresh)).error(), "wrong_code");
}

// The owner's sign-in takes the first of the number's ten codes and nine strangers take the rest.
// The eleventh is refused although its address has not asked before.
TEST_P(ThrottleTest, ANumberTakesTenSignInCodesAnHourFromEveryoneButNotTheOwnersStepUp) {
  const auto owner = signInByPhone(kNumber);
  for (int i = 1; i < 10; ++i) codeFrom("203.0.113." + std::to_string(i), kNumber);
  const auto tooMany = postFrom("203.0.113.10", "/api/auth/phone/start", {{"phone", kNumber}});
  EXPECT_EQ(tooMany.status, 429);
  EXPECT_EQ(tooMany.error(), "sms_too_often");
  // Each stranger also spends its attempts: nothing of it holds the owner's session back.
  for (int i = 1; i < 10; ++i) {
    // The answers are ignored on purpose: either guess could by chance be the real code, and the
    // test needs only the attempts.
    verifyFrom("203.0.113." + std::to_string(i), kNumber, "000000");
    verifyFrom("203.0.113." + std::to_string(i), kNumber, "111111");
  }
  // The number's sign-in codes are used up and this test has not moved the clock, yet the code
  // goes out: step-up codes are counted apart from sign-in codes.
  const auto sent = post("/api/me/step-up/start", Json::object(), owner.access);
  ASSERT_EQ(sent.status, 200) << sent.text;
  const std::string code = sent.body.value("testCode", "");
  // A step-up code is the session's alone: not even the same address signs in with it.
  EXPECT_EQ(post("/api/auth/phone/verify", {{"phone", kNumber}, {"code", code}}).error(),
            "code_expired");
  EXPECT_EQ(post("/api/me/delete", {{"password", ""}, {"stepUpCode", code}}, owner.access).status,
            200);
}

// Six numbers with five wrong codes each make exactly 30, none of them rate_limited. The waits for
// wrong codes are therefore kept for each number, and only the sum over the address stops the next
// check.
TEST_P(ThrottleTest, CodeChecksAreLimitedPerAddress) {
  // 30 wrong codes an hour from one address, over as many numbers as it likes.
  for (int n = 0; n < 6; ++n) {
    const std::string number = "+7916000000" + std::to_string(n);
    const std::string right = codeFrom("192.0.2.1", number);
    const std::string wrong = right == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i) {
      const auto answer =
          postFrom("192.0.2.1", "/api/auth/phone/verify", {{"phone", number}, {"code", wrong}});
      ASSERT_NE(answer.error(), "rate_limited") << n << " " << i;
    }
  }
  const std::string number = "+79160000009";
  const std::string right = codeFrom("192.0.2.2", number);
  const auto refused =
      postFrom("192.0.2.1", "/api/auth/phone/verify", {{"phone", number}, {"code", right}});
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.error(), "rate_limited");
  EXPECT_EQ(
      postFrom("192.0.2.2", "/api/auth/phone/verify", {{"phone", number}, {"code", right}}).status,
      200);
}

class SendingLimitTest : public ThrottleTest {
  void configure(Config& config) override {
    // Keeps trustForwardedFor on. Without it the addresses below would all count as one client and
    // the limit for one address would hide the overall one.
    ThrottleTest::configure(config);
    // Set just above the ten codes allowed for one address, so the test can reach both limits one
    // after the other with few requests.
    config.limits.codesPerHourOverall = 12;
    config.limits.smsCountries = {"7", "375"};
  }
};

TEST_P(SendingLimitTest, CodesGoOnlyToAllowedCountriesWithinTheLimits) {
  // A number with country code 1 is refused as bad_phone and uses up nothing: ten codes still go
  // out from the same address afterwards.
  const auto abroad = postFrom("192.0.2.1", "/api/auth/phone/start", {{"phone", "+12025550123"}});
  EXPECT_EQ(abroad.status, 400);
  EXPECT_EQ(abroad.error(), "bad_phone");
  EXPECT_EQ(postFrom("192.0.2.1", "/api/auth/phone/start", {{"phone", "+375 29 123 45 67"}}).status,
            200);

  // Ten codes an hour from one address, twelve from the whole server.
  for (int n = 1; n < 10; ++n) {
    const Json body = {{"phone", "+7916000000" + std::to_string(n)}};
    ASSERT_EQ(postFrom("192.0.2.1", "/api/auth/phone/start", body).status, 200) << n;
  }
  const auto perAddress =
      postFrom("192.0.2.1", "/api/auth/phone/start", {{"phone", "+79160000100"}});
  EXPECT_EQ(perAddress.error(), "rate_limited");
  // Codes eleven and twelve go out from new addresses, so the refusal just before did not count.
  // The thirteenth is refused although its address is new too, which leaves only the overall limit
  // as the cause.
  EXPECT_EQ(postFrom("192.0.2.2", "/api/auth/phone/start", {{"phone", "+79160000101"}}).status,
            200);
  EXPECT_EQ(postFrom("192.0.2.3", "/api/auth/phone/start", {{"phone", "+79160000102"}}).status,
            200);
  EXPECT_EQ(postFrom("192.0.2.4", "/api/auth/phone/start", {{"phone", "+79160000103"}}).error(),
            "rate_limited");
}

VORENTA_ON_EVERY_BACKEND(ThrottleTest);
// A derived fixture is a suite of its own and is not covered by the line for its base.
VORENTA_ON_EVERY_BACKEND(SendingLimitTest);

// ---- Deletion ----

class DeletionTest : public ServerTest {};

// A file that does not exist gives an empty string and no error, so callers may ask for a -wal
// file that is absent. Binary mode keeps the bytes as they are on disk.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(DeletionTest, ADeletedDocumentLeavesNoTraceInTheDatabaseFiles) {
  const std::string marker = "note-that-must-vanish-7f3a";
  const auto anna = registerUser("anna@example.org", "correct horse");
  // Large enough to take overflow pages, and pushed twice so a copy sits in the history too.
  const std::string note = marker + std::string(12000, 'x');
  for (int stamp = 1; stamp <= 2; ++stamp) {
    const Json push = {{"data",
                        {{"version", 1},
                         {"habits", Json::array()},
                         {"entries", {{"h", {{"2025-06-15", {{"value", 1}, {"note", note}}}}}}}}},
                       {"updatedAt", stamp}};
    ASSERT_EQ(send("PUT", "/api/sync", push.dump(), anna.access).status, 200);
  }
  const std::string db = dir_.path() + "/vorenta.db";
  // SQLite in write-ahead mode keeps recent changes in the -wal file until they are moved to the
  // main one, so the marker may be in either and both must be searched.
  const auto traces = [&] {
    return fileText(db).find(marker) != std::string::npos ||
           fileText(db + "-wal").find(marker) != std::string::npos;
  };
  // Guards the check after the deletion: if the marker were never stored as readable text, that
  // check would pass without proving anything.
  ASSERT_TRUE(traces()) << "the document should be on disk before the deletion";

  ASSERT_EQ(post("/api/me/delete", {{"password", "correct horse"}}, anna.access).status, 200);
  // Searching the files says more than a query would. Deleting rows in SQLite can leave their old
  // bytes in free pages or in the log, where no SELECT shows them.
  EXPECT_FALSE(traces());
  // The server carries on with the same file.
  EXPECT_EQ(registerUser("boris@example.org").user["email"], "boris@example.org");
}

}  // namespace
}  // namespace vorenta::server::testing
