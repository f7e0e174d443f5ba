// Sign-in through VK ID, Yandex and Google by the authorization code flow with PKCE (S256), a
// state bound to the browser by a cookie, and a nonce for the OpenID Connect provider. At its
// end the browser goes back to an allowed return address with "oauth" (a refresh token that
// works once, for a minute) or "oauth_error" in the query.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/config.hpp"
#include "http/url_text.hpp"
#include "services/accounts.hpp"
#include "services/clock.hpp"
#include "services/random.hpp"
#include "services/return_address.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

struct ProviderUser;

/// The cookie that ties a callback to the browser that started the sign-in.
inline constexpr std::string_view kSignInCookie = "vorenta_sign_in";

struct Redirect {
  std::string location;
  /// A Set-Cookie value to send along; empty for none.
  std::string cookie;
};

/// What a client asks of a redirect's start.
struct SignInStart {
  /// Where the browser goes at the end; none: the browser edition's start page.
  std::optional<std::string> returnTo;
  /// RFC 7636's S256 challenge of a verifier the client keeps: the refresh token handed back
  /// renews only with that verifier, so whoever else receives it holds nothing. Required for a
  /// sign-in.
  std::string codeChallenge;
  std::string codeChallengeMethod;
  /// The client's own state, handed back beside the result (RFC 8252's loopback listener
  /// checks it); empty for none.
  std::string state;
  /// A step-up token (POST /api/me/step-up/start) that this redirect confirms by signing in at
  /// the provider again, instead of signing in.
  std::string stepUp;
};

class SocialSignIn {
 public:
  SocialSignIn(const Config& config, AccountService& accounts, Storage& storage, const Clock& clock,
               Random& random);

  bool enabled(SocialProvider provider) const;

  /// The provider's sign-in page for the browser, and the cookie it must bring back. Refuses
  /// with NotConfigured, BadReturnAddress (a `returnTo` that is not allowed), BadChallenge (a
  /// sign-in without an S256 challenge), BadRequest (a state that is no short plain text),
  /// StepUpExpired (a step-up that is not waiting) or RateLimited.
  Redirect start(SocialProvider provider, const SignInStart& request, std::string_view client);

  /// The provider's callback: where the browser goes next, with "oauth", "step_up" or
  /// "oauth_error" (and the client's "state"). Refuses with BadState when the query carries no
  /// state of ours (nowhere is safe to send the browser then).
  Redirect finish(SocialProvider provider, const Parameters& query,
                  std::optional<std::string_view> cookie);

  /// The start address that confirms `stepUpToken` at the provider.
  std::string stepUpAddress(SocialProvider provider, std::string_view stepUpToken) const;

 private:
  std::string redirectUri(SocialProvider provider) const;
  /// Confirms the attempt's step-up for the provider's user; gives the error code for the
  /// return address, or none.
  std::optional<std::string_view> confirmStepUp(const OAuthAttempt& attempt,
                                                const ProviderUser& user, Millis now);
  std::string cookieText(std::string_view value, int maxAgeSeconds) const;

  const Config& config_;
  AccountService& accounts_;
  Storage& storage_;
  const Clock& clock_;
  Random& random_;
  ReturnAddresses returns_;
  std::string publicBase_;
};

}  // namespace vorenta::server
