// The synchronised document: pull, push, the history of displaced copies and restoring one.
#include <charconv>
#include <memory>
#include <mutex>

#include "checks/errors.hpp"
#include "checks/request_body.hpp"
#include "http/json_answers.hpp"
#include "routes/routes.hpp"

namespace vorenta::server {

namespace {

// A history id in the path: 1 to 18 digits, else there is no such page.
std::int64_t copyIdOf(std::string_view part) {
  // Signs are the reason for the digit scan below: from_chars itself would accept "-5".
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), id);
  // Eighteen digits reach at most 999999999999999999, which fits in 64 bits. An empty part fails
  // with an error from from_chars, and "12a" fails because parsing stops before the end.
  if (part.size() > 18 || error != std::errc() || end != part.data() + part.size() ||
      part.find_first_not_of("0123456789") != std::string_view::npos) {
    throw Refusal(Failure::NotFound);
  }
  return id;
}

}  // namespace

// The handlers hold references to both services, so these must outlive the router.
void addSyncRoutes(Router& router, AccountService& accounts, SyncService& sync) {
  router.add("GET", "/api/sync", [&](const HttpRequest& req, auto) {
    return sendJson(200, copyJson(sync.pull(signedIn(req, accounts).account)));
  });
  router.add("PUT", "/api/sync", [&](const HttpRequest& req, auto) {
    const auto result = sync.push(signedIn(req, accounts).account, req.body);
    // A push that is not accepted still carries its result in the body; only the status differs.
    return sendJson(result.accepted() ? 200 : 409, pushJson(result));
  });
  router.add("GET", "/api/sync/history", [&](const HttpRequest& req, auto) {
    return sendJson(200, historyJson(sync.history(signedIn(req, accounts).account)));
  });
  router.add("GET", "/api/sync/history/{}", [&](const HttpRequest& req, std::string_view part) {
    // The id is parsed before the sign-in is looked at, so a malformed one gives NotFound whoever
    // asks.
    const auto id = copyIdOf(part);
    return sendJson(200, copyJson(sync.historyCopy(signedIn(req, accounts).account, id)));
  });
  router.add("POST", "/api/sync/restore", [&](const HttpRequest& req, auto) {
    const auto who = signedIn(req, accounts);
    const auto id = RequestBody::parse(req.body).integer("id");
    if (!id) throw Refusal(Failure::BadRequest);
    return sendJson(200, copyJson(sync.restore(who.account, *id)));
  });
}

void addBenchRoutes(Router& router) {
  // PUT keeps the body in memory; GET answers it.
  auto kept = std::make_shared<std::pair<std::mutex, std::string>>();
  // What GET answers until the first PUT replaces it.
  kept->second = R"({"ok":true})";
  router.add("GET", "/bench/trivial", [kept](const HttpRequest&, auto) {
    // Held until the answer is built, because a PUT on another thread may replace the string
    // meanwhile.
    std::lock_guard lock(kept->first);
    return sendJson(200, kept->second);
  });
  router.add("PUT", "/bench/trivial", [kept](const HttpRequest& req, auto) {
    {
      // The inner block frees the lock before the answer is made.
      std::lock_guard lock(kept->first);
      kept->second = req.body;
    }
    return sendOk();
  });
}

}  // namespace vorenta::server
