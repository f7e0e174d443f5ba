#include "http_client.hpp"

// Asio's awaitable.hpp uses std::exchange without including <utility> in Boost 1.74.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace vorenta::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kMaxAnswerBytes = std::size_t{8} << 20;

struct Url {
  bool secure = false;
  std::string host;
  std::string port;
  std::string target;
};

std::optional<Url> parseUrl(const std::string& url) {
  Url parts;
  std::string rest;
  if (url.starts_with("https://")) {
    parts.secure = true;
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  const auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  parts.target = slash == std::string::npos ? "/" : rest.substr(slash);
  parts.port = parts.secure ? "443" : "80";
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    parts.port = authority.substr(colon + 1);
    authority.resize(colon);
  }
  if (authority.size() >= 2 && authority.front() == '[' && authority.back() == ']') {
    authority = authority.substr(1, authority.size() - 2);
  }
  if (authority.empty()) return std::nullopt;
  parts.host = authority;
  return parts;
}

template <class Stream>
asio::awaitable<ClientAnswer> exchange(Stream& stream, const Url& url, const std::string& method,
                                       const HeaderList& headers, const std::string& body) {
  http::request<http::string_body> request{http::string_to_verb(method), url.target, 11};
  request.set(http::field::host, url.host);
  for (const auto& [name, value] : headers) request.insert(name, value);
  request.body() = body;
  request.prepare_payload();
  co_await http::async_write(stream, request, asio::use_awaitable);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kMaxAnswerBytes);
  // An answer to HEAD names the length of a body it does not carry.
  parser.skip(request.method() == http::verb::head);
  co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
  ClientAnswer answer{static_cast<int>(parser.get().result_int()), {}, parser.get().body()};
  for (const auto& field : parser.get()) {
    answer.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  co_return answer;
}

asio::awaitable<ClientAnswer> call(const Url& url, const std::string& method,
                                   const HeaderList& headers, const std::string& body,
                                   std::chrono::milliseconds timeout) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  const auto found = co_await resolver.async_resolve(url.host, url.port, asio::use_awaitable);
  beast::tcp_stream plain(executor);
  plain.expires_after(timeout);
  co_await plain.async_connect(found, asio::use_awaitable);
  if (!url.secure) co_return co_await exchange(plain, url, method, headers, body);

  asio::ssl::context context(asio::ssl::context::tls_client);
  context.set_default_verify_paths();
  context.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> secure(std::move(plain), context);
  secure.set_verify_callback(asio::ssl::host_name_verification(url.host));
  if (!SSL_set_tlsext_host_name(secure.native_handle(), url.host.c_str())) {
    throw std::runtime_error("cannot set the TLS server name");
  }
  co_await secure.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
  co_return co_await exchange(secure, url, method, headers, body);
}

}  // namespace

std::variant<ClientAnswer, std::string> sendHttpRequest(const std::string& method,
                                                        const std::string& url,
                                                        const HeaderList& headers,
                                                        const std::string& body,
                                                        std::chrono::milliseconds timeout) {
  const auto parts = parseUrl(url);
  if (!parts) return std::string("not an http or https address");
  asio::io_context io;
  std::variant<ClientAnswer, std::string> result = std::string("no answer");
  asio::co_spawn(io, call(*parts, method, headers, body, timeout),
                 [&result](const std::exception_ptr& failure, ClientAnswer answer) {
                   if (!failure) {
                     result = std::move(answer);
                     return;
                   }
                   try {
                     std::rethrow_exception(failure);
                   } catch (const std::exception& error) {
                     result = std::string(error.what());
                   }
                 });
  // The stream's own deadline covers connecting and the exchange; this bounds the rest.
  io.run_for(timeout + std::chrono::seconds(1));
  return result;
}

}  // namespace vorenta::server
