// The HTTP face of the server: routes (thin: read the request, call a service, send JSON),
// CORS, the body limit, and the one place that turns failures into answers.
#pragma once

#include <memory>
#include <string>

#include "accounts.hpp"
#include "config.hpp"
#include "sync_service.hpp"

namespace httplib {
class Server;
}

namespace vorenta::server {

class HttpServer {
 public:
  /// Raises std::runtime_error when TLS is configured and the certificate or key do not load.
  HttpServer(const Config& config, AccountService& accounts, SyncService& sync);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// Binds the listening socket; port 0 picks a free one. Gives the port, or -1.
  int bind(const std::string& host, int port);
  /// Serves until stop() is called.
  bool serve();
  void stop();

 private:
  void addRoutes();
  void addPolicies();

  const Config& config_;
  AccountService& accounts_;
  SyncService& sync_;
  std::string publicOrigin_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace vorenta::server
