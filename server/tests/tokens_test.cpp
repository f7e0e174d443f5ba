// Access and refresh tokens: lifetimes, rotation with its grace time, reuse detection, sign-out
// and the end of other sessions on a password change.
#include <functional>

#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

// Each test below runs once per backend; the PostgreSQL run is skipped when no server is named.
class TokenTest : public BackendTest {};

TEST_P(TokenTest, MissingUnknownAndExpiredAccessTokensGet401) {
  const auto session = registerUser();
  // Two different errors are told apart: "unauthorized" when no bearer token was sent, be it no
  // header or another scheme, and "invalid_token" when one was sent but is not accepted. A refresh
  // token used as an access token falls in the second group.
  EXPECT_EQ(get("/api/me").error(), "unauthorized");
  EXPECT_EQ(send("GET", "/api/me", "", "", {{"Authorization", "Basic abc"}}).error(),
            "unauthorized");
  EXPECT_EQ(get("/api/me", "not-a-token").error(), "invalid_token");
  EXPECT_EQ(get("/api/me", session.refresh).error(), "invalid_token");

  // The clock moves only by hand, so the limit can be hit exactly: one unit short of 15 minutes
  // the token still works, and at 15 minutes it has expired.
  clock_.advance(15 * kMinute - 1);
  EXPECT_EQ(get("/api/me", session.access).status, 200);
  clock_.advance(1);
  const auto expired = get("/api/me", session.access);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.error(), "invalid_token");

  // The refresh token still renews, and the new access token works.
  const auto renewed = post("/api/auth/refresh", {{"refresh", session.refresh}});
  ASSERT_EQ(renewed.status, 200) << renewed.text;
  // Renewal rotates the refresh token as well, so a client has to store the new one.
  EXPECT_NE(renewed.body["refresh"], session.refresh);
  EXPECT_EQ(get("/api/me", renewed.body["access"]).status, 200);
}

TEST_P(TokenTest, ARenewalRepeatedWithinTheGraceTimeGetsTheSamePair) {
  const auto session = registerUser();
  const auto first = post("/api/auth/refresh", {{"refresh", session.refresh}});
  // Exactly 10 seconds still counts as within the grace time; the next test steps one unit further
  // and gets a refusal.
  clock_.advance(10 * kSecond);
  const auto second = post("/api/auth/refresh", {{"refresh", session.refresh}});
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(second.status, 200) << second.text;
  // Two renewals racing are one: no second chain that would outlive the first one's end.
  EXPECT_EQ(second.body["access"], first.body["access"]);
  EXPECT_EQ(second.body["refresh"], first.body["refresh"]);
  EXPECT_EQ(get("/api/me", first.body["access"]).status, 200);
  const auto next = post("/api/auth/refresh", {{"refresh", first.body["refresh"]}});
  ASSERT_EQ(next.status, 200);
  // The chain goes on from the one pair; signing out ends all of it.
  post("/api/auth/logout", {{"refresh", next.body["refresh"]}});
  EXPECT_EQ(get("/api/me", second.body["access"]).status, 401);
  // The clock stands where this same token was last answered with 200, so its age alone cannot
  // explain the refusal: the sign-out ended it.
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", session.refresh}}).status, 401);
}

TEST_P(TokenTest, ReuseAfterTheGraceTimeEndsTheWholeChain) {
  const auto session = registerUser();
  // Two renewals make a chain of three pairs, session, next and last. The oldest token is the one
  // used again below, so the end has to reach pairs issued after it.
  const auto next = post("/api/auth/refresh", {{"refresh", session.refresh}});
  ASSERT_EQ(next.status, 200);
  const auto last = post("/api/auth/refresh", {{"refresh", next.body["refresh"]}});
  ASSERT_EQ(last.status, 200);
  const auto other = registerUser("boris@example.org");

  clock_.advance(10 * kSecond + 1);
  const auto reuse = post("/api/auth/refresh", {{"refresh", session.refresh}});
  EXPECT_EQ(reuse.status, 401);
  EXPECT_EQ(reuse.error(), "invalid_token");
  // Every token of the chain is dead, the newest included; other sessions are untouched.
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", last.body["refresh"]}}).status, 401);
  EXPECT_EQ(get("/api/me", last.body["access"]).status, 401);
  // This access token is about 10 seconds old, far from its 15 minutes, so the 401 comes from the
  // end of the chain and not from expiry.
  EXPECT_EQ(get("/api/me", session.access).status, 401);
  EXPECT_EQ(get("/api/me", other.access).status, 200);
}

TEST_P(TokenTest, RefreshTokensExpire) {
  const auto session = registerUser();
  // At exactly 60 days the token is already refused, as the access token is at exactly 15 minutes.
  clock_.advance(60 * kDay);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", session.refresh}}).status, 401);
}

TEST_P(TokenTest, LogoutEndsTheSessionOnly) {
  const auto phone = registerUser();
  // A login adds a second session to the account that registration signed in. The two share a user
  // but no tokens, so ending one must leave the other working.
  const auto laptop =
      post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "correct horse"}});
  ASSERT_EQ(laptop.status, 200);

  EXPECT_EQ(post("/api/auth/logout", {{"refresh", phone.refresh}}).status, 200);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", phone.refresh}}).status, 401);
  EXPECT_EQ(get("/api/me", phone.access).status, 401);
  EXPECT_EQ(get("/api/me", laptop.body["access"]).status, 200);
  // Signing out twice, or with a token never issued, is not an error.
  EXPECT_EQ(post("/api/auth/logout", {{"refresh", phone.refresh}}).status, 200);
  EXPECT_EQ(post("/api/auth/logout", {{"refresh", "unknown"}}).status, 200);
  // Renewal is stricter than sign-out: a body without a token is an error here, while sign-out
  // accepts even an unknown one.
  EXPECT_EQ(post("/api/auth/refresh", Json::object()).error(), "invalid_token");
}

TEST_P(TokenTest, ANewPasswordEndsEveryOtherSession) {
  const auto here = registerUser("anna@example.org", "correct horse");
  const auto elsewhere =
      post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "correct horse"}});
  ASSERT_EQ(elsewhere.status, 200);

  // The address is the one the account already has, so the call changes just the password, with
  // the current one as proof.
  const auto changed = post("/api/me/attach-email",
                            {{"email", "anna@example.org"},
                             {"password", "battery staple"},
                             {"currentPassword", "correct horse"}},
                            here.access);
  ASSERT_EQ(changed.status, 200) << changed.text;
  // Both tokens of the other session must fail. Were only the refresh token ended, that device
  // could go on until its access token ran out.
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", elsewhere.body["refresh"]}}).status, 401);
  EXPECT_EQ(get("/api/me", elsewhere.body["access"]).status, 401);
  // The device that set the password stays signed in.
  EXPECT_EQ(get("/api/me", here.access).status, 200);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", here.refresh}}).status, 200);
  EXPECT_EQ(post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "battery staple"}})
                .status,
            200);
}

// Access tokens in use are remembered by the server: every way of ending a session must still
// refuse them from the very next request, and leave other accounts' tokens working.
TEST_P(TokenTest, EndedSessionsRefuseTokensThatWereJustInUse) {
  struct Case {
    const char* name;
    // Each action returns void because the ASSERT macros need it. A failed ASSERT leaves the
    // action alone, and the checks after it in the loop still run.
    std::function<void(const Session&)> end;
  };
  const Case cases[] = {
      {"logout",
       [this](const Session& s) {
         ASSERT_EQ(post("/api/auth/logout", {{"refresh", s.refresh}}).status, 200);
       }},
      {"reused refresh token",
       [this](const Session& s) {
         // The first use rotates the token, the wait passes the 10 seconds of grace, and the
         // second use counts as reuse. The 401 is therefore the expected result and also what ends
         // the session.
         ASSERT_EQ(post("/api/auth/refresh", {{"refresh", s.refresh}}).status, 200);
         clock_.advance(10 * kSecond + 1);
         ASSERT_EQ(post("/api/auth/refresh", {{"refresh", s.refresh}}).status, 401);
       }},
      {"new password elsewhere",
       [this](const Session& s) {
         // The password is changed from a second session of the same account, which makes the
         // session under test one of the others that must end.
         const auto other =
             post("/api/auth/login", {{"email", s.user["email"]}, {"password", "correct horse"}});
         ASSERT_EQ(other.status, 200);
         ASSERT_EQ(post("/api/me/attach-email",
                        {{"email", s.user["email"]},
                         {"password", "battery staple"},
                         {"currentPassword", "correct horse"}},
                        other.body["access"])
                       .status,
                   200);
       }},
      {"signing out everywhere",
       [this](const Session& s) {
         // Signing out everywhere includes the session that asks for it.
         ASSERT_EQ(post("/api/me/logout-all", Json::object(), s.access).status, 200);
       }},
      {"deletion",
       [this](const Session& s) {
         ASSERT_EQ(post("/api/me/delete", {{"password", "correct horse"}}, s.access).status, 200);
       }},
  };
  // Registered once and used after every case. The one clock step in the table is about 10
  // seconds, so this token does not expire on the way.
  const auto bystander = registerUser("boris@example.org");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases end sessions, change a password or delete the account, so each gets a fresh user,
    // user1 to user5.
    const auto session = registerUser("user" + std::to_string(++n) + "@example.org");
    // The token has to be used before the session ends; otherwise the checks below would not show
    // that a remembered token is refused too.
    ASSERT_EQ(get("/api/sync", session.access).status, 200);
    ASSERT_EQ(get("/api/me", session.access).status, 200);
    c.end(session);
    EXPECT_EQ(get("/api/sync", session.access).error(), "invalid_token");
    EXPECT_EQ(get("/api/me", session.access).error(), "invalid_token");
    EXPECT_EQ(get("/api/me", bystander.access).status, 200);
  }
}

// TEST_P bodies run only once the suite is instantiated. The names come out like
// Backends/TokenTest.RefreshTokensExpire/Sqlite.
VORENTA_ON_EVERY_BACKEND(TokenTest);

}  // namespace
}  // namespace vorenta::server::testing
