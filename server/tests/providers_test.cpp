// Social sign-in through VK ID, Yandex and Google against the fake providers: the whole redirect
// with its PKCE verifier, state and browser cookie, the return-address allowlist, the ID token's
// checks, e-mails that belong to password accounts, and the one-minute single-use refresh token
// handed back in the return address.
#include <fstream>

#include "fake_providers.hpp"
#include "http/http_client.hpp"
#include "http/url_text.hpp"
#include "services/oauth_providers.hpp"
#include "services/return_address.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

constexpr const char* kPublic = "http://sync.test";
constexpr const char* kDesktopReturn = "http://127.0.0.1:50123/0123456789abcdef0123456789abcdef";
// RFC 7636's own example: the client keeps the verifier and sends the challenge.
constexpr const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// ---- Settings ----

std::optional<std::string> noEnvironment(const char*) {
  return std::nullopt;
}

TEST(ProviderSettings, EachNeedsItsPartsAPublicAddressAndSafeAddresses) {
  const TempDir dir;
  const std::string secretFile = dir.path() + "/google-secret";
  std::ofstream(secretFile) << "secret-from-file\n";
  const std::vector<std::string> google = {"--public-url", "http://127.0.0.1:8787",
                                           "--google-client-id", "client"};
  const auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool accepted;
  } const kCases[] = {
      {"a client with its secret", with(google, {"--google-client-secret", "s3cr3t-value"}), true},
      {"the secret from a file", with(google, {"--google-client-secret-file", secretFile}), true},
      {"a client without its secret", google, false},
      {"an unreadable secret file",
       with(google, {"--google-client-secret-file", dir.path() + "/none"}), false},
      {"no public address",
       {"--google-client-id", "c", "--google-client-secret", "s3cr3t-value"},
       false},
      {"VK ID needs no secret",
       {"--public-url", "http://127.0.0.1:8787", "--vk-client-id", "1"},
       true},
      {"a token endpoint in clear",
       with(google, {"--google-client-secret", "s3cr3t-value", "--google-token-url",
                     "http://oauth.example/token"}),
       false},
      {"a token endpoint on loopback",
       with(google, {"--google-client-secret", "s3cr3t-value", "--google-token-url",
                     "http://127.0.0.1:9/token"}),
       true},
      {"a bot",
       {"--telegram-bot-token", "42:s3cr3t-value", "--telegram-bot-name", "vorenta_bot"},
       true},
      {"a bot without its name", {"--telegram-bot-token", "42:s3cr3t-value"}, false},
      {"not a bot token",
       {"--telegram-bot-token", "s3cr3t-value", "--telegram-bot-name", "vbot1"},
       false},
      {"a bot by webhook without a secret",
       {"--telegram-bot-token", "42:s3cr3t-value", "--telegram-bot-name", "vorenta_bot",
        "--telegram-updates", "webhook", "--public-url", "https://sync.example.org",
        "--sms-test-mode"},
       false},
      {"a bot by webhook",
       {"--telegram-bot-token", "42:s3cr3t-value", "--telegram-bot-name", "vorenta_bot",
        "--telegram-updates", "webhook", "--telegram-webhook-secret", "s3cr3t-value-long-enough",
        "--public-url", "https://sync.example.org", "--sms-test-mode"},
       true},
      {"a short webhook secret", {"--telegram-webhook-secret", "s3cr3t-value"}, false},
      {"the Bot API in clear", {"--telegram-api", "http://api.example.org"}, false},
  };
  for (const auto& c : kCases) {
    const auto result = readConfig(c.args, noEnvironment);
    EXPECT_EQ(std::holds_alternative<Config>(result), c.accepted) << c.what;
    if (const auto* error = std::get_if<std::string>(&result)) {
      EXPECT_EQ(error->find("s3cr3t"), std::string::npos) << c.what << ": " << *error;
    }
  }
  const auto fromFile =
      readConfig(with(google, {"--google-client-secret-file", secretFile}), noEnvironment);
  EXPECT_EQ(std::get<Config>(fromFile).google.clientSecret, "secret-from-file");
}

// ---- Where the browser may be sent back to ----

TEST(ReturnAddress, OnlyLoopbackListenersAndTheStartPagesOfAllowedOrigins) {
  Config config;
  config.allowedOrigins = {"https://app.example.org"};
  config.publicUrl = "https://sync.example.org/";
  const ReturnAddresses returns(config);
  struct Case {
    const char* address;
    bool allowed;
  } const kCases[] = {
      {"http://127.0.0.1:50123/0123456789abcdef", true},
      {"http://[::1]:50123/cb", true},
      {"http://127.0.0.1:1/", true},
      {"http://127.0.0.1:65535/a/b-c.d_e~f", true},
      {"https://app.example.org/", true},
      {"https://app.example.org", true},
      {"https://sync.example.org/", true},
      // Lookalike hosts and hosts hidden behind a user part.
      {"http://127.0.0.1.evil.example:8080/cb", false},
      {"http://127.0.0.1.evil.example/cb", false},
      {"http://localhost@evil.example/cb", false},
      {"http://127.0.0.1:8080@evil.example/cb", false},
      {"http://user:pass@127.0.0.1:8080/cb", false},
      {"https://app.example.org.evil.example/", false},
      {"https://app.example.org@evil.example/", false},
      // Escapes and backslashes that a browser may read as another host.
      {"http://127.0.0.1:8080/%2F%2Fevil.example", false},
      {"http://127.0.0.1%2Eevil.example:8080/cb", false},
      {"http://127.0.0.1:8080\\@evil.example/cb", false},
      {"http://127.0.0.1:8080/\\\\evil.example", false},
      {"http:/\\evil.example/cb", false},
      {"//evil.example/cb", false},
      {"http://127.0.0.1:8080/cb\r\nSet-Cookie: x=1", false},
      // Other schemes, secure loopback, no port, another loopback spelling.
      {"javascript:alert(1)//http://127.0.0.1:8080/", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"https://127.0.0.1:8080/cb", false},
      {"HTTP://127.0.0.1:8080/cb", false},
      {"http://127.0.0.1/cb", false},
      {"http://127.0.0.1:/cb", false},
      {"http://127.0.0.1:0/cb", false},
      {"http://127.0.0.1:08080/cb", false},
      {"http://127.0.0.1:65536/cb", false},
      {"http://127.0.0.1:8080", false},
      {"http://localhost:8080/cb", false},
      {"http://127.0.0.2:8080/cb", false},
      {"http://[::ffff:127.0.0.1]:8080/cb", false},
      {"http://[::1]/cb", false},
      // Anything after the path, and pages other than the start page.
      {"http://127.0.0.1:8080/cb?next=https://evil.example", false},
      {"http://127.0.0.1:8080/cb#x", false},
      {"https://app.example.org/evil", false},
      {"https://app.example.org/?next=evil", false},
      {"http://app.example.org/", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(returns.accept(std::string(c.address)).has_value(), c.allowed) << c.address;
  }
}

TEST(ReturnAddress, WithoutARequestTheBrowserEditionsStartPage) {
  Config config;
  EXPECT_EQ(ReturnAddresses(config).accept(std::nullopt), std::nullopt);
  config.allowedOrigins = {"https://app.example.org", "https://other.example.org"};
  EXPECT_EQ(ReturnAddresses(config).accept(std::nullopt), "https://app.example.org/");
  config.publicUrl = "https://sync.example.org";
  config.webRoot = "/srv/dist";  // the server serves the browser edition itself
  EXPECT_EQ(ReturnAddresses(config).accept(std::nullopt), "https://sync.example.org/");
}

// ---- The ID token ----

std::string base64Json(const Json& value) {
  return base64Url(value.dump());
}

TEST(IdToken, IssuerAudienceExpiryAndNonceAreChecked) {
  constexpr Millis kNow = 1'750'000'000'000;
  OAuthSettings google;
  google.clientId = "client-1";
  google.issuer = "https://accounts.google.com";
  const Json good = {{"iss", "https://accounts.google.com"},
                     {"aud", "client-1"},
                     {"sub", "1234"},
                     {"exp", kNow / 1000 + 60},
                     {"nonce", "n-1"},
                     {"email", "Anna@Example.org"},
                     {"email_verified", true},
                     {"name", "Anna"}};
  const auto changed = [&](const char* member, const Json& value) {
    Json claims = good;
    if (value.is_null()) {
      claims.erase(member);
    } else {
      claims[member] = value;
    }
    return claims;
  };
  struct Case {
    const char* what;
    Json claims;
    bool accepted;
  } const kCases[] = {
      {"as issued", good, true},
      {"issuer without scheme", changed("iss", "accounts.google.com"), true},
      {"another issuer", changed("iss", "https://evil.example"), false},
      {"another audience", changed("aud", "client-2"), false},
      {"audience list with us", changed("aud", Json::array({"client-1"})), true},
      {"audiences, we are not the party", changed("aud", Json::array({"client-1", "client-2"})),
       false},
      {"expired", changed("exp", kNow / 1000 - 1), false},
      {"no expiry", changed("exp", nullptr), false},
      {"another nonce", changed("nonce", "n-2"), false},
      {"no nonce", changed("nonce", nullptr), false},
      {"no subject", changed("sub", nullptr), false},
      {"empty subject", changed("sub", ""), false},
  };
  for (const auto& c : kCases) {
    const std::string token = base64Json({{"alg", "RS256"}}) + "." + base64Json(c.claims) + ".c2ln";
    const auto read = readIdToken(token, google, "n-1", kNow);
    EXPECT_EQ(std::holds_alternative<ProviderUser>(read), c.accepted) << c.what;
  }
  Json azp = changed("aud", Json::array({"client-1", "client-2"}));
  azp["azp"] = "client-1";
  const auto withParty =
      readIdToken(base64Json({}) + "." + base64Json(azp) + ".x", google, "n-1", kNow);
  EXPECT_TRUE(std::holds_alternative<ProviderUser>(withParty));

  const auto user = std::get<ProviderUser>(
      readIdToken(base64Json({}) + "." + base64Json(good) + ".x", google, "n-1", kNow));
  EXPECT_EQ(user.identity.subject, "1234");
  EXPECT_EQ(user.profile.email, "anna@example.org");
  // An address the provider has not verified stands for nobody.
  const auto unverified = std::get<ProviderUser>(
      readIdToken(base64Json({}) + "." + base64Json(changed("email_verified", false)) + ".x",
                  google, "n-1", kNow));
  EXPECT_EQ(unverified.profile.email, std::nullopt);
  for (const char* broken : {"", "abc", "a.b", "a.%%%.c", "a.bm90IGpzb24.c"}) {
    EXPECT_FALSE(std::holds_alternative<ProviderUser>(readIdToken(broken, google, "n-1", kNow)))
        << broken;
  }
}

// ---- The redirect against the fakes ----

class SocialTest : public BackendTest {
 protected:
  void configure(Config& config) override {
    fakes_.configure(config);
    config.telegram = {};
    config.publicUrl = kPublic;
    config.allowedOrigins = {"https://app.example.org"};
  }

  // One request of a browser, to the fakes or to this server (its public address).
  Answer visit(const std::string& address, const std::string& cookie = "") {
    std::string url = address;
    if (url.starts_with(kPublic)) {
      url = "http://127.0.0.1:" + std::to_string(port_) + url.substr(std::string(kPublic).size());
    }
    HeaderList headers;
    if (!cookie.empty()) headers.emplace_back("Cookie", cookie);
    const auto result = sendHttpRequest("GET", url, headers, "", {});
    Answer answer;
    if (const auto* received = std::get_if<ClientAnswer>(&result)) {
      answer.status = received->status;
      answer.text = received->body;
      answer.headers = received->headers;
      answer.body = Json::parse(received->body, nullptr, false);
    }
    return answer;
  }

  struct Started {
    std::string authorize;  // the provider's page
    std::string cookie;     // as the browser sends it back
  };

  static std::string startAddress(const std::string& provider, const std::string& returnTo,
                                  const std::string& state = "") {
    Parameters query{{"code_challenge", kChallenge}, {"code_challenge_method", "S256"}};
    if (!returnTo.empty()) query.emplace_back("return_to", returnTo);
    if (!state.empty()) query.emplace_back("state", state);
    return withParameters(std::string(kPublic) + "/api/auth/oauth/" + provider + "/start", query);
  }

  Started start(const std::string& provider, const std::string& returnTo = kDesktopReturn,
                const std::string& state = "") {
    return startAt(startAddress(provider, returnTo, state));
  }

  Started startAt(const std::string& address) {
    const auto answer = visit(address);
    EXPECT_EQ(answer.status, 302) << answer.text;
    const std::string setCookie = answer.header("Set-Cookie");
    return {answer.header("Location"), setCookie.substr(0, setCookie.find(';'))};
  }

  // The provider's page approves and sends the browser to our callback.
  std::string approve(const Started& started) {
    const auto answer = visit(started.authorize);
    EXPECT_EQ(answer.status, 302) << answer.text;
    return answer.header("Location");
  }

  // Where the callback sends the browser.
  std::string finish(const std::string& callback, const std::string& cookie) {
    const auto answer = visit(callback, cookie);
    EXPECT_EQ(answer.status, 302) << answer.text;
    return answer.header("Location");
  }

  std::string signIn(const std::string& provider, const std::string& returnTo = kDesktopReturn,
                     const std::string& state = "") {
    const auto started = start(provider, returnTo, state);
    return finish(approve(started), started.cookie);
  }

  static std::optional<std::string> parameter(const std::string& address, const char* name) {
    const auto query = queryOf(address);
    return query ? singleValue(*query, name) : std::nullopt;
  }

  Session complete(const std::string& returned) {
    const auto token = parameter(returned, "oauth");
    EXPECT_TRUE(token) << returned;
    const auto renewed =
        post("/api/auth/refresh", {{"refresh", token.value_or("")}, {"verifier", kVerifier}});
    EXPECT_EQ(renewed.status, 200) << renewed.text;
    return {renewed.body.value("access", ""), renewed.body.value("refresh", ""),
            get("/api/me", renewed.body.value("access", "")).body};
  }

  FakeProviders fakes_{[this] { return clock_.now(); }};
};

TEST_P(SocialTest, EachProviderSignsInAndFindsTheSameAccountAgain) {
  for (const char* provider : {"vk", "yandex", "google"}) {
    const std::string returned = signIn(provider);
    ASSERT_TRUE(returned.starts_with(std::string(kDesktopReturn) + "?oauth=")) << returned;
    const Session first = complete(returned);
    const std::string email = std::string(provider) + ".user@example.org";
    EXPECT_EQ(first.user["name"], "Fake " + std::string(provider) + " user") << provider;
    // The provider's address names the account; it is no password login.
    EXPECT_EQ(first.user["email"], email) << provider;
    EXPECT_TRUE(first.user["contactEmail"].is_null()) << provider;

    ASSERT_EQ(post("/api/me/profile", {{"name", std::string("Renamed ") + provider}}, first.access)
                  .status,
              200);
    clock_.advance(kMinute);
    const Session again = complete(signIn(provider));
    EXPECT_EQ(again.user["name"], std::string("Renamed ") + provider) << provider;
  }
  EXPECT_EQ(fakes_.refusedExchanges(), 0);
}

TEST_P(SocialTest, TheReturnedTokenWorksOnceAndForAMinute) {
  const auto token = parameter(signIn("google"), "oauth").value_or("");
  const Json withVerifier = {{"refresh", token}, {"verifier", kVerifier}};
  const auto renewed = post("/api/auth/refresh", withVerifier);
  ASSERT_EQ(renewed.status, 200) << renewed.text;
  // Used again, even at once, it ends the session it began.
  EXPECT_EQ(post("/api/auth/refresh", withVerifier).status, 401);
  EXPECT_EQ(get("/api/me", renewed.body["access"]).status, 401);

  const auto late = parameter(signIn("google"), "oauth").value_or("");
  clock_.advance(61 * kSecond);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", late}, {"verifier", kVerifier}}).status, 401);
  // The pair it rotates into is an ordinary one.
  const auto fresh = parameter(signIn("google"), "oauth").value_or("");
  const auto rotated = post("/api/auth/refresh", {{"refresh", fresh}, {"verifier", kVerifier}});
  ASSERT_EQ(rotated.status, 200);
  clock_.advance(kHour);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", rotated.body["refresh"]}}).status, 200);
}

// A token handed to whatever listens at the return address (another program on the machine, a
// listener that took the port) is worth nothing without the verifier its starter kept.
TEST_P(SocialTest, AHandedBackTokenRenewsOnlyWithTheVerifierOfItsStart) {
  struct Case {
    const char* what;
    Json body;
  } const kWithout[] = {
      {"no verifier", Json::object()},
      {"an empty verifier", {{"verifier", ""}}},
      {"another verifier", {{"verifier", std::string(43, 'v')}}},
      {"the challenge itself", {{"verifier", kChallenge}}},
  };
  for (const auto& c : kWithout) {
    const auto token = parameter(signIn("google"), "oauth").value_or("");
    Json body = c.body;
    body["refresh"] = token;
    const auto refused = post("/api/auth/refresh", body);
    EXPECT_EQ(refused.status, 401) << c.what;
    EXPECT_EQ(refused.error(), "invalid_token") << c.what;
    // Tried once without it, the token is spent: the verifier cannot be guessed at leisure.
    EXPECT_EQ(post("/api/auth/refresh", {{"refresh", token}, {"verifier", kVerifier}}).status, 401)
        << c.what;
  }
  EXPECT_EQ(complete(signIn("google")).user["email"], "google.user@example.org");
}

TEST_P(SocialTest, AStartNeedsAnS256ChallengeAndHandsItsStateBack) {
  const std::string path = std::string(kPublic) + "/api/auth/oauth/yandex/start";
  const std::string back = "&return_to=" + percentEncode(kDesktopReturn);
  for (std::string query :
       {std::string("?x=1"), "?code_challenge=" + std::string(kChallenge),
        std::string("?code_challenge=short&code_challenge_method=S256"),
        "?code_challenge=" + std::string(kChallenge) + "&code_challenge_method=plain",
        std::string("?code_challenge=") + kChallenge +
            "&code_challenge_method=S256&code_challenge=" + kChallenge}) {
    const auto refused = visit(path + query.append(back));
    EXPECT_EQ(refused.status, 400) << query;
    EXPECT_EQ(refused.error(), "bad_challenge") << query;
  }
  const auto badState = visit(startAddress("yandex", kDesktopReturn, "a b"));
  EXPECT_EQ(badState.error(), "bad_request");
  // The client's state comes back beside the result, and beside an error too.
  const std::string returned = signIn("yandex", kDesktopReturn, "st4te-of.the_listener~");
  EXPECT_EQ(parameter(returned, "state"), "st4te-of.the_listener~") << returned;
  EXPECT_TRUE(parameter(returned, "oauth")) << returned;
  const auto started = start("yandex", kDesktopReturn, "st4te");
  EXPECT_EQ(finish(approve(started), ""),
            std::string(kDesktopReturn) + "?oauth_error=state_mismatch&state=st4te");
}

TEST_P(SocialTest, ACallbackWithoutItsStateOrBrowserIsRefused) {
  const auto started = start("yandex");
  const std::string callback = approve(started);
  const auto state = parameter(callback, "state").value_or("");
  const std::string path = std::string(kPublic) + "/api/auth/oauth/yandex/callback";

  // No state, one that was never ours, or ours for another provider: nowhere safe to go.
  for (const std::string& wrong :
       {path + "?code=x", path + "?code=x&state=forged",
        std::string(kPublic) +
            "/api/auth/oauth/google/callback?code=x&state=" + percentEncode(state)}) {
    const auto refused = visit(wrong, started.cookie);
    EXPECT_EQ(refused.status, 400) << wrong;
    EXPECT_EQ(refused.error(), "bad_state") << wrong;
  }
  // The provider-mismatched try above used the state up.
  EXPECT_EQ(visit(callback, started.cookie).error(), "bad_state");

  // Another browser (no cookie, or another one) bringing a live state is sent back refused.
  const auto second = start("yandex");
  const std::string secondCallback = approve(second);
  EXPECT_EQ(parameter(finish(secondCallback, ""), "oauth_error"), "state_mismatch");
  const auto third = start("yandex");
  EXPECT_EQ(parameter(finish(approve(third), second.cookie), "oauth_error"), "state_mismatch");
  // Each state is used once.
  EXPECT_EQ(visit(secondCallback, second.cookie).error(), "bad_state");
}

TEST_P(SocialTest, ACodeGoesOnlyWithTheVerifierOfItsOwnStart) {
  for (const char* provider : {"vk", "yandex", "google"}) {
    // Someone slips the code of one sign-in into the callback of another: the token endpoint
    // sees the other's verifier and refuses.
    const auto mine = start(provider);
    const auto theirs = start(provider);
    const std::string myCallback = approve(mine);
    const std::string theirCallback = approve(theirs);
    const auto query = queryOf(theirCallback).value();
    Parameters swapped;
    for (const auto& [name, value] : query) {
      swapped.emplace_back(name, name == "code" ? parameter(myCallback, "code").value() : value);
    }
    const std::string path = theirCallback.substr(0, theirCallback.find('?'));
    const int refusedBefore = fakes_.refusedExchanges();
    EXPECT_EQ(parameter(finish(withParameters(path, swapped), theirs.cookie), "oauth_error"),
              "failed")
        << provider;
    EXPECT_EQ(fakes_.refusedExchanges(), refusedBefore + 1) << provider;
  }
}

TEST_P(SocialTest, AnUnconfirmedRegistrationDoesNotKeepTheAddressOwnerOut) {
  restart([](Config& config) { config.mailTestMode = true; });
  // Someone registers Anna's address but cannot confirm it: the code goes to her mailbox.
  const auto squat =
      post("/api/auth/register", {{"email", "anna@example.org"}, {"password", "squat horse"}});
  ASSERT_EQ(squat.status, 200) << squat.text;
  ASSERT_TRUE(squat.body.contains("registration"));
  // Google vouches for the address: Anna is in, with no password account in her way.
  fakes_.setUser("google", {"g-anna", "anna@example.org", true, "Anna"});
  const Session anna = complete(signIn("google"));
  EXPECT_EQ(anna.user["email"], "anna@example.org");
  EXPECT_EQ(anna.user["name"], "Anna");
}

TEST_P(SocialTest, AnEmailWithAPasswordAccountIsNotTakenOver) {
  registerUser("anna@example.org", "correct horse");
  fakes_.setUser("google", {"g-anna", "ANNA@example.org", true, "Anna"});
  EXPECT_EQ(parameter(signIn("google"), "oauth_error"), "email_taken");
  fakes_.setUser("yandex", {"y-anna", "anna@example.org", true, "Anna"});
  EXPECT_EQ(parameter(signIn("yandex"), "oauth_error"), "email_taken");
  // An address the provider has not verified is not the account's: a new account, no e-mail.
  fakes_.setUser("google", {"g-anna", "anna@example.org", false, "Anna"});
  const Session other = complete(signIn("google"));
  EXPECT_EQ(other.user["name"], "Anna");
  EXPECT_TRUE(other.user["contactEmail"].is_null());
  EXPECT_EQ(other.user["email"], "Google");
  // The owner still signs in with the password.
  EXPECT_EQ(post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "correct horse"}})
                .status,
            200);
}

TEST_P(SocialTest, OnlyAllowedReturnAddressesAreRedirectedTo) {
  for (const char* address : {"https://evil.example/", "http://127.0.0.1.evil.example:8080/cb",
                              "http://localhost@evil.example/"}) {
    const auto refused = visit(startAddress("vk", address));
    EXPECT_EQ(refused.status, 400) << address;
    EXPECT_EQ(refused.error(), "bad_return_address") << address;
    EXPECT_EQ(refused.header("Location"), "") << address;
  }
  const auto twice = visit(startAddress("vk", kDesktopReturn) +
                           "&return_to=" + percentEncode("https://evil.example/"));
  EXPECT_EQ(twice.error(), "bad_return_address");
  // Without one, the browser edition's start page.
  EXPECT_TRUE(signIn("vk", "").starts_with("https://app.example.org/?oauth=")) << signIn("vk", "");
  EXPECT_EQ(visit(std::string(kPublic) + "/api/auth/oauth/facebook/start").status, 404);
}

TEST_P(SocialTest, ARefusalOrADelayAtTheProviderComesBackAsAnError) {
  const auto refused = start("vk");
  const std::string callback = approve(refused);
  const auto state = parameter(callback, "state").value_or("");
  EXPECT_EQ(parameter(finish(std::string(kPublic) +
                                 "/api/auth/oauth/vk/callback?error=access_denied"
                                 "&state=" +
                                 percentEncode(state),
                             refused.cookie),
                      "oauth_error"),
            "denied");

  const auto slow = start("vk");
  const std::string slowCallback = approve(slow);
  clock_.advance(10 * kMinute);
  EXPECT_EQ(parameter(finish(slowCallback, slow.cookie), "oauth_error"), "expired");
}

// A sign-in through the provider proves little (a stolen access token comes with one), so an
// account of a provider alone confirms a change of its sign-in methods or its deletion by
// signing in at the provider once more, which the provider is asked to make a real sign-in.
TEST_P(SocialTest, AnAccountOfAProviderAloneConfirmsChangesBySigningInThereAgain) {
  const Json login = {{"email", "anna@example.org"}, {"password", "correct horse"}};
  const Session anna = complete(signIn("google"));
  // Right after the sign-in, still no proof.
  for (const auto& [path, body] : {std::pair{"/api/me/attach-email", login},
                                   std::pair{"/api/me/delete", Json{{"password", ""}}}}) {
    const auto refused = post(path, body, anna.access);
    EXPECT_EQ(refused.status, 403) << path;
    EXPECT_EQ(refused.error(), "step_up_required") << path;
  }

  const auto asked = post("/api/me/step-up/start", {{"purpose", "methods"}}, anna.access);
  ASSERT_EQ(asked.status, 200) << asked.text;
  EXPECT_EQ(asked.body["confirmIn"], "google");
  const std::string token = asked.body["stepUpToken"];
  const std::string address = asked.body["url"];
  EXPECT_EQ(address, std::string(kPublic) + "/api/auth/oauth/google/start?step_up=" + token);
  Json withToken = login;
  withToken["stepUpToken"] = token;
  EXPECT_EQ(post("/api/me/attach-email", withToken, anna.access).error(), "step_up_pending");

  const auto started = startAt(address + "&return_to=" + percentEncode(kDesktopReturn));
  EXPECT_EQ(parameter(started.authorize, "max_age"), "0") << started.authorize;
  EXPECT_EQ(finish(approve(started), started.cookie),
            std::string(kDesktopReturn) + "?step_up=done");
  // A confirmation for changing the sign-in methods deletes nothing.
  EXPECT_EQ(post("/api/me/delete", {{"stepUpToken", token}}, anna.access).error(),
            "step_up_expired");
  clock_.advance(4 * kMinute);
  const auto linked = post("/api/me/attach-email", withToken, anna.access);
  ASSERT_EQ(linked.status, 200) << linked.text;
  EXPECT_EQ(linked.body["user"]["contactEmail"], "anna@example.org");
  // Used once; and from now on the account has a password, and that is what confirms.
  EXPECT_EQ(post("/api/me/attach-email", withToken, anna.access).error(), "step_up_required");
  EXPECT_EQ(post("/api/me/delete", {{"password", "correct horse"}}, anna.access).status, 200);
}

TEST_P(SocialTest, AReauthenticationProvesNothingUnlessItIsTheOwnersAndFresh) {
  const Session boris = complete(signIn("google"));
  const auto confirmAs = [&](const FakeUser& user) {
    fakes_.setUser("google", user);
    const auto asked = post("/api/me/step-up/start", {{"purpose", "delete"}}, boris.access);
    const auto started =
        startAt(asked.body.value("url", "") + "&return_to=" + percentEncode(kDesktopReturn));
    return std::pair{asked.body.value("stepUpToken", ""), finish(approve(started), started.cookie)};
  };
  const FakeUser owner{"google-user-1", "google.user@example.org", true, "Fake google user"};
  FakeUser stale = owner;
  stale.reauthenticates = false;
  struct Case {
    const char* what;
    FakeUser user;
    const char* error;
  } const kCases[] = {
      {"someone else at the provider",
       {"google-user-2", std::nullopt, true, "Mallory"},
       "wrong_account"},
      {"the owner's session of an hour ago", stale, "not_reauthenticated"},
  };
  for (const auto& c : kCases) {
    const auto [token, returned] = confirmAs(c.user);
    EXPECT_EQ(parameter(returned, "oauth_error"), c.error) << c.what << ": " << returned;
    EXPECT_EQ(post("/api/me/delete", {{"stepUpToken", token}}, boris.access).error(),
              "step_up_pending")
        << c.what;
  }
  // Confirmed, but used too late.
  const auto [token, returned] = confirmAs(owner);
  EXPECT_EQ(parameter(returned, "step_up"), "done") << returned;
  clock_.advance(5 * kMinute + 1);
  EXPECT_EQ(post("/api/me/delete", {{"stepUpToken", token}}, boris.access).error(),
            "step_up_expired");
  // A step-up token of no session, or of another, starts nothing.
  EXPECT_EQ(
      visit(std::string(kPublic) + "/api/auth/oauth/google/start?step_up=" + std::string(43, 'x'))
          .error(),
      "step_up_expired");
  EXPECT_EQ(get("/api/me", boris.access).status, 200);
}

TEST_P(SocialTest, EachProviderIsAskedToHaveTheUserSignInAgain) {
  struct Case {
    const char* provider;
    const char* parameter;
    const char* value;
  } const kCases[] = {
      {"vk", "prompt", "login"},
      {"yandex", "force_confirm", "yes"},
      {"google", "max_age", "0"},
  };
  for (const auto& c : kCases) {
    const Session user = complete(signIn(c.provider));
    const auto asked = post("/api/me/step-up/start", Json::object(), user.access);
    ASSERT_EQ(asked.body.value("confirmIn", ""), c.provider) << asked.text;
    const auto started = startAt(asked.body.value("url", ""));
    EXPECT_EQ(parameter(started.authorize, c.parameter), c.value) << started.authorize;
    // A sign-in start asks for nothing of the kind.
    EXPECT_EQ(parameter(start(c.provider).authorize, c.parameter), std::nullopt) << c.provider;
    // Back on the browser edition's start page, confirmed.
    EXPECT_EQ(finish(approve(started), started.cookie), "https://app.example.org/?step_up=done");
  }
}

VORENTA_ON_EVERY_BACKEND(SocialTest);

// Which providers the interface offers follows the settings exactly.
class SignInOptionsTest : public ServerTest {};

TEST_F(SignInOptionsTest, ReportExactlyWhatIsConfigured) {
  const FakeProviders fakes;
  struct Case {
    std::function<void(Config&)> change;
    const char* expected;
  } const kCases[] = {
      {[](Config&) {},
       R"({"providers":{"vk":false,"yandex":false,"google":false},"telegram":false,"passwordReset":false})"},
      {[&](Config& config) {
         fakes.configure(config);
         config.publicUrl = kPublic;
         config.vk = {};
         config.yandex = {};
       },
       R"({"providers":{"vk":false,"yandex":false,"google":true},"telegram":true,"passwordReset":false})"},
      {[&](Config& config) {
         fakes.configure(config);
         config.publicUrl = kPublic;
         config.telegram = {};
       },
       R"({"providers":{"vk":true,"yandex":true,"google":true},"telegram":false,"passwordReset":false})"},
      {[](Config& config) { config.mailTestMode = true; },
       R"({"providers":{"vk":false,"yandex":false,"google":false},"telegram":false,"passwordReset":true})"},
  };
  for (const auto& c : kCases) {
    restart([&](Config& config) {
      config.telegram = {};
      config.vk = config.yandex = config.google = {};
      c.change(config);
    });
    EXPECT_EQ(get("/api/auth/oauth").body, Json::parse(c.expected)) << c.expected;
  }
  EXPECT_EQ(send("POST", "/api/auth/telegram/start").error(), "not_configured");
}

}  // namespace
}  // namespace vorenta::server::testing
