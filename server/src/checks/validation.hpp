// Checks and normal forms of the values people type: e-mail addresses, phone numbers, names,
// passwords and profile pictures. Pure functions, fuzzed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorenta::server {

bool isValidUtf8(std::string_view text);
/// Unicode code points in valid UTF-8 text.
std::size_t codePointCount(std::string_view text);

/// The address trimmed and lower-cased, or none when it is not a plausible address.
std::optional<std::string> normaliseEmail(std::string_view text);

/// "+" and 10 to 15 digits, or none. Spaces, dashes, dots and brackets are dropped; a national
/// Russian number ("8 916 …" or ten digits) gets the country code 7.
std::optional<std::string> normalisePhone(std::string_view text);

/// At least 8 characters and at most `maxBytes` bytes of valid UTF-8.
bool isAcceptablePassword(std::string_view password, std::size_t maxBytes);

/// The name trimmed of surrounding white space; none when it is longer than `maxChars`
/// characters, is not valid UTF-8 or holds control characters.
std::optional<std::string> normaliseName(std::string_view text, std::size_t maxChars);

/// A data URL of a JPEG, PNG or WebP picture, at most `maxBytes` long, whose bytes begin with the
/// signature of the type it claims.
bool isAcceptableAvatar(std::string_view dataUrl, std::size_t maxBytes);

/// A six-digit code as the client sends it.
bool isSixDigits(std::string_view code);

}  // namespace vorenta::server
