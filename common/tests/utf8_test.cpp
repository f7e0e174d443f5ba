#include "vorenta/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorenta {
namespace {

using namespace std::string_literals;

TEST(Utf8Test, WellFormedSequencesOnly) {
  struct Case {
    std::string text;
    bool valid;
    const char* why;
  };
  const Case cases[] = {
      {"", true, "empty"},
      {"Пить воду 💧", true, "two- and four-byte sequences"},
      {"a\0b"s, true, "NUL is a code point; callers refuse it where they must"},
      {"\x7f", true, "the last one-byte code point"},
      {"\xc2\x80", true, "the first two-byte code point"},
      {"\xef\xbf\xbf", true, "U+FFFF"},
      {"\xf4\x8f\xbf\xbf", true, "U+10FFFF"},
      {"\x80", false, "a continuation byte alone"},
      {"\xc0\xaf", false, "an overlong two-byte form"},
      {"\xc1\xbf", false, "an overlong two-byte form"},
      {"\xe0\x9f\xbf", false, "an overlong three-byte form"},
      {"\xf0\x8f\xbf\xbf", false, "an overlong four-byte form"},
      {"\xed\xa0\x80", false, "a high surrogate"},
      {"\xed\xbf\xbf", false, "a low surrogate"},
      {"\xf4\x90\x80\x80", false, "above U+10FFFF"},
      {"\xf5\x80\x80\x80", false, "a lead byte that never starts a sequence"},
      {"\xff", false, "never a UTF-8 byte"},
      {"\xe2\x82", false, "cut off at the end"},
      {"\xe2\x82z", false, "cut off by a letter"},
      {"\xf0\x9f\x92\x41", false, "a last byte that is no continuation"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(isValidUtf8(row.text), row.valid) << row.why;
  }
}

TEST(Utf8Test, DecodesCodePointsAndStopsAtTheFirstInvalidOne) {
  const std::string text = "aж€💧\xc0\xaf";
  std::size_t at = 0;
  EXPECT_EQ(decodeUtf8At(text, at), 'a');
  EXPECT_EQ(decodeUtf8At(text, at), 0x436);
  EXPECT_EQ(decodeUtf8At(text, at), 0x20AC);
  EXPECT_EQ(decodeUtf8At(text, at), 0x1F4A7);
  const std::size_t before = at;
  EXPECT_EQ(decodeUtf8At(text, at), -1);
  EXPECT_EQ(at, before);
  std::size_t end = text.size();
  EXPECT_EQ(decodeUtf8At(text, end), -1);  // past the end is no code point either
}

TEST(Utf8Test, CountsCodePointsNotBytes) {
  EXPECT_EQ(codePointCount(""), 0U);
  EXPECT_EQ(codePointCount("abc"), 3U);
  EXPECT_EQ(codePointCount("ёжик"), 4U);
  EXPECT_EQ(codePointCount("💧💧"), 2U);  // two, where UTF-16 would count four
}

TEST(Utf8Test, ReplacesEachBadByteWithOneReplacementCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"путь", "путь"},
      {"\xff\xfe", "\uFFFD\uFFFD"},
      {"a\xc0\xafz", "a\uFFFD\uFFFDz"},
      {"\xe2\x82", "\uFFFD\uFFFD"},
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& [text, replaced] : cases) {
    EXPECT_EQ(replaceInvalidUtf8(text), replaced) << text;
    EXPECT_TRUE(isValidUtf8(replaceInvalidUtf8(text)));
  }
}

}  // namespace
}  // namespace vorenta
