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

/// The cookie that ties a callback to the browser that started the sign-in.
inline constexpr std::string_view kSignInCookie = "vorenta_sign_in";

struct Redirect {
  std::string location;
  /// A Set-Cookie value to send along; empty for none.
  std::string cookie;
};

class SocialSignIn {
 public:
  SocialSignIn(const Config& config, AccountService& accounts, Storage& storage, const Clock& clock,
               Random& random);

  bool enabled(SocialProvider provider) const;

  /// The provider's sign-in page for the browser, and the cookie it must bring back. Refuses
  /// with NotConfigured, BadReturnAddress (a `returnTo` that is not allowed; none given means
  /// the browser edition's start page) or RateLimited.
  Redirect start(SocialProvider provider, const std::optional<std::string>& returnTo,
                 std::string_view client);

  /// The provider's callback: where the browser goes next, with "oauth" or "oauth_error".
  /// Refuses with BadState when the query carries no state of ours (nowhere is safe to send the
  /// browser then).
  Redirect finish(SocialProvider provider, const Parameters& query,
                  std::optional<std::string_view> cookie);

 private:
  std::string redirectUri(SocialProvider provider) const;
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
