#include "vorenta/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorenta {
namespace {

std::string roundTrip(std::string_view text, JsonIndent indent = JsonIndent::None) {
  const auto parsed = parseJson(text);
  return parsed ? writeJson(*parsed, indent) : "<invalid>";
}

struct NumberCase {
  double number;
  const char* javascript;  // what JSON.stringify writes
};

constexpr NumberCase kNumberTable[] = {
    {1, "1"},
    {8.0, "8"},
    {-3, "-3"},
    {0.1, "0.1"},
    {-0.0, "0"},
    {1.5, "1.5"},
    {1e21, "1e+21"},
    {1e20, "100000000000000000000"},
    {1e-7, "1e-7"},
    {0.000001, "0.000001"},
    {123.456, "123.456"},
    {2.5e-8, "2.5e-8"},
    {9007199254740993.0, "9007199254740992"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
};

TEST(Json, NumbersAreWrittenAsJavaScriptDoes) {
  for (const auto& row : kNumberTable) {
    std::string out;
    appendJsNumber(out, row.number);
    EXPECT_EQ(out, row.javascript);
  }
}

TEST(Json, StringsKeepNonAsciiAndEscapeControls) {
  std::string out;
  appendJsonString(out, "Пить \"воду\" 💧\n\t\\\x01");
  EXPECT_EQ(out, "\"Пить \\\"воду\\\" 💧\\n\\t\\\\\\u0001\"");
}

TEST(Json, CompactAndIndentedOutput) {
  const char* text = R"({"a":[1,2.0,{"b":[]}],"c":{},"d":"ж"})";
  EXPECT_EQ(roundTrip(text), R"({"a":[1,2,{"b":[]}],"c":{},"d":"ж"})");
  EXPECT_EQ(roundTrip(text, JsonIndent::TwoSpaces),
            "{\n  \"a\": [\n    1,\n    2,\n    {\n      \"b\": []\n    }\n  ],\n"
            "  \"c\": {},\n  \"d\": \"ж\"\n}");
}

TEST(Json, DuplicateMembersFoldAsJsonParseDoes) {
  EXPECT_EQ(roundTrip(R"({"a":1,"b":2,"a":3})"), R"({"a":3,"b":2})");
  // Large objects take the hashing path.
  std::string big = "{";
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  big += "\"k5\":99}";
  const auto parsed = parseJson(big);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->MemberCount(), 40u);
  EXPECT_EQ((*parsed)["k5"].GetInt(), 99);
}

TEST(Json, InvalidOrTooDeepInputIsRefused) {
  for (const char* text : {"", "{", "{\"a\":}", "[1,]", "{'a':1}", "NaN", "{} x", "\"\\ud800\""}) {
    EXPECT_FALSE(parseJson(text)) << text;
  }
  const std::string deep =
      std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  EXPECT_FALSE(parseJson(deep));
  const std::string allowed = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parseJson(allowed));
  // Far deeper input must not exhaust the stack while being refused.
  const std::string abyss = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_FALSE(parseJson(abyss));
}

TEST(Json, AssignMembersBehavesLikeObjectSpread) {
  auto target = parseJson(R"({"a":1,"b":2})");
  const auto source = parseJson(R"({"b":3,"c":4})");
  assignMembers(*target, *source, target->GetAllocator());
  EXPECT_EQ(writeJson(*target), R"({"a":1,"b":3,"c":4})");
}

}  // namespace
}  // namespace vorenta
