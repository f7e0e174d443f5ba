// The API's routes, split by area (auth, me, sync, providers). Each route is thin: it reads the
// request, calls a service and hands its result to json_answers; refusals are raised and
// answered by failure_answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config.hpp"
#include "http/http_message.hpp"
#include "http/web_files.hpp"
#include "services/accounts.hpp"
#include "services/email_proof.hpp"
#include "services/sync_service.hpp"

namespace vorenta::server {

class SocialSignIn;
class BotSignIn;
class StepUps;

/// The services of messenger and social sign-in, and the step-ups that use them.
struct ProviderServices {
  SocialSignIn& social;
  BotSignIn& bot;
  StepUps& stepUps;
};

class Router {
 public:
  /// `part` is the path's variable segment for patterns with "{}", else empty.
  using Handler = std::function<HttpAnswer(const HttpRequest& request, std::string_view part)>;

  /// `pattern` is a path, or a path with one "{}" standing for a non-empty segment.
  void add(std::string method, std::string pattern, Handler handler);
  /// Takes every request that no route takes.
  void fallback(Handler handler) { fallback_ = std::move(handler); }
  /// A HEAD request takes the GET route of its path. Raises Refusal NotFound when no route
  /// takes the request and there is no fallback.
  HttpAnswer route(const HttpRequest& request) const;
  /// The pattern of the route that takes the request ("/api/telegram/webhook/{}"), "(web files)"
  /// for the fallback, "(no route)" otherwise: what a log may name instead of the path.
  std::string_view routeName(const HttpRequest& request) const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    std::string prefix;
    std::string suffix;
    bool variable = false;
    Handler handler;
  };
  /// The route that takes the request; none when no route does.
  const Route* find(const HttpRequest& request, std::string_view& part) const;

  std::vector<Route> routes_;
  Handler fallback_;
};

/// The session the request's bearer token belongs to; raises Unauthorized without a token and
/// InvalidToken for an unknown or expired one.
Principal signedIn(const HttpRequest& request, AccountService& accounts);

/// How many proxies in front of the server each append the address they were reached from to
/// X-Forwarded-For; none: the peer is the client.
struct ProxyTrust {
  int proxies = 0;
};
ProxyTrust proxyTrust(const Config& config);

/// The address throttling counts against: the peer, or behind trusted proxies the entry the
/// furthest of them appended, counted from the right over every X-Forwarded-For line joined
/// into one list. Entries further left came from the client, who may write anything there.
std::string clientOf(const HttpRequest& request, ProxyTrust trust);

/// GET /healthz (liveness: always 200) and GET /readyz (readiness: 200 while the database
/// answers within a second, else 503 database_unavailable).
void addHealthRoutes(Router& router, Storage& storage, const Config& config);
/// Registration (by e-mailed code when the proof is on), sign-in by password or phone code, the
/// password reset, token renewal and sign-out.
void addAuthRoutes(Router& router, AccountService& accounts, EmailProof& emailProof,
                   const Config& config);
void addMeRoutes(Router& router, AccountService& accounts, StepUps& stepUps, const Config& config);
void addSyncRoutes(Router& router, AccountService& accounts, SyncService& sync);
/// Messenger and social sign-in: the options, the bot's token, check and webhook, each
/// provider's start and callback.
void addProviderRoutes(Router& router, const ProviderServices& services, const Config& config);
/// The browser edition's files for GET and HEAD requests outside /api/; everything else stays
/// 404.
void addWebFallback(Router& router, const WebFiles& files);
/// /bench/trivial: the same bytes in and out as the sync routes with no token, no check and no
/// database, the benchmark's baseline.
void addBenchRoutes(Router& router);

}  // namespace vorenta::server
