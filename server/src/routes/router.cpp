/*
 * Picks the handler for a request and works out who sent it. add splits each pattern once into
 * prefix and suffix, so that find only compares strings; route and routeName both go through find
 * and so agree on the match. clientOf and signedIn are the helpers handlers use for the caller's
 * address and session.
 */
#include <algorithm>
#include <vector>

#include "checks/errors.hpp"
#include "routes/routes.hpp"

namespace vorenta::server {

void Router::add(std::string method, std::string pattern, Handler handler) {
  // Members are initialised in order, so pattern is copied before it is moved into prefix;
  // swapping the two would lose it.
  Route route{std::move(method), pattern, std::move(pattern), {}, false, std::move(handler)};
  // "/api/auth/oauth/{}/start" becomes prefix "/api/auth/oauth/" and suffix "/start". Only the
  // first "{}" is a hole.
  if (const auto hole = route.prefix.find("{}"); hole != std::string::npos) {
    route.suffix = route.prefix.substr(hole + 2);
    route.prefix.resize(hole);
    route.variable = true;
  }
  routes_.push_back(std::move(route));
}

const Router::Route* Router::find(const HttpRequest& request, std::string_view& part) const {
  const std::string_view path = request.path();
  // HEAD is GET without the body, which the transport leaves out.
  const std::string_view method =
      request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
  // Routes are tried in the order they were added, and the first match wins.
  for (const auto& route : routes_) {
    if (route.method != method) continue;
    if (!route.variable) {
      if (path == route.prefix) return &route;
      continue;
    }
    // The length check keeps the segment non-empty and stops prefix and suffix from sharing
    // characters: "/api/auth/oauth/start" has 21, fewer than 16 + 6, yet it passes both other
    // tests.
    if (path.size() <= route.prefix.size() + route.suffix.size() ||
        !path.starts_with(route.prefix) || !path.ends_with(route.suffix)) {
      continue;
    }
    part =
        path.substr(route.prefix.size(), path.size() - route.prefix.size() - route.suffix.size());
    if (part.find('/') == std::string_view::npos) return &route;
  }
  // A candidate rejected for a slash in its segment has left part set.
  part = {};
  return nullptr;
}

HttpAnswer Router::route(const HttpRequest& request) const {
  std::string_view part;
  if (const Route* found = find(request, part)) return found->handler(request, part);
  if (fallback_) return fallback_(request, {});
  throw Refusal(Failure::NotFound);
}

std::string_view Router::routeName(const HttpRequest& request) const {
  std::string_view part;
  // The view points into the stored route, so it must not outlive the router.
  if (const Route* found = find(request, part)) return found->pattern;
  return fallback_ ? "(web files)" : "(no route)";
}

ProxyTrust proxyTrust(const Config& config) {
  return {config.trustForwardedFor ? config.trustedProxies : 0};
}

std::string clientOf(const HttpRequest& request, ProxyTrust trust) {
  if (trust.proxies <= 0) return request.remoteAddress;
  const auto list = request.headerList("X-Forwarded-For");
  if (!list) return request.remoteAddress;
  std::vector<std::string_view> entries;
  std::string_view rest = *list;
  while (true) {
    const auto comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    // For a blank entry the search gives npos, which min cuts to the entry's size; on the next
    // line npos + 1 wraps to 0, so the entry ends up empty.
    entry.remove_prefix(std::min(entry.find_first_not_of(" \t"), entry.size()));
    entry = entry.substr(0, entry.find_last_not_of(" \t") + 1);
    entries.push_back(entry);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // The nearest proxy appended the last entry; each one further out, the one before it. With
  // fewer entries than proxies the request passed fewer of them, and the first entry is still
  // one a proxy wrote.
  const std::size_t back = std::min(static_cast<std::size_t>(trust.proxies), entries.size());
  // With "a, b, c" and two proxies this is entries[3 - 2], "b". The loop stores at least one entry
  // and back is at least 1, so the index is in range.
  const std::string_view client = entries[entries.size() - back];
  return client.empty() ? request.remoteAddress : std::string(client);
}

Principal signedIn(const HttpRequest& request, AccountService& accounts) {
  constexpr std::string_view kScheme = "Bearer ";
  const auto header = request.header("Authorization");
  // "Bearer " with nothing after it is refused here, before accounts is asked.
  if (!header || header->size() <= kScheme.size() || !header->starts_with(kScheme)) {
    throw Refusal(Failure::Unauthorized);
  }
  return accounts.authenticate(header->substr(kScheme.size()));
}

}  // namespace vorenta::server
