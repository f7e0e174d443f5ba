#include "checks/errors.hpp"
#include "routes/routes.hpp"

namespace vorenta::server {

void addWebFallback(Router& router, const WebFiles& files) {
  router.fallback([&files](const HttpRequest& request, std::string_view) {
    const std::string_view path = request.path();
    // The API keeps its own JSON 404 for unknown paths, whatever the folder holds.
    if ((request.method == "GET" || request.method == "HEAD") && !path.starts_with("/api/")) {
      if (auto answer = files.answer(path, request.header("Accept-Encoding").value_or(""))) {
        return std::move(*answer);
      }
    }
    throw Refusal(Failure::NotFound);
  });
}

}  // namespace vorenta::server
