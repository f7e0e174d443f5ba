#include "vorenta/json.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "vorenta/utf8.hpp"

namespace vorenta {

namespace {

// Numbers reach the builder as their text and are converted by readJsonNumber: RapidJSON 1.1's
// own full-precision conversion has undefined behaviour on inputs such as 0e64, and its normal
// one is not always the nearest double.
constexpr auto kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

// Objects up to this size are checked for duplicate names pairwise; larger ones by hashing.
constexpr rapidjson::SizeType kSmallObject = 12;

// JSON.parse keeps the last of duplicate members at the first one's position. RapidJSON keeps
// them all, so fold them the same way; otherwise lookups would see the first value instead.
void foldDuplicateMembers(JsonValue& object) {
  const auto count = object.MemberCount();
  if (count < 2) return;
  bool hasDuplicates = false;
  if (count <= kSmallObject) {
    for (auto a = object.MemberBegin(); a != object.MemberEnd() && !hasDuplicates; ++a) {
      for (auto b = a + 1; b != object.MemberEnd(); ++b) {
        if (a->name == b->name) {
          hasDuplicates = true;
          break;
        }
      }
    }
  } else {
    std::unordered_map<std::string_view, int> seen;
    seen.reserve(count);
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
      if (!seen.emplace(view(m->name), 0).second) {
        hasDuplicates = true;
        break;
      }
    }
  }
  if (!hasDuplicates) return;

  std::unordered_map<std::string_view, JsonValue::MemberIterator> firstByName;
  std::vector<JsonValue::MemberIterator> laterDuplicates;
  for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
    auto [it, inserted] = firstByName.emplace(view(m->name), m);
    if (!inserted) {
      it->second->value.Swap(m->value);
      laterDuplicates.push_back(m);
    }
  }
  // Erase from the back so the remembered iterators stay valid.
  for (auto it = laterDuplicates.rbegin(); it != laterDuplicates.rend(); ++it) {
    object.EraseMember(*it);
  }
}

// Walks the tree without recursion and folds duplicate members.
void foldAllDuplicates(JsonValue& root) {
  std::vector<JsonValue*> pending{&root};
  while (!pending.empty()) {
    JsonValue* value = pending.back();
    pending.pop_back();
    if (value->IsObject()) {
      foldDuplicateMembers(*value);
      for (auto& member : value->GetObject()) {
        if (member.value.IsObject() || member.value.IsArray()) pending.push_back(&member.value);
      }
    } else if (value->IsArray()) {
      for (auto& element : value->GetArray()) {
        if (element.IsObject() || element.IsArray()) pending.push_back(&element);
      }
    }
  }
}

// Builds the document from the reader's events, refusing what a document cannot hold: text that
// is not UTF-8, numbers beyond the double range and nesting beyond kMaxJsonDepth (checked as the
// brackets open, so a deep input is refused before it is built).
class CheckedBuilder {
 public:
  explicit CheckedBuilder(JsonDocument& document) : document_(document) {}

  bool Null() { return document_.Null(); }
  bool Bool(bool b) { return document_.Bool(b); }
  bool Int(int n) { return document_.Int(n); }
  bool Uint(unsigned n) { return document_.Uint(n); }
  bool Int64(std::int64_t n) { return document_.Int64(n); }
  bool Uint64(std::uint64_t n) { return document_.Uint64(n); }
  bool Double(double n) { return std::isfinite(n) && document_.Double(n); }

  bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    const std::string_view token(text, length);
    if (const auto whole = smallInteger(token)) {
      return whole->negative ? (whole->magnitude == 0
                                    ? document_.Double(-0.0)
                                    : document_.Int64(-static_cast<std::int64_t>(whole->magnitude)))
                             : document_.Uint64(whole->magnitude);
    }
    const auto number = readJsonNumber(token);
    return number && document_.Double(*number);
  }

  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return isValidUtf8({text, length}) && document_.String(text, length, copy);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return isValidUtf8({text, length}) && document_.Key(text, length, copy);
  }

  bool StartObject() { return ++depth_ <= kMaxJsonDepth && document_.StartObject(); }
  bool StartArray() { return ++depth_ <= kMaxJsonDepth && document_.StartArray(); }
  bool EndObject(rapidjson::SizeType count) {
    --depth_;
    return document_.EndObject(count);
  }
  bool EndArray(rapidjson::SizeType count) {
    --depth_;
    return document_.EndArray(count);
  }

 private:
  struct WholeNumber {
    bool negative = false;
    std::uint64_t magnitude = 0;
  };

  // Most numbers in a document are small whole numbers: those are read exactly and kept as
  // integers. Up to 18 digits always fit; the reader has already checked the grammar.
  static std::optional<WholeNumber> smallInteger(std::string_view token) {
    WholeNumber whole;
    if (!token.empty() && token.front() == '-') {
      whole.negative = true;
      token.remove_prefix(1);
    }
    if (token.empty() || token.size() > 18) return std::nullopt;
    for (const char c : token) {
      if (c < '0' || c > '9') return std::nullopt;
      whole.magnitude = whole.magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return whole;
  }

  JsonDocument& document_;
  int depth_ = 0;
};

// The parts of a JSON number that decide which way it leaves the double range.
struct NumberShape {
  bool negative = false;
  bool zero = true;
  // Decimal exponent of the leading non-zero digit, clamped far beyond the double range.
  long long magnitude = 0;
};

// Checks the JSON number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
std::optional<NumberShape> scanJsonNumber(std::string_view token) {
  constexpr long long kFar = 1'000'000;
  NumberShape shape;
  std::size_t i = 0;
  const auto isDigit = [&](std::size_t at) {
    return at < token.size() && token[at] >= '0' && token[at] <= '9';
  };
  if (i < token.size() && token[i] == '-') {
    shape.negative = true;
    ++i;
  }
  if (!isDigit(i)) return std::nullopt;
  if (token[i] == '0' && isDigit(i + 1)) return std::nullopt;
  long long leading = 0;  // exponent of the leading non-zero digit relative to the point
  long long integerDigits = 0;
  for (; isDigit(i); ++i, ++integerDigits) {
    if (shape.zero && token[i] != '0') {
      shape.zero = false;
      leading = integerDigits;
    }
  }
  if (!shape.zero) leading = integerDigits - 1 - leading;
  if (i < token.size() && token[i] == '.') {
    ++i;
    if (!isDigit(i)) return std::nullopt;
    for (long long place = 1; isDigit(i); ++i, ++place) {
      if (shape.zero && token[i] != '0') {
        shape.zero = false;
        leading = -place;
      }
    }
  }
  long long exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    bool exponentNegative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
      exponentNegative = token[i] == '-';
      ++i;
    }
    if (!isDigit(i)) return std::nullopt;
    for (; isDigit(i); ++i) exponent = std::min(exponent * 10 + (token[i] - '0'), kFar);
    if (exponentNegative) exponent = -exponent;
  }
  if (i != token.size()) return std::nullopt;
  shape.magnitude = leading + exponent;
  return shape;
}

void appendIndent(std::string& out, int level) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

}  // namespace

std::optional<JsonDocument> parseJson(std::string_view text) {
  // A raw NUL is never valid JSON, but the reader would take it for the end of the input.
  if (std::memchr(text.data(), 0, text.size()) != nullptr) return std::nullopt;
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  bool parsed = false;
  auto generate = [&](JsonDocument& document) {
    CheckedBuilder builder(document);
    parsed = !reader.Parse<kParseFlags>(stream, builder).IsError();
    return parsed;
  };
  JsonDocument document;
  document.Populate(generate);
  if (!parsed) return std::nullopt;
  foldAllDuplicates(document);
  return document;
}

std::optional<double> readJsonNumber(std::string_view token) {
  const auto shape = scanJsonNumber(token);
  if (!shape) return std::nullopt;
  if (shape->zero) return shape->negative ? -0.0 : 0.0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  double number = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), number);
  if (error == std::errc() && end == token.data() + token.size()) return number;
  if (error != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: below the smallest subnormal it is the nearest double, a signed zero.
  if (shape->magnitude < 0) return shape->negative ? -0.0 : 0.0;
  return std::nullopt;
#else
  // libc++ before version 20 has no from_chars for double. Its C library's strtod (the only
  // other caller of this branch is emscripten's musl, where the locale is always "C") rounds
  // correctly: an underflow gives the nearest subnormal or zero, an overflow infinity.
  const std::string terminated(token);
  const double number = std::strtod(terminated.c_str(), nullptr);
  if (!std::isfinite(number)) return std::nullopt;
  return number;
#endif
}

void appendJsNumber(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out.append("null");
    return;
  }
  if (number == 0) {
    out.push_back('0');  // also for -0, as JavaScript writes it
    return;
  }
  if (std::abs(number) < 9007199254740992.0 && number == std::trunc(number)) {
    char buffer[24];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(number)).ptr;
    out.append(buffer, end);
    return;
  }
  // Shortest round-trip digits: the first precision whose correctly rounded form reads back
  // as the same number (also the closest such form, as JavaScript requires).
  char buffer[40];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::abs(number));
    if (std::strtod(buffer, nullptr) == std::abs(number)) break;
  }
  const std::string_view scientific(buffer);
  const auto ePos = scientific.find('e');
  std::string digits;
  for (const char c : scientific.substr(0, ePos)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(scientific.data() + ePos + 1);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the decimal point sits after n digits

  if (number < 0) out.push_back('-');
  if (k <= n && n <= 21) {
    out.append(digits);
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out.append(std::to_string(std::abs(n - 1)));
  }
}

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, runStart, i - runStart);
    runStart = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text, runStart, text.size() - runStart);
  out.push_back('"');
}

void appendJson(std::string& out, const JsonValue& value, JsonIndent indent, int level) {
  const bool pretty = indent == JsonIndent::TwoSpaces;
  switch (value.GetType()) {
    case rapidjson::kNullType:
      out.append("null");
      break;
    case rapidjson::kFalseType:
      out.append("false");
      break;
    case rapidjson::kTrueType:
      out.append("true");
      break;
    case rapidjson::kStringType:
      appendJsonString(out, view(value));
      break;
    case rapidjson::kNumberType:
      if (value.IsInt()) {
        char buffer[16];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value.GetInt()).ptr);
      } else {
        appendJsNumber(out, value.GetDouble());
      }
      break;
    case rapidjson::kArrayType: {
      if (value.Empty()) {
        out.append("[]");
        break;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& element : value.GetArray()) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) appendIndent(out, level + 1);
        appendJson(out, element, indent, level + 1);
      }
      if (pretty) appendIndent(out, level);
      out.push_back(']');
      break;
    }
    case rapidjson::kObjectType: {
      if (value.ObjectEmpty()) {
        out.append("{}");
        break;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& member : value.GetObject()) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) appendIndent(out, level + 1);
        appendJsonString(out, view(member.name));
        out.append(pretty ? ": " : ":");
        appendJson(out, member.value, indent, level + 1);
      }
      if (pretty) appendIndent(out, level);
      out.push_back('}');
      break;
    }
  }
}

std::string writeJson(const JsonValue& value, JsonIndent indent) {
  std::string out;
  appendJson(out, value, indent, 0);
  return out;
}

const JsonValue* findMember(const JsonValue& object, std::string_view name) {
  if (!object.IsObject()) return nullptr;
  for (const auto& member : object.GetObject()) {
    if (view(member.name) == name) return &member.value;
  }
  return nullptr;
}

JsonValue* findMember(JsonValue& object, std::string_view name) {
  return const_cast<JsonValue*>(findMember(static_cast<const JsonValue&>(object), name));
}

void setMember(JsonValue& object, std::string_view name, JsonValue value,
               JsonAllocator& allocator) {
  if (JsonValue* existing = findMember(object, name)) {
    *existing = std::move(value);
    return;
  }
  object.AddMember(jsonString(name, allocator), std::move(value), allocator);
}

void assignMembers(JsonValue& target, const JsonValue& source, JsonAllocator& allocator) {
  if (!target.IsObject() || !source.IsObject()) return;
  for (const auto& member : source.GetObject()) {
    setMember(target, view(member.name), JsonValue(member.value, allocator), allocator);
  }
}

std::string_view stringMember(const JsonValue& object, std::string_view name,
                              std::string_view fallback) {
  const JsonValue* member = findMember(object, name);
  return member && member->IsString() ? view(*member) : fallback;
}

double numberMember(const JsonValue& object, std::string_view name, double fallback) {
  const JsonValue* member = findMember(object, name);
  return member && member->IsNumber() ? member->GetDouble() : fallback;
}

bool boolMember(const JsonValue& object, std::string_view name, bool fallback) {
  const JsonValue* member = findMember(object, name);
  return member && member->IsBool() ? member->GetBool() : fallback;
}

}  // namespace vorenta
