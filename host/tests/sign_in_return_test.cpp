#include "sign_in_return.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorenta::host {
namespace {

constexpr std::string_view kPath = "/3f9c0a7d1e2b4c5d6e7f8091a2b3c4d5";

std::string get(std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n";
}

TEST(SignInReturnTest, ReadsTheResultOnlyFromAGetOfItsOwnPath) {
  const std::string path(kPath);
  struct Row {
    const char* name;
    std::string head;
    std::optional<SignInReturn> expected;
  } rows[] = {
      {"token", get(path + "?oauth=r3fr%2Bsh%3D"), SignInReturn{"oauth", "r3fr+sh="}},
      {"error", get(path + "?oauth_error=email_taken"), SignInReturn{"oauth_error", "email_taken"}},
      {"first wins, others ignored", get(path + "?state=x&oauth_error=denied&oauth=t"),
       SignInReturn{"oauth_error", "denied"}},
      {"plus is a space", get(path + "?oauth_error=a+b"), SignInReturn{"oauth_error", "a b"}},
      {"broken escape kept", get(path + "?oauth=%zz%4"), SignInReturn{"oauth", "%zz%4"}},
      {"fragment dropped", get(path + "?oauth=t#x"), SignInReturn{"oauth", "t"}},
      {"other path", get("/guess?oauth=t"), std::nullopt},
      {"path prefix", get(path + "x?oauth=t"), std::nullopt},
      {"no query", get(path), std::nullopt},
      {"no result in query", get(path + "?code=1"), std::nullopt},
      {"not a GET", "POST " + path + "?oauth=t HTTP/1.1\r\n\r\n", std::nullopt},
      {"no version", "GET " + path + "?oauth=t", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = readSignInReturn(row.head, kPath);
    ASSERT_EQ(result.has_value(), row.expected.has_value());
    if (!result) continue;
    EXPECT_EQ(result->parameter, row.expected->parameter);
    EXPECT_EQ(result->value, row.expected->value);
  }
}

TEST(SignInReturnTest, BuildsTheStartAndReturnAddresses) {
  const std::string back = "http://127.0.0.1:4711" + std::string(kPath);
  EXPECT_EQ(withReturnAddress("http://127.0.0.1:8787/api/auth/oauth/google/start", back),
            "http://127.0.0.1:8787/api/auth/oauth/google/start?return_to="
            "http%3A%2F%2F127.0.0.1%3A4711%2F3f9c0a7d1e2b4c5d6e7f8091a2b3c4d5");
  EXPECT_TRUE(withReturnAddress("https://s.example/start?lang=ru#top", "x")
                  .ends_with("/start?lang=ru&return_to=x"));
  // The token goes back into a query of the start page, encoded so it cannot add parameters.
  EXPECT_EQ(startPageWith("vorenta://app/index.html", {"oauth", "a&demo=1 b"}),
            "vorenta://app/index.html?oauth=a%26demo%3D1%20b");
  EXPECT_EQ(startPageWith("vorenta://app/index.html?x#y", {"oauth_error", "email_taken"}),
            "vorenta://app/index.html?oauth_error=email_taken");
}

}  // namespace
}  // namespace vorenta::host
