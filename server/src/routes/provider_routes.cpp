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
    // The interface sends no body; whatever comes is not read.
    const auto started = bot.start(clientOf(req, trust));
    return sendJson(200, botStartJson(started.token, started.botUrl));
  });
  router.add("POST", "/api/auth/telegram/check", [&bot](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    const auto signIn = bot.check(body.textOrEmpty("token"));
    return sendJson(200, signIn ? signInJson(*signIn) : pendingJson());
  });
  router.add(
      "POST", "/api/telegram/webhook/{}", [&bot](const HttpRequest& req, std::string_view secret) {
        // Someone who does not know both secrets learns nothing, not even that it exists.
        if (!bot.isOurWebhook(secret, req.header(kBotSecretHeader))) {
          throw Refusal(Failure::NotFound);
        }
        const auto body = RequestBody::parse(req.body);
        const auto reply = bot.receive(body.root());
        return sendJson(200, reply ? botReplyJson(reply->chatId, reply->text) : std::string("{}"));
      });

  router.add("GET", "/api/auth/oauth/{}/start",
             [&social, trust](const HttpRequest& req, std::string_view part) {
               const SocialProvider provider = providerOf(part);
               const auto query = queryOf(req.target);
               if (!query) throw Refusal(Failure::BadReturnAddress);
               const auto returns = valuesOf(*query, "return_to");
               if (returns.size() > 1) throw Refusal(Failure::BadReturnAddress);
               const std::optional<std::string> returnTo =
                   returns.empty() ? std::nullopt : std::optional<std::string>(returns.front());
               return sendRedirect(social.start(provider, returnTo, clientOf(req, trust)));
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
