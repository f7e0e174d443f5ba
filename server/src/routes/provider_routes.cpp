// Messenger and social sign-in: which are offered, the bot's token and its checks, the bot's
// webhook, and the start and callback of each provider's redirect.
#include "checks/errors.hpp"
#include "checks/request_body.hpp"
#include "http/json_answers.hpp"
#include "routes/routes.hpp"
#include "services/bot_sign_in.hpp"
#include "services/social_sign_in.hpp"

namespace vorenta::server {

namespace {

SocialProvider providerOf(std::string_view part) {
  const auto provider = providerNamed(part);
  if (!provider) throw Refusal(Failure::NotFound);
  return *provider;
}

HttpAnswer sendRedirect(const Redirect& redirect) {
  HttpAnswer answer;
  answer.status = 302;
  answer.setHeader("Location", redirect.location);
  if (!redirect.cookie.empty()) answer.setHeader("Set-Cookie", redirect.cookie);
  // The addresses carry a state, a code or a token: none goes on to the next site.
  answer.setHeader("Referrer-Policy", "no-referrer");
  return answer;
}

}  // namespace

void addProviderRoutes(Router& router, const ProviderServices& services, const Config& config) {
  SocialSignIn& social = services.social;
  BotSignIn& bot = services.bot;
  const ProxyTrust trust = proxyTrust(config);
  const bool passwordReset = config.provesEmail();
  router.add("GET", "/api/auth/oauth", [&social, &bot, passwordReset](const HttpRequest&, auto) {
    return sendJson(200, signInOptionsJson(social.enabled(SocialProvider::Vk),
                                           social.enabled(SocialProvider::Yandex),
                                           social.enabled(SocialProvider::Google), bot.enabled(),
                                           passwordReset));
  });

  router.add("POST", "/api/auth/telegram/start", [&bot, trust](const HttpRequest& req, auto) {
    // A page that can keep a secret sends one; one that cannot (an earlier interface) sends
    // nothing and gets a cookie.
    std::string secret;
    if (!req.body.empty()) secret = RequestBody::parse(req.body).textOrEmpty("secret");
    const auto started =
        bot.start(clientOf(req, trust), secret, req.header("User-Agent").value_or(""));
    HttpAnswer answer = sendJson(200, botStartJson(started.token, started.botUrl));
    if (!started.cookie.empty()) answer.setHeader("Set-Cookie", started.cookie);
    return answer;
  });
  router.add("POST", "/api/auth/telegram/check", [&bot](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    std::optional<std::string> cookie;
    if (const auto header = req.header("Cookie")) cookie = cookieValue(*header, kBotSignInCookie);
    const auto signIn = bot.check(body.textOrEmpty("token"), body.textOrEmpty("secret"), cookie);
    return sendJson(200, signIn ? signInJson(*signIn) : pendingJson());
  });
  router.add("POST", "/api/telegram/webhook/{}",
             [&bot](const HttpRequest& req, std::string_view secret) {
               // Someone who does not know both secrets learns nothing, not even that it exists.
               if (!bot.isOurWebhook(secret, req.header(kBotSecretHeader))) {
                 throw Refusal(Failure::NotFound);
               }
               const auto body = RequestBody::parse(req.body);
               const auto calls = bot.receive(body.root());
               // The answer carries one call; the Bot API takes the others directly.
               for (std::size_t i = 1; i < calls.size(); ++i) bot.send(calls[i]);
               return sendJson(200, calls.empty() ? std::string("{}") : botCallJson(calls.front()));
             });

  router.add("GET", "/api/auth/oauth/{}/start",
             [&social, trust](const HttpRequest& req, std::string_view part) {
               const SocialProvider provider = providerOf(part);
               const auto query = queryOf(req.target);
               if (!query) throw Refusal(Failure::BadReturnAddress);
               const auto returns = valuesOf(*query, "return_to");
               if (returns.size() > 1) throw Refusal(Failure::BadReturnAddress);
               // Each parameter once: a second one could have been added by whoever passed the
               // address on.
               const auto once = [&](const char* name, Failure refusal) {
                 const auto values = valuesOf(*query, name);
                 if (values.size() > 1) throw Refusal(refusal);
                 return values.empty() ? std::string() : values.front();
               };
               SignInStart start;
               if (!returns.empty()) start.returnTo = returns.front();
               start.codeChallenge = once("code_challenge", Failure::BadChallenge);
               start.codeChallengeMethod = once("code_challenge_method", Failure::BadChallenge);
               start.state = once("state", Failure::BadRequest);
               start.stepUp = once("step_up", Failure::BadRequest);
               return sendRedirect(social.start(provider, start, clientOf(req, trust)));
             });
  router.add("GET", "/api/auth/oauth/{}/callback",
             [&social](const HttpRequest& req, std::string_view part) {
               const SocialProvider provider = providerOf(part);
               const auto query = queryOf(req.target);
               if (!query) throw Refusal(Failure::BadState);
               std::optional<std::string> cookie;
               if (const auto header = req.header("Cookie")) {
                 cookie = cookieValue(*header, kSignInCookie);
               }
               return sendRedirect(social.finish(provider, *query, cookie));
             });
}

}  // namespace vorenta::server
