// What each social provider expects in the authorization code flow and how it names its user:
// the authorize address, the code exchange with the PKCE verifier, and reading the identity
// (VK ID and Yandex from their user-info endpoints, Google from its OpenID Connect ID token).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/config.hpp"
#include "http/url_text.hpp"
#include "services/accounts.hpp"

namespace vorenta::server {

struct ProviderUser {
  Identity identity;
  ProviderProfile profile;
  /// When the user last signed in at the provider, as it vouches (OpenID Connect's auth_time);
  /// none when it does not say.
  std::optional<Millis> authenticatedAt;
};

/// The values one sign-in carries from its start to the code exchange.
struct AuthorizationRequest {
  std::string redirectUri;
  std::string state;
  std::string verifier;
  std::string nonce;
  /// Ask the provider to have the user sign in again, even with a live session there: OpenID
  /// Connect's max_age=0 (Google, whose auth_time then shows it), prompt=login (VK ID),
  /// force_confirm (Yandex, which can only be asked to show its page again).
  bool reauthenticate = false;
};

/// Where the browser is sent to sign in with the provider.
std::string authorizeAddress(SocialProvider provider, const OAuthSettings& settings,
                             const AuthorizationRequest& request);

/// Exchanges the callback's code for the provider's user: the token endpoint, then (VK ID,
/// Yandex) the user-info endpoint. Gives the user, or what went wrong, for the log.
std::variant<ProviderUser, std::string> exchangeCode(SocialProvider provider,
                                                     const OAuthSettings& settings,
                                                     const AuthorizationRequest& request,
                                                     const Parameters& callback, Millis now);

/// Reads the claims of an OpenID Connect ID token. It came straight from the token endpoint
/// over TLS, so its signature is not checked (OpenID Connect Core 1.0, 3.1.3.7), but issuer,
/// audience, expiry and nonce are. Gives the user or the reason it was refused.
std::variant<ProviderUser, std::string> readIdToken(std::string_view token,
                                                    const OAuthSettings& settings,
                                                    std::string_view nonce, Millis now);

}  // namespace vorenta::server
