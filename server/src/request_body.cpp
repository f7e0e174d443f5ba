/*
 * Reads a request's body as one JSON object and hands out its members by name. parse refuses
 * everything but an object, so the readers can look members up in document_ at once. text and
 * integer check a member's type only when it is asked for, and raise ApiError 400 if it is wrong.
 */
#include "request_body.hpp"

#include "errors.hpp"
#include "validation.hpp"

namespace vorenta::server {

RequestBody RequestBody::parse(std::string_view text) {
  // A raw NUL is never valid JSON, but the parser would take it for the end of the input.
  if (!isValidUtf8(text) || text.find('\0') != std::string_view::npos) {
    throw ApiError(400, "bad_json");
  }
  auto document = parseJson(text);
  if (!document) throw ApiError(400, "bad_json");
  if (!document->IsObject()) throw ApiError(400, "bad_request");
  return RequestBody(std::move(*document));
}

// An absent member and a null one look the same here; has and isNull tell them apart.
std::optional<std::string> RequestBody::text(std::string_view name) const {
  const JsonValue* value = findMember(document_, name);
  if (!value || value->IsNull()) return std::nullopt;
  if (!value->IsString()) throw ApiError(400, "bad_request");
  return std::string(view(*value));
}

std::string RequestBody::textOrEmpty(std::string_view name) const {
  return text(name).value_or(std::string());
}

bool RequestBody::has(std::string_view name) const {
  return findMember(document_, name) != nullptr;
}

bool RequestBody::isNull(std::string_view name) const {
  const JsonValue* value = findMember(document_, name);
  return value && value->IsNull();
}

std::optional<std::int64_t> RequestBody::integer(std::string_view name) const {
  const JsonValue* value = findMember(document_, name);
  if (!value) return std::nullopt;
  // Null is refused here, unlike in text, and so is 1.5.
  if (!value->IsInt64()) throw ApiError(400, "bad_request");
  return value->GetInt64();
}

}  // namespace vorenta::server
