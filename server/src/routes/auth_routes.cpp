// Registration, sign-in by password or phone code, the password reset, token renewal and
// sign-out.
#include "checks/request_body.hpp"
#include "http/json_answers.hpp"
#include "routes/routes.hpp"

namespace vorenta::server {

namespace {

// What the mails this request asks for are written in.
MailLanguage languageOf(const HttpRequest& request, const RequestBody& body) {
  // A "language" that is not a string raises bad_request before any mail is asked for; a missing
  // header counts as an empty one.
  return mailLanguageOf(body.text("language"), request.header("Accept-Language").value_or(""));
}

}  // namespace

// The handlers stay in the router and hold the services by reference, so accounts and emailProof
// must outlive it. config is read only while the routes are added; what the handlers need of it is
// copied into trust.
void addAuthRoutes(Router& router, AccountService& accounts, EmailProof& emailProof,
                   const Config& config) {
  const ProxyTrust trust = proxyTrust(config);
  router.add(
      "POST", "/api/auth/register", [&accounts, &emailProof, trust](const HttpRequest& req, auto) {
        const auto body = RequestBody::parse(req.body);
        // A missing or null member goes on to the service as an empty string; this route itself
        // refuses only a value that is not a string.
        const std::string email = body.textOrEmpty("email");
        const std::string password = body.textOrEmpty("password");
        // With the proof on, the account waits for the code mailed to its address.
        if (emailProof.enabled()) {
          // "registration" is also the member that /register/confirm reads back together with the
          // code.
          return sendJson(200, mailedCodeJson("registration",
                                              emailProof.startRegistration(
                                                  email, password, body.text("name"),
                                                  languageOf(req, body), clientOf(req, trust))));
        }
        // Without the proof one request is enough: the answer has the same form as a login's. The
        // name stays optional, so the service can tell a missing one from an empty one.
        return sendJson(200, signInJson(accounts.registerWithEmail(
                                 email, password, body.text("name"), clientOf(req, trust))));
      });
  // Second step of a registration with the proof on. The e-mail address and password are not sent
  // again, so the "registration" value has to lead back to what the first step was given.
  router.add("POST", "/api/auth/register/confirm",
             [&emailProof, trust](const HttpRequest& req, auto) {
               const auto body = RequestBody::parse(req.body);
               return sendJson(200, signInJson(emailProof.confirmRegistration(
                                        body.textOrEmpty("registration"), body.textOrEmpty("code"),
                                        clientOf(req, trust))));
             });
  router.add(
      "POST", "/api/auth/password-reset/start", [&emailProof, trust](const HttpRequest& req, auto) {
        const auto body = RequestBody::parse(req.body);
        // The same two steps as a registration: the client keeps "reset" and sends it to
        // /password-reset/finish with the mailed code.
        return sendJson(
            200, mailedCodeJson("reset", emailProof.startPasswordReset(body.textOrEmpty("email"),
                                                                       languageOf(req, body),
                                                                       clientOf(req, trust))));
      });
  router.add("POST", "/api/auth/password-reset/finish",
             [&emailProof, trust](const HttpRequest& req, auto) {
               const auto body = RequestBody::parse(req.body);
               // The new password comes with the code in one request, and success answers like a
               // login, so the client needs no separate sign-in afterwards.
               return sendJson(200, signInJson(emailProof.finishPasswordReset(
                                        body.textOrEmpty("reset"), body.textOrEmpty("code"),
                                        body.textOrEmpty("password"), clientOf(req, trust))));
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
  // Where the mailed codes go with a "registration" or "reset" value, this code goes with the
  // phone number itself, so the client sends the number in both steps.
  router.add("POST", "/api/auth/phone/verify", [&accounts, trust](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    return sendJson(
        200, signInJson(accounts.verifyPhoneCode(body.textOrEmpty("phone"),
                                                 body.textOrEmpty("code"), clientOf(req, trust))));
  });
  // No signedIn here: renewal rests on the body's "refresh" and "verifier" alone, so it still
  // works once the access token has expired.
  router.add("POST", "/api/auth/refresh", [&accounts](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    return sendJson(200, renewedJson(accounts.renew(body.textOrEmpty("refresh"),
                                                    body.textOrEmpty("verifier"))));
  });
  router.add("POST", "/api/auth/logout", [&accounts](const HttpRequest& req, auto) {
    const auto body = RequestBody::parse(req.body);
    // Signing out needs no bearer token either. With "refresh" absent, null or empty there is
    // nothing to end and the answer is still OK, while a value that is not a string is refused by
    // text.
    if (const auto token = body.text("refresh"); token && !token->empty()) {
      accounts.signOut(*token);
    }
    return sendOk();
  });
}

}  // namespace vorenta::server
