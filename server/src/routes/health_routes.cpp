#include <algorithm>

#include "http/json_answers.hpp"
#include "routes/routes.hpp"

namespace vorenta::server {

void addHealthRoutes(Router& router, Storage& storage, const Config& config) {
  // Liveness: the process serves.
  router.add("GET", "/healthz", [](const HttpRequest&, auto) { return sendOk(); });
  // Readiness: it can reach its database now. A short deadline, so that a hanging database is
  // reported, not waited for; whatever the failure, the answer is the same.
  const Millis deadline = std::min(kSecond, config.databaseTimeout);
  router.add("GET", "/readyz", [&storage, deadline](const HttpRequest&, auto) {
    try {
      storage.ping(deadline);
      return sendOk();
    } catch (const std::exception&) {
      return sendError(503, "database_unavailable");
    }
  });
}

}  // namespace vorenta::server
