// The signed-in user's own account: profile, further sign-in methods, deletion.
#include "json_answers.hpp"
#include "request_body.hpp"
#include "routes.hpp"

namespace vorenta::server {

void addMeRoutes(Router& router, AccountService& accounts) {
  router.add("GET", "/api/me", [&accounts](const HttpRequest& req, auto) {
    return sendJson(200, userJson(accounts.me(signedIn(req, accounts))));
  });
  router.add("POST", "/api/me/profile", [&accounts](const HttpRequest& req, auto) {
    const auto who = signedIn(req, accounts);
    const auto body = RequestBody::parse(req.body);
    ProfileUpdate update;
    if (body.has("name")) update.name = body.textOrEmpty("name");
    if (body.has("avatar")) update.avatar = body.text("avatar");
    return sendJson(200, userAnswerJson(accounts.updateProfile(who, update)));
  });
  router.add("POST", "/api/me/attach-email", [&accounts](const HttpRequest& req, auto) {
    const auto who = signedIn(req, accounts);
    const auto body = RequestBody::parse(req.body);
    return sendJson(200, userAnswerJson(accounts.attachEmail(who, body.textOrEmpty("email"),
                                                             body.textOrEmpty("password"))));
  });
  router.add("POST", "/api/me/attach-phone", [&accounts](const HttpRequest& req, auto) {
    const auto who = signedIn(req, accounts);
    const auto body = RequestBody::parse(req.body);
    return sendJson(200, userAnswerJson(accounts.attachPhone(who, body.textOrEmpty("phone"),
                                                             body.textOrEmpty("code"))));
  });
  router.add("POST", "/api/me/delete", [&accounts](const HttpRequest& req, auto) {
    const auto who = signedIn(req, accounts);
    const auto body = RequestBody::parse(req.body);
    accounts.deleteAccount(who, body.textOrEmpty("password"));
    return sendOk();
  });
}

}  // namespace vorenta::server
