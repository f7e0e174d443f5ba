#include "services/social_sign_in.hpp"

#include <iostream>

#include "checks/errors.hpp"
#include "services/crypto.hpp"
#include "services/oauth_providers.hpp"

namespace vorenta::server {

namespace {

// The path part of an address ("https://host/prefix" → "/prefix"), empty for none.
std::string pathOf(const std::string& address) {
  const auto scheme = address.find("://");
  if (scheme == std::string::npos) return {};
  const auto slash = address.find('/', scheme + 3);
  return slash == std::string::npos ? std::string() : address.substr(slash);
}

std::string returnWith(const std::string& address, std::string_view parameter,
                       std::string_view value) {
  return withParameters(address, {{std::string(parameter), std::string(value)}});
}

}  // namespace

SocialSignIn::SocialSignIn(const Config& config, AccountService& accounts, Storage& storage,
                           const Clock& clock, Random& random)
    : config_(config),
      accounts_(accounts),
      storage_(storage),
      clock_(clock),
      random_(random),
      returns_(config),
      publicBase_(config.publicBase()) {}

bool SocialSignIn::enabled(SocialProvider provider) const {
  return config_.provider(provider).enabled();
}

std::string SocialSignIn::redirectUri(SocialProvider provider) const {
  return publicBase_ + "/api/auth/oauth/" + std::string(providerName(provider)) + "/callback";
}

std::string SocialSignIn::cookieText(std::string_view value, int maxAgeSeconds) const {
  // Lax: the provider's redirect back is a top-level navigation from another site.
  // Under the public address's own path, for a server behind a proxy that adds a prefix.
  std::string cookie =
      std::string(kSignInCookie) + "=" + std::string(value) + "; Path=" + pathOf(publicBase_) +
      "/api/auth/oauth/; Max-Age=" + std::to_string(maxAgeSeconds) + "; HttpOnly; SameSite=Lax";
  if (publicBase_.starts_with("https://")) cookie += "; Secure";
  return cookie;
}

Redirect SocialSignIn::start(SocialProvider provider, const std::optional<std::string>& returnTo,
                             std::string_view client) {
  if (!enabled(provider)) throw Refusal(Failure::NotConfigured);
  const auto back = returns_.accept(returnTo);
  if (!back) throw Refusal(Failure::BadReturnAddress);
  accounts_.admitSignInStart(client);

  const AuthorizationRequest request{redirectUri(provider), newToken(random_), newToken(random_),
                                     newToken(random_)};
  const std::string browser = newToken(random_);
  storage_.addOAuthAttempt({tokenDigest(request.state), std::string(providerName(provider)),
                            request.verifier, request.nonce, *back, tokenDigest(browser),
                            clock_.now()});
  const int lifetime = static_cast<int>(config_.limits.oauthAttemptLifetime / kSecond);
  return {authorizeAddress(provider, config_.provider(provider), request),
          cookieText(browser, lifetime)};
}

Redirect SocialSignIn::finish(SocialProvider provider, const Parameters& query,
                              std::optional<std::string_view> cookie) {
  const auto state = singleValue(query, "state");
  if (!state || state->empty()) throw Refusal(Failure::BadState);
  // Taken, so it is used once, whatever follows.
  const auto attempt = storage_.takeOAuthAttempt(tokenDigest(*state));
  if (!attempt || attempt->provider != providerName(provider)) throw Refusal(Failure::BadState);
  const auto fail = [&](std::string_view code) {
    return Redirect{returnWith(attempt->returnTo, "oauth_error", code), cookieText("", 0)};
  };
  const Millis now = clock_.now();
  if (now - attempt->createdAt >= config_.limits.oauthAttemptLifetime) return fail("expired");
  // Another browser bringing this state (a link someone was sent) would sign its user in to
  // the account of whoever started it.
  if (!cookie || !equalInConstantTime(tokenDigest(*cookie), attempt->browserDigest)) {
    return fail("state_mismatch");
  }
  if (const auto error = singleValue(query, "error")) {
    return fail(*error == "access_denied" ? "denied" : "failed");
  }
  if (!enabled(provider)) return fail("not_configured");

  const AuthorizationRequest request{redirectUri(provider), *state, attempt->verifier,
                                     attempt->nonce};
  auto exchanged = exchangeCode(provider, config_.provider(provider), request, query, now);
  if (const auto* failure = std::get_if<std::string>(&exchanged)) {
    std::cerr << "sign-in through " << providerName(provider) << " failed: " << *failure << "\n";
    return fail("failed");
  }
  const auto& user = std::get<ProviderUser>(exchanged);
  try {
    const Account account = accounts_.accountForIdentity(user.identity, user.profile);
    return {returnWith(attempt->returnTo, "oauth", accounts_.handOver(account)), cookieText("", 0)};
  } catch (const Refusal& refusal) {
    if (refusal.failure() == Failure::EmailTaken) return fail("email_taken");
    throw;
  }
}

}  // namespace vorenta::server
