#include "http_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <mutex>

#include "errors.hpp"
#include "request_body.hpp"
#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

void sendJson(Response& res, int status, std::string body) {
  res.status = status;
  res.body = std::move(body);
  res.set_header("Content-Type", "application/json");
}

void sendError(Response& res, int status, std::string_view code) {
  std::string body = "{\"error\":";
  appendJsonString(body, code);
  body += "}";
  sendJson(res, status, std::move(body));
}

// Refusals answered before the body is read leave it unread on the connection, so that
// connection cannot carry another request.
void refuseAndClose(Response& res, int status, std::string_view code) {
  sendError(res, status, code);
  res.set_header("Connection", "close");
}

std::string_view codeForStatus(int status) {
  switch (status) {
    case 400:
      return "bad_request";
    case 401:
      return "unauthorized";
    case 403:
      return "forbidden";
    case 404:
      return "not_found";
    case 405:
      return "method_not_allowed";
    case 413:
      return "payload_too_large";
    case 414:
      return "uri_too_long";
    case 415:
      return "unsupported_encoding";
    case 416:
      return "bad_range";
    default:
      return status >= 500 ? "internal_error" : "bad_request";
  }
}

std::string tokenAnswer(const SignIn& signIn) {
  std::string out = "{\"access\":";
  appendJsonString(out, signIn.access);
  out += ",\"refresh\":";
  appendJsonString(out, signIn.refresh);
  out += ",\"user\":" + userJson(signIn.account) + "}";
  return out;
}

std::string userAnswer(const Account& account) {
  return "{\"user\":" + userJson(account) + "}";
}

constexpr std::string_view kOk = R"({"ok":true})";

std::string bearerToken(const Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  if (header.size() <= kScheme.size() || !header.starts_with(kScheme)) {
    throw ApiError(401, "unauthorized");
  }
  return header.substr(kScheme.size());
}

std::string originOf(const std::string& url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return {};
  const auto pathStart = url.find('/', schemeEnd + 3);
  std::string origin = url.substr(0, pathStart);
  for (auto& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return origin;
}

}  // namespace

HttpServer::HttpServer(const Config& config, AccountService& accounts, SyncService& sync)
    : config_(config), accounts_(accounts), sync_(sync), publicOrigin_(originOf(config.publicUrl)) {
  if (!config.tlsCert.empty()) {
    auto secure =
        std::make_unique<httplib::SSLServer>(config.tlsCert.c_str(), config.tlsKey.c_str());
    if (!secure->is_valid()) {
      throw std::runtime_error("the TLS certificate or key could not be loaded");
    }
    server_ = std::move(secure);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  const int threads = config.threads;
  server_->new_task_queue = [threads] {
    return new httplib::ThreadPool(static_cast<std::size_t>(threads));
  };
  // Two writes per answer (head, then body) would otherwise wait out the peer's delayed ACK.
  // Linux hands the option on from the listening socket to every accepted one.
  server_->set_tcp_nodelay(true);
  // A connection is only closed when idle: reconnecting costs far more than an answer, and
  // with cpp-httplib 0.11 a reconnect under load sometimes stalls for tens of milliseconds.
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(5);
  server_->set_read_timeout(10);
  server_->set_write_timeout(10);
  server_->set_payload_max_length(config.limits.maxBodyBytes);
  addPolicies();
  addRoutes();
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
  if (port == 0) return server_->bind_to_any_port(host);
  return server_->bind_to_port(host, port) ? port : -1;
}

bool HttpServer::serve() {
  return server_->listen_after_bind();
}

void HttpServer::stop() {
  server_->stop();
}

void HttpServer::addPolicies() {
  const auto allowed = [this](const std::string& origin) {
    return config_.isAllowedOrigin(origin) || (!publicOrigin_.empty() && origin == publicOrigin_);
  };

  // Runs after the head is read and before the body is: refusals here cost no body.
  server_->set_pre_routing_handler([this, allowed](const Request& req, Response& res) {
    if (req.has_header("Origin") && !allowed(req.get_header_value("Origin"))) {
      refuseAndClose(res, 403, "origin_not_allowed");
      return HandlerResponse::Handled;
    }
    if (req.method == "OPTIONS") {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT");
      res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
      res.set_header("Access-Control-Max-Age", "600");
      return HandlerResponse::Handled;
    }
    // Chunked and compressed bodies would escape the size limit (a small gzip body can
    // inflate to gigabytes); browsers send neither.
    if (req.has_header("Transfer-Encoding")) {
      refuseAndClose(res, 411, "length_required");
      return HandlerResponse::Handled;
    }
    if (req.has_header("Content-Encoding") &&
        req.get_header_value("Content-Encoding") != "identity") {
      refuseAndClose(res, 415, "unsupported_encoding");
      return HandlerResponse::Handled;
    }
    if (req.has_header("Content-Length")) {
      const std::string length = req.get_header_value("Content-Length");
      const bool digits = !length.empty() && length.size() <= 18 &&
                          length.find_first_not_of("0123456789") == std::string::npos;
      if (!digits) {
        refuseAndClose(res, 400, "bad_request");
        return HandlerResponse::Handled;
      }
      if (std::stoull(length) > config_.limits.maxBodyBytes) {
        refuseAndClose(res, 413, "payload_too_large");
        return HandlerResponse::Handled;
      }
    }
    return HandlerResponse::Unhandled;
  });

  server_->set_post_routing_handler([this, allowed](const Request& req, Response& res) {
    res.set_header("Vary", "Origin");
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (allowed(origin)) res.set_header("Access-Control-Allow-Origin", origin);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    if (!config_.tlsCert.empty()) {
      res.set_header("Strict-Transport-Security", "max-age=31536000");
    }
  });

  // Every refusal carries a JSON body with an error code, also those of the HTTP library.
  server_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
        if (!res.body.empty()) return HandlerResponse::Unhandled;
        sendError(res, res.status, codeForStatus(res.status));
        return HandlerResponse::Handled;
      }));

  server_->set_exception_handler([](const Request& req, Response& res, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const ApiError& refusal) {
      sendError(res, refusal.status(), refusal.code());
      if (refusal.retryAfterSeconds() > 0) {
        res.set_header("Retry-After", std::to_string(refusal.retryAfterSeconds()));
      }
    } catch (const std::exception& failure) {
      // The path only: queries and bodies may hold secrets.
      std::cerr << "internal error on " << req.method << " " << req.path << ": " << failure.what()
                << "\n";
      sendError(res, 500, "internal_error");
    } catch (...) {
      std::cerr << "internal error on " << req.method << " " << req.path << "\n";
      sendError(res, 500, "internal_error");
    }
  });
}

void HttpServer::addRoutes() {
  auto& s = *server_;
  const bool trustForwarded = config_.trustForwardedFor;
  const auto client = [trustForwarded](const Request& req) {
    if (trustForwarded && req.has_header("X-Forwarded-For")) {
      const std::string chain = req.get_header_value("X-Forwarded-For");
      const auto comma = chain.rfind(',');
      std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
      last.erase(0, last.find_first_not_of(' '));
      if (!last.empty()) return last;
    }
    return req.remote_addr;
  };
  // Handlers of signed-in requests get the session the bearer token belongs to.
  const auto signedIn = [this](auto handler) {
    return [this, handler](const Request& req, Response& res) {
      handler(req, res, accounts_.authenticate(bearerToken(req)));
    };
  };
  const auto answer = [](Response& res, JsonAnswer reply) {
    // Refusals go through the error handler, which looks at the body: they are sent whole.
    if (!reply.document || reply.status >= 400) {
      sendJson(res, reply.status, reply.text());
      return;
    }
    // The shared document is written to the socket from where it is kept, not copied.
    res.status = reply.status;
    const std::size_t length = reply.body.size() + reply.document->size() + reply.after.size();
    auto pieces = std::make_shared<JsonAnswer>(std::move(reply));
    res.set_content_provider(
        length, "application/json",
        [pieces](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
          // Writes `wanted` bytes from `offset` of the three pieces laid end to end.
          const std::array<const std::string*, 3> all{&pieces->body, pieces->document.get(),
                                                      &pieces->after};
          for (const std::string* piece : all) {
            if (wanted == 0) break;
            if (offset >= piece->size()) {
              offset -= piece->size();
              continue;
            }
            const std::size_t count = std::min(wanted, piece->size() - offset);
            if (!sink.write(piece->data() + offset, count)) return false;
            wanted -= count;
            offset = 0;
          }
          return true;
        });
  };

  s.Get("/healthz", [](const Request&, Response& res) { sendJson(res, 200, std::string(kOk)); });

  s.Get("/api/auth/oauth", [](const Request&, Response& res) {
    sendJson(res, 200,
             R"({"providers":{"vk":false,"yandex":false,"google":false},"telegram":false})");
  });
  const auto notConfigured = [](const Request&, Response& res) {
    sendError(res, 503, "not_configured");
  };
  s.Post("/api/auth/telegram/start", notConfigured);
  s.Post("/api/auth/telegram/check", notConfigured);
  s.Get(R"(/api/auth/oauth/(vk|yandex|google)/start)", notConfigured);

  s.Post("/api/auth/register", [this, client](const Request& req, Response& res) {
    const auto body = RequestBody::parse(req.body);
    const auto signIn = accounts_.registerWithEmail(
        body.textOrEmpty("email"), body.textOrEmpty("password"), body.text("name"), client(req));
    sendJson(res, 200, tokenAnswer(signIn));
  });
  s.Post("/api/auth/login", [this, client](const Request& req, Response& res) {
    const auto body = RequestBody::parse(req.body);
    const auto signIn = accounts_.signInWithEmail(body.textOrEmpty("email"),
                                                  body.textOrEmpty("password"), client(req));
    sendJson(res, 200, tokenAnswer(signIn));
  });
  s.Post("/api/auth/phone/start", [this, client](const Request& req, Response& res) {
    const auto body = RequestBody::parse(req.body);
    const auto request = accounts_.requestPhoneCode(body.textOrEmpty("phone"), client(req));
    std::string out = R"({"ok":true)";
    if (request.testCode) out += R"(,"testCode":")" + *request.testCode + "\"";
    sendJson(res, 200, out + "}");
  });
  s.Post("/api/auth/phone/verify", [this](const Request& req, Response& res) {
    const auto body = RequestBody::parse(req.body);
    const auto signIn =
        accounts_.verifyPhoneCode(body.textOrEmpty("phone"), body.textOrEmpty("code"));
    sendJson(res, 200, tokenAnswer(signIn));
  });
  s.Post("/api/auth/refresh", [this](const Request& req, Response& res) {
    const auto body = RequestBody::parse(req.body);
    const auto renewed = accounts_.renew(body.textOrEmpty("refresh"));
    std::string out = "{\"access\":";
    appendJsonString(out, renewed.access);
    out += ",\"refresh\":";
    appendJsonString(out, renewed.refresh);
    sendJson(res, 200, out + "}");
  });
  s.Post("/api/auth/logout", [this](const Request& req, Response& res) {
    const auto body = RequestBody::parse(req.body);
    if (const auto token = body.text("refresh"); token && !token->empty()) {
      accounts_.signOut(*token);
    }
    sendJson(res, 200, std::string(kOk));
  });

  s.Get("/api/me", signedIn([this](const Request&, Response& res, const Principal& who) {
          sendJson(res, 200, userJson(accounts_.me(who)));
        }));
  s.Post("/api/me/profile",
         signedIn([this](const Request& req, Response& res, const Principal& who) {
           const auto body = RequestBody::parse(req.body);
           ProfileUpdate update;
           if (body.has("name")) update.name = body.textOrEmpty("name");
           if (body.has("avatar")) update.avatar = body.text("avatar");
           sendJson(res, 200, userAnswer(accounts_.updateProfile(who, update)));
         }));
  s.Post("/api/me/attach-email",
         signedIn([this](const Request& req, Response& res, const Principal& who) {
           const auto body = RequestBody::parse(req.body);
           const auto account =
               accounts_.attachEmail(who, body.textOrEmpty("email"), body.textOrEmpty("password"));
           sendJson(res, 200, userAnswer(account));
         }));
  s.Post("/api/me/attach-phone",
         signedIn([this](const Request& req, Response& res, const Principal& who) {
           const auto body = RequestBody::parse(req.body);
           const auto account =
               accounts_.attachPhone(who, body.textOrEmpty("phone"), body.textOrEmpty("code"));
           sendJson(res, 200, userAnswer(account));
         }));
  s.Post("/api/me/delete",
         signedIn([this](const Request& req, Response& res, const Principal& who) {
           const auto body = RequestBody::parse(req.body);
           accounts_.deleteAccount(who, body.textOrEmpty("password"));
           sendJson(res, 200, std::string(kOk));
         }));

  s.Get("/api/sync", signedIn([this, answer](const Request&, Response& res, const Principal& who) {
          answer(res, sync_.pull(who.account));
        }));
  s.Put("/api/sync",
        signedIn([this, answer](const Request& req, Response& res, const Principal& who) {
          answer(res, sync_.push(who.account, req.body));
        }));
  s.Get("/api/sync/history",
        signedIn([this, answer](const Request&, Response& res, const Principal& who) {
          answer(res, sync_.history(who.account));
        }));
  s.Get(R"(/api/sync/history/(\d{1,18}))",
        signedIn([this, answer](const Request& req, Response& res, const Principal& who) {
          answer(res, sync_.historyCopy(who.account, std::stoll(req.matches[1])));
        }));
  s.Post("/api/sync/restore",
         signedIn([this, answer](const Request& req, Response& res, const Principal& who) {
           const auto id = RequestBody::parse(req.body).integer("id");
           if (!id) throw ApiError(400, "bad_request");
           answer(res, sync_.restore(who.account, *id));
         }));

  if (config_.benchRoutes) {
    // The baseline: the same bytes in and out as the sync routes, with no token, no check and
    // no database. PUT keeps the body in memory; GET answers it.
    auto kept = std::make_shared<std::pair<std::mutex, std::string>>();
    kept->second = std::string(kOk);
    s.Get("/bench/trivial", [kept](const Request&, Response& res) {
      std::lock_guard lock(kept->first);
      sendJson(res, 200, kept->second);
    });
    s.Put("/bench/trivial", [kept](const Request& req, Response& res) {
      {
        std::lock_guard lock(kept->first);
        kept->second = req.body;
      }
      sendJson(res, 200, std::string(kOk));
    });
  }
}

}  // namespace vorenta::server
