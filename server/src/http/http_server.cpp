#include "http/http_server.hpp"

#include "http/failure_answers.hpp"
#include "http/json_answers.hpp"
#include "vorenta/content_policy.hpp"

namespace vorenta::server {

namespace {

std::string originOf(const std::string& url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return {};
  const auto pathStart = url.find('/', schemeEnd + 3);
  std::string origin = url.substr(0, pathStart);
  for (auto& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return origin;
}

TransportSettings transportSettings(const Config& config) {
  return {config.http,  config.limits.maxBodyBytes, config.threads, config.workers, config.tlsCert,
          config.tlsKey};
}

}  // namespace

HttpServer::HttpServer(const Config& config, AccountService& accounts, EmailProof& emailProof,
                       SyncService& sync, const ProviderServices& providers, Storage& storage)
    : config_(config),
      publicOrigin_(originOf(config.publicUrl)),
      transport_(transportSettings(config),
                 {[this](const HttpRequest& head) { return screen(head); },
                  [this](const HttpRequest& request) { return answer(request); },
                  [this](int status, const HttpRequest* head) {
                    return finish(head, answerStatus(status));
                  }}),
      storage_(storage) {
  addHealthRoutes(router_, storage, config);
  addAuthRoutes(router_, accounts, emailProof, config);
  addProviderRoutes(router_, providers, config);
  addMeRoutes(router_, accounts, providers.stepUps, config);
  addSyncRoutes(router_, accounts, sync);
  if (config.benchRoutes) addBenchRoutes(router_);
  if (!config.webRoot.empty()) {
    web_ = std::make_unique<WebFiles>(config.webRoot, contentSecurityPolicy(config.publicUrl));
    addWebFallback(router_, *web_);
  }
}

int HttpServer::bind(const std::string& host, int port) {
  return transport_.bind(host, port);
}

bool HttpServer::serve() {
  // Database calls that outlived the grace time are cut rather than waited for.
  transport_.serve([this] { storage_.interrupt(); });
  return true;
}

void HttpServer::stop() {
  transport_.stop();
}

bool HttpServer::isAllowed(std::string_view origin) const {
  return config_.isAllowedOrigin(origin) || (!publicOrigin_.empty() && origin == publicOrigin_);
}

// Runs before the body is read: these refusals cost no body.
std::optional<HttpAnswer> HttpServer::screen(const HttpRequest& head) const {
  if (const auto origin = head.header("Origin"); origin && !isAllowed(*origin)) {
    return finish(&head, sendError(403, "origin_not_allowed"));
  }
  if (head.method == "OPTIONS") {
    HttpAnswer preflight;
    preflight.status = 204;
    preflight.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT");
    preflight.setHeader("Access-Control-Allow-Headers",
                        "Content-Type, Authorization, If-None-Match");
    preflight.setHeader("Access-Control-Max-Age", "600");
    return finish(&head, std::move(preflight));
  }
  // A small compressed body can inflate to gigabytes; browsers send none.
  if (const auto encoding = head.header("Content-Encoding"); encoding && *encoding != "identity") {
    return finish(&head, answerStatus(415));
  }
  return std::nullopt;
}

HttpAnswer HttpServer::answer(const HttpRequest& request) const {
  try {
    return finish(&request, router_.route(request));
  } catch (...) {
    return finish(&request, answerFailure(std::current_exception(), request.method,
                                          router_.routeName(request)));
  }
}

HttpAnswer HttpServer::finish(const HttpRequest* request, HttpAnswer answer) const {
  answer.setHeader("Vary", "Origin");
  if (request) {
    if (const auto origin = request->header("Origin"); origin && isAllowed(*origin)) {
      answer.setHeader("Access-Control-Allow-Origin", std::string(*origin));
      // A pull's entity tag is read by the interface to name it in the next pull.
      answer.setHeader("Access-Control-Expose-Headers", "ETag");
    }
  }
  // The browser edition's files carry their own lifetimes; nothing else is kept.
  if (!answer.header("Cache-Control")) answer.setHeader("Cache-Control", "no-store");
  answer.setHeader("X-Content-Type-Options", "nosniff");
  if (!config_.tlsCert.empty()) {
    answer.setHeader("Strict-Transport-Security", "max-age=31536000");
  }
  return answer;
}

}  // namespace vorenta::server
