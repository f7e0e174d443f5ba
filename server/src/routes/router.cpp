#include <algorithm>

#include "checks/errors.hpp"
#include "routes/routes.hpp"

namespace vorenta::server {

void Router::add(std::string method, std::string pattern, Handler handler) {
  Route route{std::move(method), pattern, std::move(pattern), {}, false, std::move(handler)};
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
  for (const auto& route : routes_) {
    if (route.method != method) continue;
    if (!route.variable) {
      if (path == route.prefix) return &route;
      continue;
    }
    if (path.size() <= route.prefix.size() + route.suffix.size() ||
        !path.starts_with(route.prefix) || !path.ends_with(route.suffix)) {
      continue;
    }
    part =
        path.substr(route.prefix.size(), path.size() - route.prefix.size() - route.suffix.size());
    if (part.find('/') == std::string_view::npos) return &route;
  }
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
  if (const Route* found = find(request, part)) return found->pattern;
  return fallback_ ? "(web files)" : "(no route)";
}

std::string clientOf(const HttpRequest& request, bool trustForwarded) {
  if (trustForwarded) {
    if (const auto chain = request.header("X-Forwarded-For")) {
      const auto comma = chain->rfind(',');
      std::string_view last = comma == std::string_view::npos ? *chain : chain->substr(comma + 1);
      last.remove_prefix(std::min(last.find_first_not_of(' '), last.size()));
      last = last.substr(0, last.find_last_not_of(' ') + 1);
      if (!last.empty()) return std::string(last);
    }
  }
  return request.remoteAddress;
}

Principal signedIn(const HttpRequest& request, AccountService& accounts) {
  constexpr std::string_view kScheme = "Bearer ";
  const auto header = request.header("Authorization");
  if (!header || header->size() <= kScheme.size() || !header->starts_with(kScheme)) {
    throw Refusal(Failure::Unauthorized);
  }
  return accounts.authenticate(header->substr(kScheme.size()));
}

}  // namespace vorenta::server
