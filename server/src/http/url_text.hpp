// The text forms of addresses and forms: percent-encoding, query strings, form bodies, cookies
// and URL-safe base64. Pure functions; strict where the input comes from outside.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorenta/percent_encoding.hpp"

namespace vorenta::server {

using Parameters = std::vector<std::pair<std::string, std::string>>;

using vorenta::percentEncode;

/// Decodes "%hh" escapes (and "+" as a space when `plusIsSpace`); none for a broken escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

/// The pairs of a query string or form body ("a=1&b=2"), each decoded; none when an escape is
/// broken. A name without "=" has the empty value.
std::optional<Parameters> parseParameters(std::string_view text);

/// The query of a request target (after "?", without a fragment), parsed.
std::optional<Parameters> queryOf(std::string_view target);

/// Every value `name` has, in order.
std::vector<std::string> valuesOf(const Parameters& parameters, std::string_view name);

/// The value of a parameter given exactly once; none when absent or repeated.
std::optional<std::string> singleValue(const Parameters& parameters, std::string_view name);

/// "a=1&b=2" with every name and value percent-encoded (application/x-www-form-urlencoded).
std::string formEncode(const Parameters& parameters);

/// `address` with the parameters added to its query.
std::string withParameters(std::string_view address, const Parameters& parameters);

/// The value of one cookie in a Cookie header ("a=1; b=2"); none when absent.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name);

/// URL-safe base64 without padding (RFC 4648 section 5).
std::string base64Url(std::string_view bytes);
/// The bytes of URL-safe base64 with or without padding; none for anything else.
std::optional<std::string> fromBase64Url(std::string_view text);

}  // namespace vorenta::server
