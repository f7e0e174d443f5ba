// The API over HTTP: the routes of every area on the event-driven transport, with the policies
// every request meets first (allowed origins and preflight, refused encodings) and the headers
// every answer carries.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/config.hpp"
#include "http/http_transport.hpp"
#include "routes/routes.hpp"
#include "services/accounts.hpp"
#include "services/sync_service.hpp"

namespace vorenta::server {

class HttpServer {
 public:
  /// Raises std::runtime_error when TLS is configured and the certificate or key do not load.
  /// `storage` answers the readiness check and is interrupted when requests outlive the grace
  /// time of a stop.
  HttpServer(const Config& config, AccountService& accounts, SyncService& sync,
             const ProviderServices& providers, Storage& storage);

  /// Binds the listening socket; port 0 picks a free one. Gives the port, or -1.
  int bind(const std::string& host, int port);
  /// Serves until stop(), then lets requests in flight finish within the grace time.
  bool serve();
  void stop();

 private:
  std::optional<HttpAnswer> screen(const HttpRequest& head) const;
  HttpAnswer answer(const HttpRequest& request) const;
  /// CORS and the headers every answer carries, refusals included.
  HttpAnswer finish(const HttpRequest* request, HttpAnswer answer) const;
  bool isAllowed(std::string_view origin) const;

  const Config& config_;
  std::string publicOrigin_;
  std::unique_ptr<WebFiles> web_;
  Router router_;
  HttpTransport transport_;
  Storage& storage_;
};

}  // namespace vorenta::server
