#include "checks/request_body.hpp"

#include <algorithm>

#include "checks/errors.hpp"
#include "checks/validation.hpp"

namespace vorenta::server {

namespace {

// The deepest nesting of brackets outside strings, stopping once past `limit`.
int nestingDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

RequestBody RequestBody::parse(std::string_view text) {
  // A raw NUL is never valid JSON, but the parser would take it for the end of the input.
  if (!isValidUtf8(text) || text.find('\0') != std::string_view::npos) {
    throw Refusal(Failure::BadJson);
  }
  if (nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) throw Refusal(Failure::BadJson);
  // Iterative and without the full-precision mode, which makes RapidJSON 1.1 shift by an
  // undefined amount for numbers like 0e64. Only the top level is read.
  JsonDocument document;
  document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
      text.data(), text.size());
  if (document.HasParseError()) throw Refusal(Failure::BadJson);
  if (!document.IsObject()) throw Refusal(Failure::BadRequest);
  return RequestBody(std::move(document));
}

// The last of duplicate members, as JSON.parse takes it.
const JsonValue* RequestBody::member(std::string_view name) const {
  const JsonValue* found = nullptr;
  for (const auto& entry : document_.GetObject()) {
    if (view(entry.name) == name) found = &entry.value;
  }
  return found;
}

std::optional<std::string> RequestBody::text(std::string_view name) const {
  const JsonValue* value = member(name);
  if (!value || value->IsNull()) return std::nullopt;
  if (!value->IsString()) throw Refusal(Failure::BadRequest);
  return std::string(view(*value));
}

std::string RequestBody::textOrEmpty(std::string_view name) const {
  return text(name).value_or(std::string());
}

bool RequestBody::has(std::string_view name) const {
  return member(name) != nullptr;
}

bool RequestBody::isNull(std::string_view name) const {
  const JsonValue* value = member(name);
  return value && value->IsNull();
}

std::optional<std::int64_t> RequestBody::integer(std::string_view name) const {
  const JsonValue* value = member(name);
  if (!value) return std::nullopt;
  if (!value->IsInt64()) throw Refusal(Failure::BadRequest);
  return value->GetInt64();
}

}  // namespace vorenta::server
