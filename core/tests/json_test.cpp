#include "vorenta/json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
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
  for (const char* text : {"", "{", "{\"a\":}", "[1,]", "{'a':1}", "NaN", "{} x", "01", "1.", ".5",
                           "+1", "-", "1e", "Infinity"}) {
    EXPECT_FALSE(parseJson(text)) << text;
  }
  // A raw NUL would otherwise end the input early.
  EXPECT_FALSE(parseJson(std::string_view("{}\0{", 4)));
  const std::string deep =
      std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  EXPECT_FALSE(parseJson(deep));
  const std::string allowed = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parseJson(allowed));
  // Far deeper input must not exhaust the stack while being refused.
  const std::string abyss = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_FALSE(parseJson(abyss));
}

// The hard numbers, shared with the wasm build's test: each token with what JSON.stringify writes
// for the double JSON.parse reads from it (null where the engine refuses the number).
std::string readFixture(const char* name) {
  std::ifstream file(std::string(VORENTA_CORE_FIXTURES) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Json, NumbersReadAsTheNearestDouble) {
  const auto rows = parseJson(readFixture("hard_numbers.json"));
  ASSERT_TRUE(rows && rows->IsArray() && !rows->Empty());
  for (const auto& row : rows->GetArray()) {
    const std::string token(stringMember(row, "token"));
    const JsonValue* written = findMember(row, "written");
    const auto parsed = parseJson("[" + token + "]");
    if (written->IsNull()) {
      EXPECT_FALSE(parsed) << token;
      continue;
    }
    ASSERT_TRUE(parsed) << token;
    EXPECT_EQ(writeJson(*parsed), "[" + std::string(view(*written)) + "]") << token;
    const auto number = readJsonNumber(token);
    ASSERT_TRUE(number) << token;
    EXPECT_EQ(std::bit_cast<std::uint64_t>((*parsed)[0].GetDouble()),
              std::bit_cast<std::uint64_t>(*number))
        << token;
    EXPECT_EQ(std::signbit(*number), token.front() == '-') << token;
  }
}

TEST(Json, NumberReaderTakesOnlyJsonNumbers) {
  for (const char* token : {"", "-", "01", "-01", "1.", ".5", "+1", "1e", "1e+", "0x10", "inf",
                            "nan", " 1", "1 ", "1.5.2", "1e5e5"}) {
    EXPECT_FALSE(readJsonNumber(token)) << token;
  }
  EXPECT_EQ(readJsonNumber("-12.5e1"), -125.0);
  EXPECT_EQ(readJsonNumber("1e-99999999999999999999"), 0.0);
  EXPECT_FALSE(readJsonNumber("1e99999999999999999999"));
  EXPECT_FALSE(readJsonNumber("1e309"));
  EXPECT_EQ(readJsonNumber("0e309"), 0.0);  // the document's reader refuses the exponent first
}

TEST(Json, TextThatIsNotUtf8IsRefused) {
  struct Case {
    const char* json;
    bool accepted;
  };
  const Case cases[] = {
      {R"(["\uDFAA"])", false},        // a lone low surrogate
      {R"({"\uDFAA":1})", false},      // ... as a key
      {R"(["\uDD1Ea"])", false},       // ... followed by a letter
      {R"(["a\uDC00"])", false},       // ... at the end
      {R"(["\uD800"])", false},        // a lone high surrogate
      {R"(["\uDBFF\u0041"])", false},  // a high surrogate before a non-surrogate
      {R"(["\uDC00\uD800"])", false},  // the halves the wrong way round
      {R"(["\uD83D\uDCA7"])", true},   // 💧 as a pair
      {R"(["\u0000 \uFFFF \u00e9"])", true},
      {"[\"\xff\"]", false},              // never a UTF-8 byte
      {"[\"\xc0\xaf\"]", false},          // an overlong form
      {"[\"\xed\xa0\x80\"]", false},      // a surrogate written as bytes
      {"[\"\xe2\x82\"]", false},          // a cut-off sequence
      {"[\"\xf4\x90\x80\x80\"]", false},  // above U+10FFFF
      {"{\"\x80\":1}", false},            // a continuation byte alone, in a key
      {"[\"Пить 💧\"]", true},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(parseJson(row.json).has_value(), row.accepted) << row.json;
  }
  EXPECT_EQ(roundTrip(R"(["\uD83D\uDCA7"])"), "[\"💧\"]");
}

TEST(Json, AssignMembersBehavesLikeObjectSpread) {
  auto target = parseJson(R"({"a":1,"b":2})");
  const auto source = parseJson(R"({"b":3,"c":4})");
  assignMembers(*target, *source, target->GetAllocator());
  EXPECT_EQ(writeJson(*target), R"({"a":1,"b":3,"c":4})");
}

}  // namespace
}  // namespace vorenta
