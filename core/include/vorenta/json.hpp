// The engine's JSON layer: RapidJSON values that keep member order, parsed iteratively, and a
// writer whose output matches the interface's own JSON.stringify byte for byte (numbers in
// their shortest form, whole numbers without a fraction, non-ASCII written as is).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace vorenta {

using JsonDocument = rapidjson::Document;
using JsonValue = rapidjson::Value;
using JsonAllocator = rapidjson::Document::AllocatorType;

/// Deepest nesting accepted anywhere. Parsing is iterative, but copying and writing recurse,
/// so the bound keeps every later walk of a stored value safe.
inline constexpr int kMaxJsonDepth = 200;

/// Parses text the way JSON.parse does: a later duplicate member replaces an earlier one in the
/// earlier one's position, and every number becomes the double nearest to its digits. Gives none
/// for invalid JSON and for what JSON allows but a document cannot hold: text that is not UTF-8
/// (a lone surrogate escape included), a number beyond the double range, nesting deeper than
/// kMaxJsonDepth.
std::optional<JsonDocument> parseJson(std::string_view text);

/// The double nearest to a JSON number (RFC 8259 grammar, the whole of `token`): ±0 for
/// anything below the smallest subnormal, none beyond the largest double or outside the grammar.
std::optional<double> readJsonNumber(std::string_view token);

enum class JsonIndent { None, TwoSpaces };

/// Writes a value as JSON.stringify(value, null, indent) would.
std::string writeJson(const JsonValue& value, JsonIndent indent = JsonIndent::None);
void appendJson(std::string& out, const JsonValue& value, JsonIndent indent = JsonIndent::None,
                int level = 0);
/// Appends a number in JavaScript's shortest round-trip form ("1", "0.1", "1e+21").
void appendJsNumber(std::string& out, double number);
/// Appends a JSON string literal with JavaScript's escapes.
void appendJsonString(std::string& out, std::string_view text);

/// Copies every member of `source` over `target` as object spread does ({...target, ...source}):
/// an existing member keeps its position and takes the new value; a new member is appended.
void assignMembers(JsonValue& target, const JsonValue& source, JsonAllocator& allocator);
/// Sets one member in place or appends it.
void setMember(JsonValue& object, std::string_view name, JsonValue value, JsonAllocator& allocator);
/// The member's value, or null when `object` is not an object or has no such member.
const JsonValue* findMember(const JsonValue& object, std::string_view name);
JsonValue* findMember(JsonValue& object, std::string_view name);

/// Typed readers that fall back to a default for a missing or wrongly typed member.
std::string_view stringMember(const JsonValue& object, std::string_view name,
                              std::string_view fallback = {});
double numberMember(const JsonValue& object, std::string_view name, double fallback);
bool boolMember(const JsonValue& object, std::string_view name, bool fallback);

inline std::string_view view(const JsonValue& string) {
  return {string.GetString(), string.GetStringLength()};
}
inline JsonValue jsonString(std::string_view text, JsonAllocator& allocator) {
  return JsonValue(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

}  // namespace vorenta
