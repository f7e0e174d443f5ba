// The signed-in user's own account: profile, further sign-in methods, deletion, ending every
// session. Changing how the account signs in and deleting it take a step-up proof besides the
// token (StepUp), so a stolen access token cannot take the account over.
#include "checks/errors.hpp"
#include "checks/request_body.hpp"
#include "http/json_answers.hpp"
#include "routes/routes.hpp"
#include "services/step_ups.hpp"

namespace vorenta::server {

namespace {

// The password's member name varies because attach-email already uses "password" for the new one.
// Proofs left out become empty strings; nothing is judged here, the service gets all three.
StepUp stepUpOf(const RequestBody& body, const char* passwordMember) {
  return {body.textOrEmpty(passwordMember), body.textOrEmpty("stepUpCode"),
          body.textOrEmpty("stepUpToken")};
}

}  // namespace

// accounts and stepUps are captured by reference and must outlive the router. Handlers that read a
// body call signedIn first, so a request with a bad token is refused as such even if its JSON is
// broken too.
void addMeRoutes(Router& router, AccountService& accounts, StepUps& stepUps, const Config& config) {
  const ProxyTrust trust = proxyTrust(config);
  router.add("GET", "/api/me", [&accounts](const HttpRequest& req, auto) {
    return sendJson(200, userJson(accounts.me(signedIn(req, accounts))));
  });
  router.add("POST", "/api/me/profile", [&accounts](const HttpRequest& req, auto) {
    const auto who = signedIn(req, accounts);
    const auto body = RequestBody::parse(req.body);
    ProfileUpdate update;
    // Only members that are present are set, so a client can send one field alone. A null name
    // becomes an empty string, while a null avatar is passed on as no value.
    if (body.has("name")) update.name = body.textOrEmpty("name");
    if (body.has("avatar")) update.avatar = body.text("avatar");
    return sendJson(200, userAnswerJson(accounts.updateProfile(who, update)));
  });
  router.add(
      "POST", "/api/me/step-up/start", [&accounts, &stepUps, trust](const HttpRequest& req, auto) {
        const auto who = signedIn(req, accounts);
        // Earlier interfaces send an empty object: a change of sign-in methods.
        const auto body = RequestBody::parse(req.body.empty() ? "{}" : req.body);
        const std::string purpose = body.textOrEmpty("purpose");
        // Absent, null, empty and "methods" all mean Methods. Any other word has to be refused
        // here, because the choice below would take a misspelt "Delete" for Methods.
        if (!purpose.empty() && purpose != "methods" && purpose != "delete") {
          throw Refusal(Failure::BadRequest);
        }
        const auto started =
            stepUps.start(who, purpose == "delete" ? StepUpPurpose::Delete : StepUpPurpose::Methods,
                          clientOf(req, trust), req.header("User-Agent").value_or(""));
        return sendJson(200, stepUpStartJson(started));
      });
  router.add("POST", "/api/me/attach-email", [&accounts, trust](const HttpRequest& req, auto) {
    const auto who = signedIn(req, accounts);
    const auto body = RequestBody::parse(req.body);
    // Two passwords may arrive: "password" is the one to set with the address, "currentPassword"
    // is part of the step-up proof.
    return sendJson(200, userAnswerJson(accounts.attachEmail(
                             who, body.textOrEmpty("email"), body.textOrEmpty("password"),
                             stepUpOf(body, "currentPassword"), clientOf(req, trust))));
  });
  router.add("POST", "/api/me/attach-phone", [&accounts, trust](const HttpRequest& req, auto) {
    const auto who = signedIn(req, accounts);
    const auto body = RequestBody::parse(req.body);
    // "code" belongs to the phone being attached; a code that proves the step-up comes separately
    // as "stepUpCode".
    return sendJson(200, userAnswerJson(accounts.attachPhone(
                             who, body.textOrEmpty("phone"), body.textOrEmpty("code"),
                             stepUpOf(body, "currentPassword"), clientOf(req, trust))));
  });
  router.add("POST", "/api/me/delete", [&accounts, trust](const HttpRequest& req, auto) {
    const auto who = signedIn(req, accounts);
    const auto body = RequestBody::parse(req.body);
    // No new password is involved here, so the proof is read from plain "password". The account is
    // gone afterwards, hence an OK instead of the user's JSON.
    accounts.deleteAccount(who, stepUpOf(body, "password"), clientOf(req, trust));
    return sendOk();
  });
  router.add("POST", "/api/me/logout-all", [&accounts](const HttpRequest& req, auto) {
    // The body is never parsed, so it may be empty; the bearer token alone decides whose sessions
    // end.
    accounts.signOutEverywhere(signedIn(req, accounts));
    return sendJson(200, std::string("{}"));
  });
}

}  // namespace vorenta::server
