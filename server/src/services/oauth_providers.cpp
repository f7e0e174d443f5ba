/*
 * Builds the address that starts a sign-in at VK ID, Yandex or Google, and later turns the
 * provider's callback into a ProviderUser. exchangeCode picks the provider's own function, which
 * posts the code and the PKCE verifier to the token endpoint. VK ID and Yandex then need a second
 * request for the user, while Google's answer already holds an ID token that readIdToken checks
 * claim by claim. Failures travel back as the string alternative of a variant. No state is kept
 * here, so the AuthorizationRequest given to the exchange must carry the same values the authorize
 * address was built from.
 */
#include "services/oauth_providers.hpp"

#include <sodium.h>

#include <cmath>

#include "checks/validation.hpp"
#include "http/http_client.hpp"
#include "services/crypto.hpp"
#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

// Given to each request separately, so an exchange that makes two requests does not share one
// allowance between them.
constexpr std::chrono::seconds kProviderTimeout{10};
// Token and user-info answers are a few kilobytes.
constexpr std::size_t kProviderAnswerBytes = std::size_t{64} << 10;

ClientLimits providerLimits() {
  return {kProviderTimeout, kProviderAnswerBytes, {}, {}};
}

// A member that is a text, or a whole number written as decimal text (ids come as either).
std::optional<std::string> idMember(const JsonValue& object, std::string_view name) {
  const JsonValue* member = findMember(object, name);
  if (!member) return std::nullopt;
  if (member->IsString()) {
    const std::string text(view(*member));
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  if (member->IsNumber()) {
    const double number = member->GetDouble();
    // From 2^53 on, a double can no longer tell neighbouring whole numbers apart, so a larger id
    // might name another user and is refused. 12345 becomes "12345", while -1 and 1.5 give none.
    // The range test must come before the cast to int64, which is undefined for values that do not
    // fit.
    if (number >= 0 && number < 9007199254740992.0 && std::floor(number) == number) {
      return std::to_string(static_cast<std::int64_t>(number));
    }
  }
  return std::nullopt;
}

// A missing member, one of another type and an empty text all give none, so callers have a single
// case to handle.
std::optional<std::string> textMember(const JsonValue& object, std::string_view name) {
  const JsonValue* member = findMember(object, name);
  if (!member || !member->IsString() || member->GetStringLength() == 0) return std::nullopt;
  return std::string(view(*member));
}

std::optional<std::string> joined(const std::optional<std::string>& first,
                                  const std::optional<std::string>& last) {
  if (first && last) return *first + " " + *last;
  // With one part missing the other stands alone, without a stray space; with both missing the
  // result is none.
  return first ? first : last;
}

// POSTs a form or GETs, and reads a JSON object from a 2xx answer.
std::variant<JsonDocument, std::string> callJson(const std::string& method, const std::string& url,
                                                 const HeaderList& headers, const std::string& body,
                                                 const char* what) {
  // Each failure is turned into a sentence that begins with what, such as "the token endpoint
  // answered 400". The answer's body is left out of it, since the text is meant for the log.
  const auto result = sendHttpRequest(method, url, headers, body, providerLimits());
  if (const auto* failure = std::get_if<std::string>(&result)) {
    return std::string(what) + ": " + *failure;
  }
  const auto& answer = std::get<ClientAnswer>(result);
  // A redirect counts as a failure here too: 302 is outside 200 to 299.
  if (answer.status < 200 || answer.status >= 300) {
    return std::string(what) + " answered " + std::to_string(answer.status);
  }
  auto document = parseJson(answer.body);
  // An array or a bare value is valid JSON but has no members, so it is refused here and callers
  // can look members up at once.
  if (!document || !document->IsObject()) return std::string(what) + " answered no JSON object";
  return std::move(*document);
}

std::variant<JsonDocument, std::string> postForm(const std::string& url, const Parameters& form,
                                                 const char* what) {
  return callJson(
      "POST", url,
      {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}},
      formEncode(form), what);
}

ProviderProfile profileWith(std::optional<std::string> email, std::optional<std::string> name,
                            std::string_view fallbackLabel) {
  ProviderProfile profile;
  if (email) profile.email = normaliseEmail(*email);
  profile.name = std::move(name);
  // The label follows the normalised address rather than the raw one, so the fallback is used
  // whenever profile.email is left without a value.
  profile.label = profile.email ? *profile.email : std::string(fallbackLabel);
  return profile;
}

// Trades the code for an access token, then the access token for the user. The client secret is
// not sent; the PKCE verifier and the device_id tie the exchange to the sign-in that was started.
std::variant<ProviderUser, std::string> vkUser(const OAuthSettings& settings,
                                               const AuthorizationRequest& request,
                                               const Parameters& callback) {
  // VK ID binds the code to the device it names in the callback.
  const auto device = singleValue(callback, "device_id");
  if (!device) return std::string("the callback carried no device_id");
  auto tokens = postForm(settings.tokenUrl,
                         {{"grant_type", "authorization_code"},
                          {"code", singleValue(callback, "code").value_or("")},
                          {"code_verifier", request.verifier},
                          {"client_id", settings.clientId},
                          {"device_id", *device},
                          {"redirect_uri", request.redirectUri},
                          {"state", request.state}},
                         "the token endpoint");
  if (auto* failure = std::get_if<std::string>(&tokens)) return std::move(*failure);
  const auto access = textMember(std::get<JsonDocument>(tokens), "access_token");
  if (!access) return std::string("the token endpoint gave no access_token");
  auto info =
      postForm(settings.userInfoUrl, {{"client_id", settings.clientId}, {"access_token", *access}},
               "the user-info endpoint");
  if (auto* failure = std::get_if<std::string>(&info)) return std::move(*failure);
  // The user sits one level down in the answer, and this pointer refers into info, which must stay
  // alive until the profile is built.
  const JsonValue* user = findMember(std::get<JsonDocument>(info), "user");
  if (!user || !user->IsObject()) return std::string("the user-info endpoint gave no user");
  // The id is required because it is the identity the account is found by. The email and the name
  // may be missing, and the sign-in still succeeds.
  const auto subject = idMember(*user, "user_id");
  if (!subject) return std::string("the user-info endpoint gave no user_id");
  return ProviderUser{
      {"vk", *subject},
      profileWith(textMember(*user, "email"),
                  joined(textMember(*user, "first_name"), textMember(*user, "last_name")), "VK ID"),
      std::nullopt};
}

// Takes the same two steps as vkUser, but authenticates with the client secret as well as the
// verifier, and reads the user from the top level of the second answer.
std::variant<ProviderUser, std::string> yandexUser(const OAuthSettings& settings,
                                                   const AuthorizationRequest& request,
                                                   const Parameters& callback) {
  auto tokens = postForm(settings.tokenUrl,
                         {{"grant_type", "authorization_code"},
                          {"code", singleValue(callback, "code").value_or("")},
                          {"client_id", settings.clientId},
                          {"client_secret", settings.clientSecret},
                          {"code_verifier", request.verifier}},
                         "the token endpoint");
  if (auto* failure = std::get_if<std::string>(&tokens)) return std::move(*failure);
  const auto access = textMember(std::get<JsonDocument>(tokens), "access_token");
  if (!access) return std::string("the token endpoint gave no access_token");
  // The access token goes into the Authorization header under the scheme "OAuth", not "Bearer",
  // and the body of the GET stays empty.
  auto info = callJson("GET", settings.userInfoUrl,
                       {{"Authorization", "OAuth " + *access}, {"Accept", "application/json"}}, "",
                       "the user-info endpoint");
  if (auto* failure = std::get_if<std::string>(&info)) return std::move(*failure);
  const auto& user = std::get<JsonDocument>(info);
  const auto subject = idMember(user, "id");
  if (!subject) return std::string("the user-info endpoint gave no id");
  auto name = textMember(user, "display_name");
  // The real name is only a substitute: display_name wins when both are present.
  if (!name) name = textMember(user, "real_name");
  return ProviderUser{{"yandex", *subject},
                      profileWith(textMember(user, "default_email"), name, "Яндекс ID"),
                      std::nullopt};
}

// Needs one request only, because the ID token in the token answer already describes the user. The
// nonce sent in the authorize address is passed on so that readIdToken can tie the token to this
// sign-in.
std::variant<ProviderUser, std::string> googleUser(const OAuthSettings& settings,
                                                   const AuthorizationRequest& request,
                                                   const Parameters& callback, Millis now) {
  auto tokens = postForm(settings.tokenUrl,
                         {{"grant_type", "authorization_code"},
                          {"code", singleValue(callback, "code").value_or("")},
                          {"redirect_uri", request.redirectUri},
                          {"client_id", settings.clientId},
                          {"client_secret", settings.clientSecret},
                          {"code_verifier", request.verifier}},
                         "the token endpoint");
  if (auto* failure = std::get_if<std::string>(&tokens)) return std::move(*failure);
  const auto idToken = textMember(std::get<JsonDocument>(tokens), "id_token");
  if (!idToken) return std::string("the token endpoint gave no id_token");
  return readIdToken(*idToken, settings, request.nonce, now);
}

// The claim "aud" may be one text or an array, and both forms are accepted. An array of just our
// id passes; one with our id and another passes only if "azp" is our id too. Entries that are not
// texts are passed over, and an empty array fails.
bool holdsAudience(const JsonValue& claims, std::string_view clientId) {
  const JsonValue* audience = findMember(claims, "aud");
  if (!audience) return false;
  if (audience->IsString()) return view(*audience) == clientId;
  if (!audience->IsArray()) return false;
  bool found = false;
  for (const auto& entry : audience->GetArray()) {
    found = found || (entry.IsString() && view(entry) == clientId);
  }
  // With several audiences the token must have been issued to us (the authorized party).
  return found && (audience->Size() == 1 || stringMember(claims, "azp") == clientId);
}

}  // namespace

std::string authorizeAddress(SocialProvider provider, const OAuthSettings& settings,
                             const AuthorizationRequest& request) {
  Parameters query{{"response_type", "code"},
                   {"client_id", settings.clientId},
                   {"redirect_uri", request.redirectUri},
                   {"state", request.state},
                   {"code_challenge", pkceChallenge(request.verifier)},
                   // VK ID spells the method in lower case.
                   {"code_challenge_method", provider == SocialProvider::Vk ? "s256" : "S256"}};
  if (provider == SocialProvider::Vk) query.emplace_back("scope", "email");
  if (provider == SocialProvider::Google) {
    query.emplace_back("scope", "openid email profile");
    // The nonce is sent to Google alone, since only its flow ends in an ID token that carries the
    // value back for comparison.
    query.emplace_back("nonce", request.nonce);
  }
  if (request.reauthenticate) {
    switch (provider) {
      case SocialProvider::Vk:
        query.emplace_back("prompt", "login");
        break;
      case SocialProvider::Yandex:
        query.emplace_back("force_confirm", "yes");
        break;
      case SocialProvider::Google:
        query.emplace_back("max_age", "0");
        break;
    }
  }
  return withParameters(settings.authorizeUrl, query);
}

std::variant<ProviderUser, std::string> exchangeCode(SocialProvider provider,
                                                     const OAuthSettings& settings,
                                                     const AuthorizationRequest& request,
                                                     const Parameters& callback, Millis now) {
  // Checked once for all three providers. The state must already have been matched to its attempt
  // by the caller, as no provider function compares it.
  if (!singleValue(callback, "code")) return std::string("the callback carried no code");
  switch (provider) {
    case SocialProvider::Vk:
      return vkUser(settings, request, callback);
    case SocialProvider::Yandex:
      return yandexUser(settings, request, callback);
    case SocialProvider::Google:
      // Google leaves the switch and is handled by the return below, so that every path through
      // the function ends in a return.
      break;
  }
  return googleUser(settings, request, callback, now);
}

std::variant<ProviderUser, std::string> readIdToken(std::string_view token,
                                                    const OAuthSettings& settings,
                                                    std::string_view nonce, Millis now) {
  const auto firstDot = token.find('.');
  // In "aaa.bbb.ccc" the dots are at 3 and 7, so the claims are the 3 characters from position 4.
  // With no dot at all the second search starts at 0 and fails as well.
  const auto secondDot = token.find('.', firstDot == std::string_view::npos ? 0 : firstDot + 1);
  if (firstDot == std::string_view::npos || secondDot == std::string_view::npos) {
    return std::string("the ID token is not a JWT");
  }
  const auto payload = fromBase64Url(token.substr(firstDot + 1, secondDot - firstDot - 1));
  if (!payload) return std::string("the ID token's claims are not base64url");
  const auto claims = parseJson(*payload);
  if (!claims || !claims->IsObject()) return std::string("the ID token's claims are not JSON");
  const std::string_view issuer = stringMember(*claims, "iss");
  // Google's tokens name it with or without the scheme.
  const bool issuerMatches =
      issuer == settings.issuer ||
      (settings.issuer == "https://accounts.google.com" && issuer == "accounts.google.com");
  if (!issuerMatches) return std::string("the ID token comes from another issuer");
  if (!holdsAudience(*claims, settings.clientId)) {
    return std::string("the ID token is meant for another client");
  }
  // The claim counts seconds and now counts milliseconds, hence the factor: 1700000000 is compared
  // as 1700000000000. A missing claim reads as 0 and so counts as expired, and so does a token
  // whose last moment is exactly now.
  const double expires = numberMember(*claims, "exp", 0);
  if (!(expires * 1000 > static_cast<double>(now))) return std::string("the ID token expired");
  const std::string_view claimedNonce = stringMember(*claims, "nonce");
  // The sizes are compared first because sodium_memcmp reads nonce.size() bytes from both sides
  // and would run past a shorter claim. An empty nonce of ours is refused outright, as it would
  // equal an empty claim and prove nothing.
  if (nonce.empty() || claimedNonce.size() != nonce.size() ||
      sodium_memcmp(claimedNonce.data(), nonce.data(), nonce.size()) != 0) {
    return std::string("the ID token's nonce is not ours");
  }
  const auto subject = textMember(*claims, "sub");
  if (!subject) return std::string("the ID token names no subject");
  // Only an address the provider has verified may stand for its owner.
  const JsonValue* verified = findMember(*claims, "email_verified");
  // The claim is accepted as a boolean or as the text "true". Otherwise the address is dropped but
  // the sign-in goes on, with "Google" as the label.
  const bool emailVerified = verified && ((verified->IsBool() && verified->GetBool()) ||
                                          (verified->IsString() && view(*verified) == "true"));
  std::optional<Millis> authenticatedAt;
  // Seconds become milliseconds here as well. An absent or zero claim leaves the time unset, which
  // SocialSignIn::confirmStepUp refuses for Google.
  if (const double authTime = numberMember(*claims, "auth_time", 0); authTime > 0) {
    authenticatedAt = static_cast<Millis>(authTime * 1000);
  }
  return ProviderUser{{"google", *subject},
                      profileWith(emailVerified ? textMember(*claims, "email") : std::nullopt,
                                  textMember(*claims, "name"), "Google"),
                      authenticatedAt};
}

}  // namespace vorenta::server
