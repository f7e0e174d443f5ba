#include "vorenta/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorenta {

namespace {

constexpr auto kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag;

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

// Walks the tree without recursion: checks the depth bound and folds duplicate members.
bool normaliseTree(JsonValue& root) {
  std::vector<std::pair<JsonValue*, int>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [value, depth] = pending.back();
    pending.pop_back();
    if (value->IsObject()) {
      if (depth > kMaxJsonDepth) return false;
      foldDuplicateMembers(*value);
      for (auto& member : value->GetObject()) {
        if (member.value.IsObject() || member.value.IsArray()) {
          pending.emplace_back(&member.value, depth + 1);
        }
      }
    } else if (value->IsArray()) {
      if (depth > kMaxJsonDepth) return false;
      for (auto& element : value->GetArray()) {
        if (element.IsObject() || element.IsArray()) pending.emplace_back(&element, depth + 1);
      }
    }
  }
  return true;
}

void appendIndent(std::string& out, int level) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

}  // namespace

std::optional<JsonDocument> parseJson(std::string_view text) {
  JsonDocument document;
  document.Parse<kParseFlags>(text.data(), text.size());
  if (document.HasParseError() || !normaliseTree(document)) return std::nullopt;
  return document;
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
