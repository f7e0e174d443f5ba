// Messenger and social sign-in. None is offered yet: the interface asks which are, and every
// start or check is refused as not configured.
#include "errors.hpp"
#include "json_answers.hpp"
#include "routes.hpp"

namespace vorenta::server {

void addProviderRoutes(Router& router) {
  router.add("GET", "/api/auth/oauth", [](const HttpRequest&, auto) {
    return sendJson(200, std::string(R"({"providers":{"vk":false,"yandex":false,"google":false},)"
                                     R"("telegram":false})"));
  });
  const auto notConfigured = [](const HttpRequest&, auto) -> HttpAnswer {
    throw Refusal(Failure::NotConfigured);
  };
  router.add("POST", "/api/auth/telegram/start", notConfigured);
  router.add("POST", "/api/auth/telegram/check", notConfigured);
  router.add("GET", "/api/auth/oauth/{}/start",
             [](const HttpRequest&, std::string_view part) -> HttpAnswer {
               const bool known = part == "vk" || part == "yandex" || part == "google";
               throw Refusal(known ? Failure::NotConfigured : Failure::NotFound);
             });
}

}  // namespace vorenta::server
