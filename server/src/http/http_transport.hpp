// The HTTP/1.1 transport, event-driven on Boost.Beast and Asio: a few threads run every
// connection; requests are read within their deadlines and limits, each whole request is handed
// to a worker thread, and answers go back in order. It knows HTTP only: what a request means is
// the handlers' business.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/config.hpp"
#include "http/http_message.hpp"

namespace vorenta::server {

struct TransportSettings {
  HttpLimits limits;
  std::size_t maxBodyBytes = std::size_t{5} << 20;
  int threads = 0;  // event-loop threads; 0: one per core
  int workers = 16;
  std::string tlsCert;  // PEM files; both empty for plain HTTP
  std::string tlsKey;
};

struct HttpHandlers {
  /// Runs on the event loop as soon as the head is read, before any of the body, so it must
  /// not block. An answer refuses the request, and the connection is then closed: its body is
  /// never read, so nothing after the head may be taken for another request.
  std::function<std::optional<HttpAnswer>(const HttpRequest& head)> screen;
  /// Runs on a worker thread with the whole request; may block.
  std::function<HttpAnswer(const HttpRequest& request)> answer;
  /// The answer to a request the transport refuses by itself (400, 411, 413, 431). `head` is
  /// null when no head could be read.
  std::function<HttpAnswer(int status, const HttpRequest* head)> refuse;
};

class HttpTransport {
 public:
  /// Raises std::runtime_error when TLS is configured and the certificate or key do not load.
  HttpTransport(TransportSettings settings, HttpHandlers handlers);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  /// Binds the listening socket; port 0 picks a free one. Gives the port, or -1.
  int bind(const std::string& host, int port);
  /// Serves until stop(), then until every connection has finished or the grace time passed.
  /// `abandonWork` runs then, before the worker threads are waited for: it must make any work
  /// still running on them (past the grace time) end at once.
  void serve(const std::function<void()>& abandonWork = {});
  /// Stops accepting, closes idle connections, lets requests in flight finish within the grace
  /// time. Safe from any thread, also before serve().
  void stop();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vorenta::server
