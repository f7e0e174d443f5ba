// Percent-encoding (RFC 3986) and hexadecimal text, one implementation for the host and the sync
// server. Decoding comes in the two strictnesses callers need: the server refuses a broken escape
// in anything that came from outside; the host reads addresses as browsers do, keeping it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorenta {

/// Whether "+" means a space (query strings and form bodies) or itself (paths).
enum class PlusSign { Itself, Space };

/// The value of a hexadecimal digit, or -1.
int hexDigitValue(char c);

/// Every byte as two lower-case hexadecimal digits.
std::string hexEncode(std::string_view bytes);

/// Every byte but the unreserved characters as "%HH".
std::string percentEncode(std::string_view text);

/// Decodes "%hh" escapes; none when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percentDecodeStrict(std::string_view text, PlusSign plus);

/// Decodes "%hh" escapes; a "%" not followed by two hexadecimal digits stays as written, as
/// browsers do.
std::string percentDecodeLenient(std::string_view text, PlusSign plus);

}  // namespace vorenta
