#include "sign_in_return.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorenta::host {
namespace {

constexpr std::string_view kPath = "/3f9c0a7d1e2b4c5d6e7f8091a2b3c4d5";
constexpr std::string_view kState = "c3RhdGUtb2YtdGhlLWxpc3RlbmVy";
constexpr int kPort = 4711;

std::string get(std::string_view target, std::string_view host = "127.0.0.1:4711") {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + std::string(host) +
         "\r\nAccept: */*\r\n\r\n";
}

TEST(SignInReturnTest, ReadsTheResultOnlyFromAGetOfItsOwnPathHostAndState) {
  const std::string path(kPath);
  const std::string state = "state=" + std::string(kState);
  struct Row {
    const char* name;
    std::string head;
    std::optional<SignInReturn> expected;
  } rows[] = {
      {"token", get(path + "?oauth=r3fr%2Bsh%3D&" + state), SignInReturn{"oauth", "r3fr+sh="}},
      {"state first", get(path + "?" + state + "&oauth=t"), SignInReturn{"oauth", "t"}},
      {"error", get(path + "?oauth_error=email_taken&" + state),
       SignInReturn{"oauth_error", "email_taken"}},
      {"a confirmed step-up", get(path + "?step_up=done&" + state),
       SignInReturn{"step_up", "done"}},
      {"first wins, others ignored", get(path + "?oauth_error=denied&oauth=t&" + state),
       SignInReturn{"oauth_error", "denied"}},
      {"plus is a space", get(path + "?oauth_error=a+b&" + state),
       SignInReturn{"oauth_error", "a b"}},
      {"broken escape kept", get(path + "?oauth=%zz%4&" + state), SignInReturn{"oauth", "%zz%4"}},
      {"fragment dropped", get(path + "?" + state + "&oauth=t#x"), SignInReturn{"oauth", "t"}},
      {"the IPv6 loopback", get(path + "?oauth=t&" + state, "[::1]:4711"),
       SignInReturn{"oauth", "t"}},
      {"a header name in capitals",
       "GET " + path + "?oauth=t&" + state + " HTTP/1.1\r\nHOST:127.0.0.1:4711\r\n\r\n",
       SignInReturn{"oauth", "t"}},
      // A result forged by another program on the machine, which knows the address (it was on
      // the browser's command line) but not the state.
      {"no state", get(path + "?oauth=t"), std::nullopt},
      {"another state", get(path + "?oauth=t&state=guess"), std::nullopt},
      {"an empty state", get(path + "?oauth=t&state="), std::nullopt},
      {"the state twice", get(path + "?oauth=t&state=guess&" + state), std::nullopt},
      {"a longer state", get(path + "?oauth=t&" + state + "x"), std::nullopt},
      // A page elsewhere sending the browser here names its own host.
      {"another host", get(path + "?oauth=t&" + state, "evil.example:4711"), std::nullopt},
      {"a rebinding name", get(path + "?oauth=t&" + state, "localhost:4711"), std::nullopt},
      {"another port", get(path + "?oauth=t&" + state, "127.0.0.1:4712"), std::nullopt},
      {"no port", get(path + "?oauth=t&" + state, "127.0.0.1"), std::nullopt},
      {"no host", "GET " + path + "?oauth=t&" + state + " HTTP/1.1\r\n\r\n", std::nullopt},
      {"two hosts",
       "GET " + path + "?oauth=t&" + state +
           " HTTP/1.1\r\nHost: 127.0.0.1:4711\r\nHost: evil.example\r\n\r\n",
       std::nullopt},
      {"other path", get("/guess?oauth=t&" + state), std::nullopt},
      {"path prefix", get(path + "x?oauth=t&" + state), std::nullopt},
      {"no query", get(path), std::nullopt},
      {"no result in query", get(path + "?code=1&" + state), std::nullopt},
      {"not a GET", "POST " + path + "?oauth=t&" + state + " HTTP/1.1\r\n\r\n", std::nullopt},
      {"no version", "GET " + path + "?oauth=t&" + state, std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = readSignInReturn(row.head, kPath, kPort, kState);
    ASSERT_EQ(result.has_value(), row.expected.has_value());
    if (!result) continue;
    EXPECT_EQ(result->parameter, row.expected->parameter);
    EXPECT_EQ(result->value, row.expected->value);
  }
}

TEST(SignInReturnTest, BuildsTheStartAndReturnAddresses) {
  const std::string back = "http://127.0.0.1:4711" + std::string(kPath);
  EXPECT_EQ(withSignInParameters("http://127.0.0.1:8787/api/auth/oauth/google/start", back,
                                 "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", kState),
            "http://127.0.0.1:8787/api/auth/oauth/google/start?return_to="
            "http%3A%2F%2F127.0.0.1%3A4711%2F3f9c0a7d1e2b4c5d6e7f8091a2b3c4d5"
            "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
            "&code_challenge_method=S256&state=c3RhdGUtb2YtdGhlLWxpc3RlbmVy");
  EXPECT_TRUE(withSignInParameters("https://s.example/start?step_up=u#top", "x", "c", "s")
                  .ends_with("/start?step_up=u&return_to=x&code_challenge=c"
                             "&code_challenge_method=S256&state=s"));
  // The token goes back into a query of the start page, encoded so it cannot add parameters,
  // with the verifier the window redeems it with.
  EXPECT_EQ(startPageWith("vorenta://app/index.html", {"oauth", "a&demo=1 b"}, "v-1"),
            "vorenta://app/index.html?oauth=a%26demo%3D1%20b&verifier=v-1");
  EXPECT_EQ(startPageWith("vorenta://app/index.html?x#y", {"oauth_error", "email_taken"}, "v-1"),
            "vorenta://app/index.html?oauth_error=email_taken");
  EXPECT_EQ(startPageWith("vorenta://app/index.html", {"step_up", "done"}, "v-1"),
            "vorenta://app/index.html?step_up=done");
}

TEST(SignInReturnTest, EncodesBase64ForUrls) {
  struct Row {
    std::string bytes;
    const char* text;
  } const rows[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {std::string("\xfb\xff\xfe", 3), "-__-"},
      // RFC 7636's example: the SHA-256 of its verifier is its challenge.
      {std::string("\x13\xd3\x1e\x96\x1a\x1a\xd8\xec\x2f\x16\xb1\x0c\x4c\x98\x2e\x08"
                   "\x76\xa8\x78\xad\x6d\xf1\x44\x56\x6e\xe1\x89\x4a\xcb\x70\xf9\xc3",
                   32),
       "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
  };
  for (const auto& row : rows) EXPECT_EQ(base64Url(row.bytes), row.text) << row.text;
}

}  // namespace
}  // namespace vorenta::host
