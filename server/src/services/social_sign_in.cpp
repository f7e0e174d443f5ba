#include "services/social_sign_in.hpp"

#include <algorithm>
#include <cctype>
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

namespace {

// RFC 6749's unreserved characters, as a client's state is usually written.
bool isClientState(std::string_view state) {
  return !state.empty() && state.size() <= 128 &&
         std::all_of(state.begin(), state.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
                  c == '~';
         });
}

// How old the provider's word that the user signed in again may be, at most, when the step-up
// began: its clock and ours differ a little.
constexpr Millis kReauthenticationSkew = kMinute;

}  // namespace

Redirect SocialSignIn::start(SocialProvider provider, const SignInStart& request,
                             std::string_view client) {
  if (!enabled(provider)) throw Refusal(Failure::NotConfigured);
  const auto back = returns_.accept(request.returnTo);
  if (!back) throw Refusal(Failure::BadReturnAddress);
  const bool stepUp = !request.stepUp.empty();
  if (!stepUp &&
      (request.codeChallengeMethod != "S256" || !isPkceChallenge(request.codeChallenge))) {
    throw Refusal(Failure::BadChallenge);
  }
  if (!request.state.empty() && !isClientState(request.state)) throw Refusal(Failure::BadRequest);
  const std::string stepUpDigest = stepUp ? tokenDigest(request.stepUp) : std::string();
  if (stepUp &&
      !storage_.pendingStepUp(stepUpDigest, clock_.now(), config_.limits.stepUpLifetime)) {
    throw Refusal(Failure::StepUpExpired);
  }
  accounts_.admitSignInStart(client);

  AuthorizationRequest authorization{redirectUri(provider), newToken(random_), newToken(random_),
                                     newToken(random_), stepUp};
  const std::string browser = newToken(random_);
  OAuthAttempt attempt{tokenDigest(authorization.state),
                       std::string(providerName(provider)),
                       authorization.verifier,
                       authorization.nonce,
                       *back,
                       tokenDigest(browser),
                       clock_.now(),
                       stepUp ? std::string() : request.codeChallenge,
                       request.state,
                       stepUpDigest};
  storage_.addOAuthAttempt(attempt);
  const int lifetime = static_cast<int>(config_.limits.oauthAttemptLifetime / kSecond);
  return {authorizeAddress(provider, config_.provider(provider), authorization),
          cookieText(browser, lifetime)};
}

std::string SocialSignIn::stepUpAddress(SocialProvider provider,
                                        std::string_view stepUpToken) const {
  return withParameters(
      publicBase_ + "/api/auth/oauth/" + std::string(providerName(provider)) + "/start",
      {{"step_up", std::string(stepUpToken)}});
}

std::optional<std::string_view> SocialSignIn::confirmStepUp(const OAuthAttempt& attempt,
                                                            const ProviderUser& user, Millis now) {
  const auto waiting =
      storage_.pendingStepUp(attempt.stepUpDigest, now, config_.limits.stepUpLifetime);
  if (!waiting) return "expired";
  // Only the account's own provider user confirms it; anyone else signing in proves nothing.
  const auto holder = storage_.findAccountByIdentity(user.identity);
  if (!holder || holder->id != waiting->account) return "wrong_account";
  // Where the provider says when the user last signed in, that must be now, not a session
  // left open in the browser.
  if (user.authenticatedAt && *user.authenticatedAt < attempt.createdAt - kReauthenticationSkew) {
    return "not_reauthenticated";
  }
  if (!user.authenticatedAt && attempt.provider == providerName(SocialProvider::Google)) {
    return "not_reauthenticated";
  }
  if (!storage_.confirmStepUp(attempt.stepUpDigest, waiting->account, now,
                              config_.limits.stepUpLifetime)) {
    return "expired";
  }
  return std::nullopt;
}

Redirect SocialSignIn::finish(SocialProvider provider, const Parameters& query,
                              std::optional<std::string_view> cookie) {
  const auto state = singleValue(query, "state");
  if (!state || state->empty()) throw Refusal(Failure::BadState);
  // Taken, so it is used once, whatever follows.
  const auto attempt = storage_.takeOAuthAttempt(tokenDigest(*state));
  if (!attempt || attempt->provider != providerName(provider)) throw Refusal(Failure::BadState);
  const auto back = [&](std::string_view parameter, std::string_view value) {
    Parameters result{{std::string(parameter), std::string(value)}};
    if (!attempt->clientState.empty()) result.emplace_back("state", attempt->clientState);
    return Redirect{withParameters(attempt->returnTo, result), cookieText("", 0)};
  };
  const auto fail = [&](std::string_view code) { return back("oauth_error", code); };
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

  AuthorizationRequest request{redirectUri(provider), *state, attempt->verifier, attempt->nonce,
                               !attempt->stepUpDigest.empty()};
  auto exchanged = exchangeCode(provider, config_.provider(provider), request, query, now);
  if (const auto* failure = std::get_if<std::string>(&exchanged)) {
    std::cerr << "sign-in through " << providerName(provider) << " failed: " << *failure << "\n";
    return fail("failed");
  }
  const auto& user = std::get<ProviderUser>(exchanged);
  if (!attempt->stepUpDigest.empty()) {
    if (const auto refused = confirmStepUp(*attempt, user, now)) return fail(*refused);
    return back("step_up", "done");
  }
  try {
    const Account account = accounts_.accountForIdentity(user.identity, user.profile);
    return back("oauth", accounts_.handOver(account, attempt->codeChallenge));
  } catch (const Refusal& refusal) {
    if (refusal.failure() == Failure::EmailTaken) return fail("email_taken");
    throw;
  }
}

}  // namespace vorenta::server
