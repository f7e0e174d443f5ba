// The pure checks: typed values, avatars, and the streaming reader of pushed documents, which
// must agree with the engine's own parser and document check.
#include <gtest/gtest.h>
#include <sodium.h>

#include <optional>
#include <string>

#include "checks/sync_body.hpp"
#include "checks/validation.hpp"
#include "vorenta/json.hpp"
#include "vorenta/model.hpp"

namespace vorenta::server {
namespace {

// In the table nullopt stands for a refusal. Accepted addresses lose the white space around them,
// a final newline included, and are lowercased throughout; a space or control character inside is
// refused and not removed.
TEST(Email, NormalFormsAndRefusals) {
  struct Case {
    const char* typed;
    std::optional<std::string> normal;
  } const kCases[] = {
      {"anna@example.org", "anna@example.org"},
      {"  Anna.Ivanova@Example.ORG ", "anna.ivanova@example.org"},
      {"a+tag@sub.example.ru", "a+tag@sub.example.ru"},
      {"почта@пример.рф", "почта@пример.рф"},
      {"", std::nullopt},
      {"anna", std::nullopt},
      {"@example.org", std::nullopt},
      {"anna@", std::nullopt},
      {"anna@example", std::nullopt},   // no dot in the domain
      {"anna@example.", std::nullopt},  // nothing after the dot
      {"anna@@example.org", std::nullopt},
      {"an na@example.org", std::nullopt},
      {"anna@exa..mple.org", std::nullopt},
      {"<anna@example.org>", std::nullopt},
      {"anna@example.org\n", "anna@example.org"},
      {"anna\x01@example.org", std::nullopt},
      {"\xff\xfe@example.org", std::nullopt},  // not UTF-8
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(normaliseEmail(c.typed), c.normal) << c.typed;
  }
  // 250 letters and the 5 characters of "@b.ru" make 255. The form is otherwise fine, so it is the
  // length that is refused.
  EXPECT_FALSE(normaliseEmail(std::string(250, 'a') + "@b.ru"));
}

// Punctuation is dropped first, then the digits decide. "8 (916) 123-45-67" becomes 89161234567,
// eleven digits whose leading 8 turns into 7. Ten digits without a plus get +7 in front whatever
// they start with, so 0123456789 is accepted. With a plus the number is taken as complete, and the
// same digits are refused for their leading zero.
TEST(Phone, NormalFormsAndRefusals) {
  struct Case {
    const char* typed;
    std::optional<std::string> normal;
  } const kCases[] = {
      {"+7 916 123-45-67", "+79161234567"},
      {"8 (916) 123-45-67", "+79161234567"},  // national Russian form
      {"9161234567", "+79161234567"},         // ten digits: Russian without the prefix
      {"79161234567", "+79161234567"},
      {"+44 20 7946 0958", "+442079460958"},
      {"+1.415.555.0100", "+14155550100"},
      {"916123456", std::nullopt},          // nine digits
      {"+7916123456789012", std::nullopt},  // sixteen digits
      {"+7 916 abc 45 67", std::nullopt},
      {"7+9161234567", std::nullopt},  // plus only in front
      {"", std::nullopt},
      {"0123456789", "+70123456789"},
      {"+0123456789", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(normalisePhone(c.typed), c.normal) << c.typed;
  }
}

// The second argument is the upper limit; the lower one is eight characters. Counted in bytes, the
// 13 bytes of the seven-letter example would pass.
TEST(Password, CountsCharactersNotBytes) {
  EXPECT_FALSE(isAcceptablePassword("1234567", 1024));
  EXPECT_TRUE(isAcceptablePassword("12345678", 1024));
  EXPECT_FALSE(isAcceptablePassword("пароль7", 1024));  // 7 letters, 13 bytes
  EXPECT_TRUE(isAcceptablePassword("пароль78", 1024));
  // One over the limit of 1024. Each x is a single byte, so this case does not tell whether the
  // limit counts bytes or characters.
  EXPECT_FALSE(isAcceptablePassword(std::string(1025, 'x'), 1024));
  // Eight bytes, the last of which is not valid UTF-8: the text must be refused and the stray byte
  // not counted as an eighth character.
  EXPECT_FALSE(isAcceptablePassword("1234567\xff", 1024));
}

TEST(Name, TrimsAndBounds) {
  EXPECT_EQ(normaliseName("  Вася  ", 60), "Вася");
  // An empty name is a valid result, not a refusal; callers have to tell "" from nullopt.
  EXPECT_EQ(normaliseName("", 60), "");
  // Sixty Cyrillic letters take 120 bytes, so accepting them with a limit of 60 shows that
  // characters are counted.
  const std::string sixty = [] {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "я";
    return text;
  }();
  EXPECT_EQ(normaliseName(sixty, 60), sixty);
  EXPECT_FALSE(normaliseName(sixty + "я", 60));
  EXPECT_EQ(normaliseName("🐳 Кит", 60), "🐳 Кит");
  // A line break inside the name, a delete character and a lone first byte of a two-byte sequence
  // are each refused, not cleaned away.
  EXPECT_FALSE(normaliseName("a\nb", 60));
  EXPECT_FALSE(normaliseName("a\x7f", 60));
  EXPECT_FALSE(normaliseName("\xc3", 60));
}

// Gives standard base64 with padding, the form the data URLs below carry.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The length from libsodium includes a closing zero byte. Three bytes encode to 4 characters,
  // the buffer is 5 long, and the last one is dropped here.
  out.resize(out.size() - 1);
  return out;
}

TEST(Avatar, TypeMustMatchSignature) {
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "rest of a picture";
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR";
  // The length is given because the text holds zero bytes; without it the string would end at the
  // first of them, after "RIFF" and one more byte.
  const std::string webp("RIFF\x10\x00\x00\x00WEBPVP8 ", 16);
  const std::string gif = "GIF89a....";
  // The declared type and the first bytes have to agree, and the type has to be one of the three
  // accepted. The WAVE case starts with RIFF just as WebP does, so the form name after the length
  // field must be checked too. GIF and SVG are refused although their content fits their type.
  struct Case {
    std::string url;
    bool accepted;
  } const kCases[] = {
      {"data:image/jpeg;base64," + base64(jpeg), true},
      {"data:image/png;base64," + base64(png), true},
      {"data:image/webp;base64," + base64(webp), true},
      {"data:image/png;base64," + base64(jpeg), false},  // claims PNG, holds JPEG
      {"data:image/webp;base64," + base64(std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16)), false},
      {"data:image/gif;base64," + base64(gif), false},
      {"data:image/svg+xml;base64," + base64("<svg onload=alert(1)>"), false},
      {"data:image/jpeg," + jpeg, false},  // not base64
      {"data:image/jpeg;base64,!!!!", false},
      {"data:image/jpeg;base64,", false},
      {"https://example.org/me.jpg", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    // Only the first 40 characters go into the failure message, enough to show the declared type
    // without the whole picture.
    EXPECT_EQ(isAcceptableAvatar(c.url, 256 << 10), c.accepted) << c.url.substr(0, 40);
  }
  // The size limit applies to the encoded text. The picture has 204,821 bytes, below 256 << 10 =
  // 262,144, but base64 makes 273,096 characters of it and the prefix adds 23. The total of
  // 273,119 is over the first limit and well under the second, 524,288.
  const std::string big = "data:image/jpeg;base64," + base64(jpeg + std::string(200 << 10, 'x'));
  EXPECT_FALSE(isAcceptableAvatar(big, 256 << 10));
  EXPECT_TRUE(isAcceptableAvatar(big, 512 << 10));
}

// What the engine says of the same body: the `data` member passes the document check.
std::optional<bool> engineVerdict(std::string_view body) {
  const auto parsed = parseJson(body);
  // Three outcomes are kept apart: nullopt when the body is unreadable or not an object, false
  // when `data` is missing or fails the check, and true when it passes.
  if (!parsed || !parsed->IsObject()) return std::nullopt;
  const JsonValue* data = findMember(*parsed, "data");
  return data && isAcceptableDocument(*data);
}

TEST(SyncBody, KeepsTheDocumentTextExactly) {
  // `data` is the exact text expected back, and `base` is empty when none was sent. The stamps are
  // doubles; those in the table are whole numbers below 2^53 or halves, so comparing them for
  // equality is exact.
  struct Case {
    std::string body;
    std::string data;
    double stamp;
    std::optional<double> base;
  } const kCases[] = {
      {R"({"data":{"version":1,"habits":[],"entries":{}},"updatedAt":5})",
       R"({"version":1,"habits":[],"entries":{}})", 5, std::nullopt},
      // White space, member order and unknown members are kept as sent.
      {"{ \"updatedAt\" : 1750000000123 ,\n \"data\"\t:\n { \"entries\" : {} , \"zeta\": [1, 2.50],"
       " \"habits\":[{\"id\":\"h\"}], \"version\" : 1.0 } \n}",
       "{ \"entries\" : {} , \"zeta\": [1, 2.50], \"habits\":[{\"id\":\"h\"}], \"version\" : 1.0 }",
       1750000000123, std::nullopt},
      // A later duplicate wins, as with JSON.parse.
      {R"({"data":{"version":2},"data":{"version":1,"habits":[],"entries":{"a":{}}},"updatedAt":1})",
       R"({"version":1,"habits":[],"entries":{"a":{}}})", 1, std::nullopt},
      {R"({"data":{"version":1,"habits":[],"entries":{},"version":1},"updatedAt":0.5})",
       R"({"version":1,"habits":[],"entries":{},"version":1})", 0.5, std::nullopt},
      {"{\"data\":{\"version\":1,\"habits\":[\"\\u00e9\\\"\"],\"entries\":{},\"n\":\"Кит 🐳\"},"
       "\"updatedAt\":2}",
       "{\"version\":1,\"habits\":[\"\\u00e9\\\"\"],\"entries\":{},\"n\":\"Кит 🐳\"}", 2,
       std::nullopt},
      // The base the document grew from, before or after it; null stands for none.
      {R"({"baseUpdatedAt":1750000000000,"data":{"version":1,"habits":[],"entries":{}},)"
       R"("updatedAt":1750000000001})",
       R"({"version":1,"habits":[],"entries":{}})", 1750000000001, 1750000000000},
      {R"({"data":{"version":1,"habits":[],"entries":{}},"updatedAt":7,"baseUpdatedAt":0.5})",
       R"({"version":1,"habits":[],"entries":{}})", 7, 0.5},
      {R"({"data":{"version":1,"habits":[],"entries":{}},"updatedAt":7,"baseUpdatedAt":null})",
       R"({"version":1,"habits":[],"entries":{}})", 7, std::nullopt},
      {R"({"data":{"version":1,"habits":[],"entries":{}},"updatedAt":7,"baseUpdatedAt":"x",)"
       R"("baseUpdatedAt":3})",
       R"({"version":1,"habits":[],"entries":{}})", 7, 3},
  };
  for (const auto& c : kCases) {
    const auto reading = readSyncPush(c.body);
    // The reader gives either a push or a fault. The ASSERT comes first because std::get on the
    // wrong one would throw.
    ASSERT_TRUE(std::holds_alternative<SyncPush>(reading)) << c.body;
    const auto& push = std::get<SyncPush>(reading);
    EXPECT_EQ(push.data, c.data);
    EXPECT_EQ(push.updatedAt, c.stamp);
    // The last duplicate decides here as well: "x" followed by 3 gives 3, so an earlier value of
    // the wrong kind does no harm. The refusals below have the reverse, 1 followed by an array.
    EXPECT_EQ(push.baseUpdatedAt, c.base) << c.body;
    // Compared with true, so that neither a failed check nor an unreadable body can pass.
    EXPECT_EQ(engineVerdict(c.body), true) << c.body;
  }
}

// A depth of 3 gives "[[[]]]": the brackets balance, so depth is the only thing that can be wrong
// with the text.
std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(SyncBody, RefusesWhatIsNotADocumentPush) {
  // The smallest document that passes the check. Cases built around it are wrong in the envelope
  // alone, which ties the expected fault to one cause.
  const std::string doc = R"({"version":1,"habits":[],"entries":{}})";
  // The four faults follow how far the reading gets: BadJson for text that cannot be read,
  // BadRequest for JSON that is not an object, BadDocument for a missing or wrong `data`, and
  // BadStamp when the document is fine but `updatedAt` or `baseUpdatedAt` is not. A missing
  // `updatedAt` is a fault, while a missing base is allowed. The case with a zero byte gives its
  // length explicitly, or the string would end before that byte.
  struct Case {
    std::string body;
    SyncBodyFault fault;
  } const kCases[] = {
      {"", SyncBodyFault::BadJson},
      {"{", SyncBodyFault::BadJson},
      {"{\"data\":" + doc + ",\"updatedAt\":1} x", SyncBodyFault::BadJson},
      {"{\"data\":" + doc + ",\"updatedAt\":1}" + std::string("\0x", 2), SyncBodyFault::BadJson},
      {"\xEF\xBB\xBF{\"data\":" + doc + ",\"updatedAt\":1}", SyncBodyFault::BadJson},
      {"{\"data\":{\"version\":1,\"habits\":[\"\xff\"],\"entries\":{}},\"updatedAt\":1}",
       SyncBodyFault::BadJson},
      {"{\"data\":" + doc + ",\"updatedAt\":NaN}", SyncBodyFault::BadJson},
      // Bytes that are not UTF-8, in a key, in a value or outside any string: a stray
      // continuation, an overlong form, an encoded surrogate, a sequence cut short.
      {"{\"data\":{\"version\":1,\"habits\":[],\"entries\":{\"\xff\":{}}},\"updatedAt\":1}",
       SyncBodyFault::BadJson},
      {"{\"data\":{\"version\":1,\"habits\":[\"\xC0\xAF\"],\"entries\":{}},\"updatedAt\":1}",
       SyncBodyFault::BadJson},
      {"{\"data\":{\"version\":1,\"habits\":[\"\xED\xA0\x80\"],\"entries\":{}},\"updatedAt\":1}",
       SyncBodyFault::BadJson},
      {"{\"data\":{\"version\":1,\"habits\":[\"a\xE2\x82\"],\"entries\":{}},\"updatedAt\":1}",
       SyncBodyFault::BadJson},
      {"{\"data\":" + doc + ",\"updatedAt\":1\xC3\xA9}", SyncBodyFault::BadJson},
      {"{\"data\":" + doc + ",\xC3\xA9\"updatedAt\":1}", SyncBodyFault::BadJson},
      // What JSON allows but the engine refuses: lone surrogate escapes (either half, in a
      // value or a key) and numbers beyond the double range.
      {R"({"data":{"version":1,"habits":["\uDFAA"],"entries":{}},"updatedAt":1})",
       SyncBodyFault::BadJson},
      {R"({"data":{"version":1,"habits":[],"entries":{"\uDD1Ea":{}}},"updatedAt":1})",
       SyncBodyFault::BadJson},
      {R"({"data":{"version":1,"habits":["\uD800"],"entries":{}},"updatedAt":1})",
       SyncBodyFault::BadJson},
      {R"({"data":{"version":1,"habits":[100e307],"entries":{}},"updatedAt":1})",
       SyncBodyFault::BadJson},
      {"{\"data\":" + doc + ",\"updatedAt\":1e309}", SyncBodyFault::BadJson},
      // A whole number too long for the double range, anywhere in the document.
      {R"({"data":{"version":1,"habits":[)" + std::string(400, '9') +
           R"(],"entries":{}},"updatedAt":1})",
       SyncBodyFault::BadJson},
      {"[]", SyncBodyFault::BadRequest},
      {"null", SyncBodyFault::BadRequest},
      {R"({"updatedAt":1})", SyncBodyFault::BadDocument},
      {R"({"data":null,"updatedAt":1})", SyncBodyFault::BadDocument},
      {R"({"data":[],"updatedAt":1})", SyncBodyFault::BadDocument},
      {R"({"data":{"version":2,"habits":[],"entries":{}},"updatedAt":1})",
       SyncBodyFault::BadDocument},
      {R"({"data":{"version":"1","habits":[],"entries":{}},"updatedAt":1})",
       SyncBodyFault::BadDocument},
      {R"({"data":{"version":1,"habits":{},"entries":{}},"updatedAt":1})",
       SyncBodyFault::BadDocument},
      {R"({"data":{"version":1,"habits":[],"entries":[]},"updatedAt":1})",
       SyncBodyFault::BadDocument},
      {R"({"data":{"version":1,"habits":[]},"updatedAt":1})", SyncBodyFault::BadDocument},
      // The members must be the document's own, not those of a nested object.
      {R"({"data":{"x":{"version":1,"habits":[],"entries":{}}},"updatedAt":1})",
       SyncBodyFault::BadDocument},
      {R"({"data":{"version":1,"habits":[],"entries":{},"version":3},"updatedAt":1})",
       SyncBodyFault::BadDocument},
      {"{\"data\":" + doc + "}", SyncBodyFault::BadStamp},
      {"{\"data\":" + doc + ",\"updatedAt\":\"5\"}", SyncBodyFault::BadStamp},
      {"{\"data\":" + doc + ",\"updatedAt\":-1}", SyncBodyFault::BadStamp},
      {"{\"data\":" + doc + ",\"updatedAt\":null}", SyncBodyFault::BadStamp},
      {"{\"data\":" + doc + ",\"updatedAt\":1,\"baseUpdatedAt\":-1}", SyncBodyFault::BadStamp},
      {"{\"data\":" + doc + ",\"updatedAt\":1,\"baseUpdatedAt\":\"1\"}", SyncBodyFault::BadStamp},
      {"{\"data\":" + doc + ",\"updatedAt\":1,\"baseUpdatedAt\":{}}", SyncBodyFault::BadStamp},
      {"{\"data\":" + doc + ",\"updatedAt\":1,\"baseUpdatedAt\":1,\"baseUpdatedAt\":[]}",
       SyncBodyFault::BadStamp},
  };
  for (const auto& c : kCases) {
    const auto reading = readSyncPush(c.body);
    ASSERT_TRUE(std::holds_alternative<SyncBodyFault>(reading)) << c.body;
    EXPECT_EQ(std::get<SyncBodyFault>(reading), c.fault) << c.body;
    // A BadStamp body is not put to the engine, because engineVerdict looks at `data` alone and
    // would find nothing wrong there.
    if (c.fault == SyncBodyFault::BadDocument) {
      // Has to be false and not nullopt: the engine reads the body as an object too and refuses
      // just the document.
      EXPECT_EQ(engineVerdict(c.body), false) << c.body;
    }
    // What the server cannot read, the engine cannot either.
    if (c.fault == SyncBodyFault::BadJson) {
      EXPECT_FALSE(parseJson(c.body)) << c.body;
    }
  }
}

TEST(SyncBody, NestingUpToTheEngineBoundOnly) {
  // The arrays sit inside the document, which is itself an object inside the body, so `depth`
  // arrays make depth + 1 levels in the document and depth + 2 in the whole body.
  const auto body = [](int depth) {
    return R"({"data":{"version":1,"habits":[],"entries":{},"deep":)" + nested(depth) +
           R"(},"updatedAt":1})";
  };
  // The document itself may be as deep as the engine accepts, and no deeper.
  const int deepest = kMaxJsonDepth - 1;
  // One less than the bound leaves room for the document's own object. Were the bound 100, deepest
  // would be 99, and the object with its 99 arrays would make exactly 100 levels.
  ASSERT_TRUE(std::holds_alternative<SyncPush>(readSyncPush(body(deepest))));
  // The document text is parsed by itself, since the body around it is one level deeper. What the
  // reader lets through must be readable for the engine later.
  EXPECT_TRUE(parseJson(std::get<SyncPush>(readSyncPush(body(deepest))).data));
  // One more array passes the bound. The text is still well-formed JSON, yet the fault is BadJson,
  // the same as for text that cannot be read.
  EXPECT_EQ(std::get<SyncBodyFault>(readSyncPush(body(deepest + 1))), SyncBodyFault::BadJson);
  // Far deeper input is refused without exhausting the stack.
  EXPECT_EQ(std::get<SyncBodyFault>(readSyncPush(body(1'000'000))), SyncBodyFault::BadJson);
}

}  // namespace
}  // namespace vorenta::server
