#include "vorenta/percent_encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorenta {
namespace {

using namespace std::string_literals;

TEST(PercentEncodingTest, EncodesAllButUnreservedCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"aZ09-._~", "aZ09-._~"},
      {"a b+c&d=e/f?g#h%", "a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25"},
      {"ж", "%D0%B6"},
      {"\0\xff"s, "%00%FF"},
  };
  for (const auto& [text, encoded] : cases) {
    EXPECT_EQ(percentEncode(text), encoded) << text;
    EXPECT_EQ(percentDecodeStrict(encoded, PlusSign::Itself), text) << encoded;
  }
}

TEST(PercentEncodingTest, HexDigitsBothWays) {
  EXPECT_EQ(hexEncode("\x00\x0f\xa5\xff"s), "000fa5ff");
  EXPECT_EQ(hexEncode(""), "");
  for (const char c : std::string("0123456789abcdefABCDEF")) {
    EXPECT_GE(hexDigitValue(c), 0) << c;
  }
  EXPECT_EQ(hexDigitValue('f'), 15);
  EXPECT_EQ(hexDigitValue('F'), 15);
  for (const char c : std::string("gG/:@` \0"s)) {
    EXPECT_EQ(hexDigitValue(c), -1) << c;
  }
}

// The two rules side by side: the server refuses a broken escape, the host keeps it as written;
// "+" is a space only where the caller says so.
TEST(PercentEncodingTest, DecodingRules) {
  struct Case {
    const char* text;
    PlusSign plus;
    std::optional<std::string> strict;
    std::string lenient;
  };
  const Case cases[] = {
      {"a%20b", PlusSign::Itself, "a b", "a b"},
      {"%d0%B6", PlusSign::Itself, "ж", "ж"},
      {"a+b", PlusSign::Itself, "a+b", "a+b"},
      {"a+b", PlusSign::Space, "a b", "a b"},
      {"%2B", PlusSign::Space, "+", "+"},  // an escaped plus is a plus in a form too
      {"%", PlusSign::Itself, std::nullopt, "%"},
      {"%4", PlusSign::Itself, std::nullopt, "%4"},
      {"x%41", PlusSign::Itself, "xA", "xA"},  // an escape that ends the text
      {"%zz%41", PlusSign::Itself, std::nullopt, "%zzA"},
      {"%%41", PlusSign::Itself, std::nullopt, "%A"},
      {"100%+", PlusSign::Space, std::nullopt, "100% "},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(percentDecodeStrict(row.text, row.plus), row.strict) << row.text;
    EXPECT_EQ(percentDecodeLenient(row.text, row.plus), row.lenient) << row.text;
  }
  EXPECT_EQ(percentDecodeStrict("%00", PlusSign::Itself), "\0"s);
}

}  // namespace
}  // namespace vorenta
