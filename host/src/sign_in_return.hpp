// Social sign-in from the desktop window, the native-app way (RFC 8252): the provider's pages open
// in the user's browser, and the server sends that browser back to a one-shot listener of the
// host on loopback, which hands the result to the window's start page. The host proves to the
// server that the result is its own with PKCE (RFC 7636): it sends the S256 challenge of a
// verifier that never leaves it, and the window redeems the handed-back token with the verifier.
// The listener takes only a request on its own address (the Host header) carrying the state it
// sent. These are the listener's platform-free parts: addresses, and reading the one request it
// waits for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vorenta/percent_encoding.hpp"

namespace vorenta::host {

/// The query parameters of the sign-in start address that the host adds.
inline constexpr std::string_view kReturnAddressParameter = "return_to";
inline constexpr std::string_view kChallengeParameter = "code_challenge";
inline constexpr std::string_view kStateParameter = "state";

/// What came back: `oauth` with a refresh token, `step_up` ("done") for a step-up confirmed at
/// the provider, or `oauth_error` with an error code.
struct SignInReturn {
  std::string parameter;
  std::string value;
};

using vorenta::percentEncode;

/// URL-safe base64 without padding (RFC 4648, section 5).
std::string base64Url(std::string_view bytes);

/// The start address with what the server needs of this host added: the return address, the
/// PKCE challenge (S256) and the state the listener will check.
std::string withSignInParameters(std::string_view startAddress, std::string_view returnAddress,
                                 std::string_view challenge, std::string_view state);

/// Reads the head of a request the listener received. Gives the result only for a GET of
/// exactly `path`, addressed to the listener itself (one Host header, "127.0.0.1:<port>" or
/// "[::1]:<port>"), whose query carries `state` as the listener sent it and `oauth`, `step_up`
/// or `oauth_error` (the first one wins). Anything else, a result forged by another local
/// program or a page that sent the browser there included, gives none.
std::optional<SignInReturn> readSignInReturn(std::string_view requestHead, std::string_view path,
                                             int port, std::string_view state);

/// The window's start page carrying the result, as the interface reads it at start; beside a
/// token, the verifier it is redeemed with.
std::string startPageWith(std::string_view startAddress, const SignInReturn& result,
                          std::string_view verifier);

/// The page the browser shows once the result has been taken.
std::string_view signInDonePage();

}  // namespace vorenta::host
