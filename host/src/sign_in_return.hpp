// Social sign-in from the desktop window, the native-app way (RFC 8252): the provider's pages open
// in the user's browser, and the server sends that browser back to a one-shot listener of the
// host on loopback, which hands the result to the window's start page. These are the listener's
// platform-free parts: addresses, and reading the one request it waits for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vorenta/percent_encoding.hpp"

namespace vorenta::host {

/// The query parameter of the sign-in start address that carries the loopback return address.
inline constexpr std::string_view kReturnAddressParameter = "return_to";

/// What came back: `oauth` with a refresh token, or `oauth_error` with an error code.
struct SignInReturn {
  std::string parameter;  ///< "oauth" or "oauth_error"
  std::string value;
};

using vorenta::percentEncode;

/// The start address with the return address added as `return_to`.
std::string withReturnAddress(std::string_view startAddress, std::string_view returnAddress);

/// Reads the head of the request the listener received. Gives the result only for a GET of
/// exactly `path` whose query carries `oauth` or `oauth_error` (the first one wins).
std::optional<SignInReturn> readSignInReturn(std::string_view requestHead, std::string_view path);

/// The window's start page carrying the result, as the interface reads it at start.
std::string startPageWith(std::string_view startAddress, const SignInReturn& result);

/// The page the browser shows once the result has been taken.
std::string_view signInDonePage();

}  // namespace vorenta::host
