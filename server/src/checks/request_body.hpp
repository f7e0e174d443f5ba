// The small JSON bodies of the sign-in and profile requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vorenta/json.hpp"

namespace vorenta::server {

class RequestBody {
 public:
  /// Raises Refusal BadJson for text that is not UTF-8 JSON, and BadRequest for
  /// JSON that is not an object. Parsing is iterative, so nesting costs no stack.
  static RequestBody parse(std::string_view text);

  /// The member's text; none when it is absent or null. Raises BadRequest for any other
  /// type.
  std::optional<std::string> text(std::string_view name) const;
  /// As text(), with an absent or null member given as the empty text.
  std::string textOrEmpty(std::string_view name) const;
  bool has(std::string_view name) const;
  bool isNull(std::string_view name) const;
  /// The member's whole number; none when absent. Raises BadRequest for any other type.
  std::optional<std::int64_t> integer(std::string_view name) const;
  /// The whole object, for bodies whose members nest (the messenger's updates).
  const JsonValue& root() const { return document_; }

 private:
  explicit RequestBody(JsonDocument document) : document_(std::move(document)) {}
  const JsonValue* member(std::string_view name) const;
  JsonDocument document_;
};

}  // namespace vorenta::server
