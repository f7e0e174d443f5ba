// Registration, sign-in by password or phone code, token renewal and sign-out.
#include "checks/request_body.hpp"
#include "http/json_answers.hpp"
#include "routes/routes.hpp"

namespace vorenta::server {

void addAuthRoutes(Router& router, AccountService& accounts, const Config& config) {
  const bool trust = config.trustForwardedFor;
  router.add("POST", "/api/auth/register", [&accounts, trust](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    return sendJson(200, signInJson(accounts.registerWithEmail(
                             body.textOrEmpty("email"), body.textOrEmpty("password"),
                             body.text("name"), clientOf(req, trust))));
  });
  router.add("POST", "/api/auth/login", [&accounts, trust](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    return sendJson(
        200, signInJson(accounts.signInWithEmail(
                 body.textOrEmpty("email"), body.textOrEmpty("password"), clientOf(req, trust))));
  });
  router.add("POST", "/api/auth/phone/start", [&accounts, trust](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    return sendJson(200, codeRequestJson(accounts.requestPhoneCode(body.textOrEmpty("phone"),
                                                                   clientOf(req, trust))));
  });
  router.add("POST", "/api/auth/phone/verify", [&accounts, trust](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    return sendJson(
        200, signInJson(accounts.verifyPhoneCode(body.textOrEmpty("phone"),
                                                 body.textOrEmpty("code"), clientOf(req, trust))));
  });
  router.add("POST", "/api/auth/refresh", [&accounts](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    return sendJson(200, renewedJson(accounts.renew(body.textOrEmpty("refresh"),
                                                    body.textOrEmpty("verifier"))));
  });
  router.add("POST", "/api/auth/logout", [&accounts](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    if (const auto token = body.text("refresh"); token && !token->empty()) {
      accounts.signOut(*token);
    }
    return sendOk();
  });
}

}  // namespace vorenta::server
