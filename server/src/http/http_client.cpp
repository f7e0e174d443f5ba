#include "http/http_client.hpp"

#include <netdb.h>
#include <sys/socket.h>

// Asio's awaitable.hpp uses std::exchange without including <utility> in Boost 1.74.
#include <utility>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vorenta::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Deadline = std::chrono::steady_clock::time_point;

namespace {

// Lookups left running past their call's deadline each hold a thread until the resolver gives
// up; beyond this many, new calls fail at once instead of piling up threads.
constexpr int kMaxLookupsInFlight = 32;
std::atomic<int> lookupsInFlight{0};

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
  const auto slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  parts.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (parts.target.starts_with('?')) parts.target.insert(0, "/");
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
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
  parts.host = authority;
  return parts;
}

std::optional<std::vector<std::string>> systemLookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::vector<std::string> addresses;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) == 0) {
      addresses.emplace_back(text);
    }
  }
  freeaddrinfo(found);
  return addresses;
}

// What a lookup thread hands back; shared, since the call may have given up on it.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable_any done;
  bool finished = false;
  std::optional<std::vector<std::string>> addresses;
};

// Runs the lookup on a thread of its own, so the call waits only until its deadline.
std::variant<std::vector<std::string>, std::string> lookUp(const std::string& host,
                                                           const ClientLimits& limits,
                                                           Deadline deadline) {
  boost::system::error_code notLiteral;
  asio::ip::make_address(host, notLiteral);
  if (!notLiteral) return std::vector<std::string>{host};
  if (lookupsInFlight.fetch_add(1) >= kMaxLookupsInFlight) {
    --lookupsInFlight;
    return std::string("too many name lookups under way");
  }
  auto pending = std::make_shared<PendingLookup>();
  const NameLookup lookup = limits.lookup ? limits.lookup : NameLookup(systemLookup);
  std::thread([pending, lookup, host] {
    auto addresses = lookup(host);
    {
      const std::lock_guard lock(pending->mutex);
      pending->addresses = std::move(addresses);
      pending->finished = true;
    }
    pending->done.notify_all();
    --lookupsInFlight;
  }).detach();
  std::unique_lock lock(pending->mutex);
  std::stop_token stop = limits.stop;
  if (!pending->done.wait_until(lock, stop, deadline, [&] { return pending->finished; })) {
    return std::string(stop.stop_requested() ? "stopped" : "name lookup timed out");
  }
  if (!pending->addresses || pending->addresses->empty()) {
    return std::string("name not found");
  }
  return *pending->addresses;
}

template <class Stream>
asio::awaitable<ClientAnswer> exchange(Stream& stream, const Url& url, const std::string& method,
                                       const HeaderList& headers, const std::string& body,
                                       std::size_t maxAnswerBytes) {
  http::request<http::string_body> request{http::string_to_verb(method), url.target, 11};
  request.set(http::field::host, url.host);
  for (const auto& [name, value] : headers) request.insert(name, value);
  request.body() = body;
  request.prepare_payload();
  co_await http::async_write(stream, request, asio::use_awaitable);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(16 << 10);
  parser.body_limit(maxAnswerBytes);
  // An answer to HEAD names the length of a body it does not carry.
  parser.skip(request.method() == http::verb::head);
  // The head on its own first: Beast 1.74 checks a Content-Length against the limit only when
  // the head ends a read that is not eager, and async_read reads eagerly.
  co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
  co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
  ClientAnswer answer{static_cast<int>(parser.get().result_int()), {}, parser.get().body()};
  for (const auto& field : parser.get()) {
    answer.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  co_return answer;
}

asio::awaitable<ClientAnswer> call(const Url& url, std::vector<tcp::endpoint> endpoints,
                                   const std::string& method, const HeaderList& headers,
                                   const std::string& body, std::size_t maxAnswerBytes,
                                   Deadline deadline) {
  auto executor = co_await asio::this_coro::executor;
  beast::tcp_stream plain(executor);
  // One deadline for connecting, the handshake and the whole exchange.
  plain.expires_at(deadline);
  co_await plain.async_connect(endpoints, asio::use_awaitable);
  if (!url.secure) {
    co_return co_await exchange(plain, url, method, headers, body, maxAnswerBytes);
  }

  asio::ssl::context context(asio::ssl::context::tls_client);
  context.set_default_verify_paths();
  context.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> secure(std::move(plain), context);
  secure.set_verify_callback(asio::ssl::host_name_verification(url.host));
  if (!SSL_set_tlsext_host_name(secure.native_handle(), url.host.c_str())) {
    throw std::runtime_error("cannot set the TLS server name");
  }
  co_await secure.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
  co_return co_await exchange(secure, url, method, headers, body, maxAnswerBytes);
}

}  // namespace

std::variant<ClientAnswer, std::string> sendHttpRequest(const std::string& method,
                                                        const std::string& url,
                                                        const HeaderList& headers,
                                                        const std::string& body,
                                                        const ClientLimits& limits) {
  const auto parts = parseUrl(url);
  if (!parts) return std::string("not an http or https address");
  const Deadline deadline = std::chrono::steady_clock::now() + limits.timeout;
  auto addresses = lookUp(parts->host, limits, deadline);
  if (auto* failure = std::get_if<std::string>(&addresses)) return std::move(*failure);
  unsigned long port = 0;
  try {
    port = std::stoul(parts->port);
  } catch (const std::exception&) {
    return std::string("not a port number");
  }
  if (port == 0 || port > 65535) return std::string("not a port number");
  std::vector<tcp::endpoint> endpoints;
  for (const auto& address : std::get<std::vector<std::string>>(addresses)) {
    boost::system::error_code unreadable;
    const auto ip = asio::ip::make_address(address, unreadable);
    if (!unreadable) endpoints.emplace_back(ip, static_cast<unsigned short>(port));
  }
  if (endpoints.empty()) return std::string("name not found");

  asio::io_context io;
  std::variant<ClientAnswer, std::string> result = std::string("timed out");
  bool finished = false;
  asio::co_spawn(
      io,
      call(*parts, std::move(endpoints), method, headers, body, limits.maxAnswerBytes, deadline),
      [&](const std::exception_ptr& failure, ClientAnswer answer) {
        finished = true;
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
  // The stream's deadline ends the exchange; the slices let a stop request end it sooner.
  constexpr auto kSlice = std::chrono::milliseconds(100);
  const Deadline giveUp = deadline + std::chrono::seconds(1);
  while (!finished && std::chrono::steady_clock::now() < giveUp) {
    if (limits.stop.stop_requested()) return std::string("stopped");
    io.run_for(kSlice);
    if (io.stopped() && !finished) break;
  }
  return result;
}

}  // namespace vorenta::server
