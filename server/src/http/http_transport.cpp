#include "http/http_transport.hpp"

// Asio's awaitable.hpp uses std::exchange without including <utility> in Boost 1.74.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vorenta::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kReadChunk = 16 << 10;
// After a refusal the rest of what the client sends is read and dropped for a moment before
// closing: closing with unread data would reset the connection, and the client could lose the
// answer. None of it is ever parsed.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = std::size_t{1} << 20;

auto onError(error_code& ec) {
  return asio::redirect_error(asio::use_awaitable, ec);
}

std::chrono::milliseconds millis(Millis value) {
  return std::chrono::milliseconds(value);
}

// An answer's body on the wire: the three pieces of AnswerBody, written together with the head
// in one gathered write.
struct PiecesBody {
  using value_type = AnswerBody;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = std::array<asio::const_buffer, 3>;

    template <bool isRequest, class Fields>
    writer(const http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

    void init(error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(error_code& ec) {
      ec = {};
      if (done_) return boost::none;
      done_ = true;
      const std::string* shared = body_.shared.get();
      return std::make_pair(
          const_buffers_type{
              asio::const_buffer(body_.before.data(), body_.before.size()),
              shared ? asio::const_buffer(shared->data(), shared->size()) : asio::const_buffer(),
              asio::const_buffer(body_.after.data(), body_.after.size())},
          false);
    }

   private:
    const value_type& body_;
    bool done_ = false;
  };
};

// Runs `work` on the worker pool and resumes the calling coroutine on its own executor with the
// answer. The event loop counts the work as outstanding meanwhile, so it does not end under it.
template <typename Work>
asio::awaitable<HttpAnswer> onWorkers(asio::thread_pool& workers, Work work) {
  auto initiation = [&workers](auto handler, Work job) {
    auto home = asio::prefer(asio::get_associated_executor(handler),
                             asio::execution::outstanding_work.tracked);
    asio::post(workers, [handler = std::move(handler), job = std::move(job),
                         home = std::move(home)]() mutable {
      HttpAnswer answer = job();
      asio::post(home, [handler = std::move(handler), answer = std::move(answer)]() mutable {
        std::move(handler)(std::move(answer));
      });
    });
  };
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(HttpAnswer)>(
      std::move(initiation), asio::use_awaitable, std::move(work));
}

bool isMalformed(const error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_target).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message &&
         ec != http::error::header_limit && ec != http::error::body_limit;
}

HttpRequest headOf(const http::request<http::empty_body>& message, const std::string& remote) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.remoteAddress = remote;
  return request;
}

class Connection {
 public:
  virtual ~Connection() = default;
  virtual asio::any_io_executor executor() = 0;
  /// On the connection's own strand: the server is stopping.
  virtual void wrapUp() = 0;
};

}  // namespace

struct HttpTransport::State {
  State(TransportSettings config, HttpHandlers callbacks)
      : settings(std::move(config)),
        handlers(std::move(callbacks)),
        workers(static_cast<std::size_t>(std::max(1, settings.workers))),
        acceptStrand(asio::make_strand(loop)),
        acceptor(acceptStrand),
        room(acceptStrand),
        graceTimer(acceptStrand) {}

  asio::awaitable<void> acceptConnections();
  void startConnection(tcp::socket socket);
  template <class Session>
  void launch(std::shared_ptr<Session> session);
  void connectionEnded(Connection* connection);
  void beginStop();

  TransportSettings settings;
  HttpHandlers handlers;
  std::optional<asio::ssl::context> tls;

  std::atomic<bool> stopping{false};
  std::atomic<SteadyClock::rep> stopDeadline{0};  // Clock ticks, set before `stopping`

  std::mutex mutex;  // guards `connections`
  std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;

  // Destroyed in reverse order: the loop and what runs on it go before the registry above, so
  // a connection ending while the loop is torn down still finds it.
  asio::thread_pool workers;
  asio::io_context loop;
  asio::strand<asio::io_context::executor_type> acceptStrand;
  tcp::acceptor acceptor;
  int open = 0;                 // connections being served; on acceptStrand only
  bool waitingForRoom = false;  // on acceptStrand only
  asio::steady_timer room;
  asio::steady_timer graceTimer;
};

namespace {

using State = HttpTransport::State;

template <class Stream>
class Session final : public Connection, public std::enable_shared_from_this<Session<Stream>> {
 public:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  Session(State& state, Stream stream, std::string remote)
      : state_(state), stream_(std::move(stream)), remote_(std::move(remote)) {}

  asio::awaitable<void> run() {
    bool open = co_await handshake();
    while (open) open = co_await serveOne();
    tcp().close();
    state_.connectionEnded(this);
  }

  asio::any_io_executor executor() override { return tcp().get_executor(); }

  // An idle connection ends now, and so does a request still arriving: waiting for the rest of
  // it could take the whole grace time, and it would be refused anyway. A request being
  // answered ends after its answer is written.
  void wrapUp() override {
    if (phase_ == Phase::Idle || phase_ == Phase::Reading) tcp().close();
  }

 private:
  enum class Phase { Idle, Reading, Working, Closing };
  // An answer to HEAD is the head GET would have, Content-Length included, and no body.
  enum class Body { Sent, Omitted };

  static Body bodyFor(const HttpRequest* request) {
    return request && request->method == "HEAD" ? Body::Omitted : Body::Sent;
  }

  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }
  const HttpLimits& limits() const { return state_.settings.limits; }
  SteadyClock::time_point stopDeadline() const {
    return SteadyClock::time_point(SteadyClock::duration(state_.stopDeadline.load()));
  }

  asio::awaitable<bool> handshake() {
    if constexpr (kTls) {
      tcp().expires_after(millis(limits().requestTimeout));
      error_code ec;
      co_await stream_.async_handshake(asio::ssl::stream_base::server, onError(ec));
      co_return !ec;
    } else {
      co_return true;
    }
  }

  // Reads, answers and writes one request; false when the connection is done.
  asio::awaitable<bool> serveOne() {
    error_code ec;
    if (buffer_.size() == 0) {
      phase_ = Phase::Idle;
      if (state_.stopping) co_return false;
      tcp().expires_after(millis(limits().idleTimeout));
      const std::size_t read =
          co_await stream_.async_read_some(buffer_.prepare(kReadChunk), onError(ec));
      if (ec) co_return false;
      buffer_.commit(read);
    }
    // From the first byte on, the whole request has one deadline: a client trickling its
    // head or body gains nothing by it.
    phase_ = Phase::Reading;
    auto deadline = SteadyClock::now() + millis(limits().requestTimeout);
    if (state_.stopping) deadline = std::min(deadline, stopDeadline());
    tcp().expires_at(deadline);

    http::request_parser<http::empty_body> head;
    head.header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
    head.body_limit(std::numeric_limits<std::uint64_t>::max());  // decided below, per request
    co_await http::async_read_header(stream_, buffer_, head, onError(ec));
    if (ec == http::error::header_limit) co_return co_await refuse(431, nullptr);
    if (isMalformed(ec)) co_return co_await refuse(400, nullptr);
    if (ec) co_return false;

    HttpRequest request = headOf(head.get(), remote_);
    if (request.headers.size() > static_cast<std::size_t>(limits().maxHeaders)) {
      co_return co_await refuse(431, &request);
    }
    if (auto refusal = state_.handlers.screen(request)) {
      co_return co_await answerAndClose(std::move(*refusal), &request);
    }
    // Only bodies of a declared length: a chunked body would have to be read before its size
    // is known.
    if (request.header("Transfer-Encoding")) co_return co_await refuse(411, &request);
    const auto length = head.content_length();
    if (length && *length > state_.settings.maxBodyBytes) {
      co_return co_await refuse(413, &request);
    }
    const bool keepAlive = head.keep_alive();
    if (length && *length > 0) {
      // A client that asked first (curl does for bodies over 1 KiB) would otherwise wait a
      // second before sending the body. Refusals above already answered without it.
      if (const auto expect = request.header("Expect");
          expect &&
          beast::iequals(beast::string_view(expect->data(), expect->size()), "100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        co_await asio::async_write(stream_, asio::buffer(kContinue), onError(ec));
        if (ec) co_return false;
      }
      http::request_parser<http::string_body> whole(std::move(head));
      whole.body_limit(state_.settings.maxBodyBytes);
      co_await http::async_read(stream_, buffer_, whole, onError(ec));
      if (ec) co_return false;
      request.body = std::move(whole.get().body());
    }
    // The server began stopping just as the last bytes came and closed the connection: the
    // request goes unanswered, so it is not run either.
    if (!tcp().socket().is_open()) co_return false;

    phase_ = Phase::Working;
    const Body body = bodyFor(&request);
    // A named job, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    auto job = [&handlers = state_.handlers, request = std::move(request)] {
      try {
        return handlers.answer(request);
      } catch (...) {
        return handlers.refuse(500, &request);
      }
    };
    HttpAnswer answer = co_await onWorkers(state_.workers, std::move(job));
    const bool again = keepAlive && !state_.stopping;
    const bool written = co_await write(std::move(answer), again, body);
    if (!written) co_return false;
    if (!again) co_await closeGently();
    co_return again;
  }

  asio::awaitable<bool> refuse(int status, const HttpRequest* head) {
    co_return co_await answerAndClose(state_.handlers.refuse(status, head), head);
  }

  // Refusals come before the body is read, so the connection cannot carry another request.
  asio::awaitable<bool> answerAndClose(HttpAnswer answer, const HttpRequest* head) {
    const bool written = co_await write(std::move(answer), false, bodyFor(head));
    if (written) co_await closeGently();
    co_return false;
  }

  asio::awaitable<bool> write(HttpAnswer answer, bool keepAlive, Body body) {
    http::response<PiecesBody> message{static_cast<http::status>(answer.status), 11};
    for (const auto& [name, value] : answer.headers) message.insert(name, value);
    message.body() = std::move(answer.body);
    message.keep_alive(keepAlive);
    message.prepare_payload();
    tcp().expires_after(millis(limits().requestTimeout));
    error_code ec;
    http::response_serializer<PiecesBody> serializer(message);
    if (body == Body::Omitted) {
      co_await http::async_write_header(stream_, serializer, onError(ec));
    } else {
      co_await http::async_write(stream_, serializer, onError(ec));
    }
    co_return !ec;
  }

  // Ends the connection so the client reads the whole answer: for TLS a close_notify, else a
  // half-close, then what the client still sends is dropped for a moment, never parsed.
  asio::awaitable<void> closeGently() {
    phase_ = Phase::Closing;
    error_code ec;
    auto until = SteadyClock::now() + kLingerTime;
    if (state_.stopping) until = std::min(until, stopDeadline());
    tcp().expires_at(until);
    if constexpr (kTls) {
      co_await stream_.async_shutdown(onError(ec));
    } else {
      tcp().socket().shutdown(tcp::socket::shutdown_send, ec);
      std::vector<char> sink(kReadChunk);
      for (std::size_t dropped = 0; !ec && dropped < kLingerBytes;) {
        dropped += co_await tcp().async_read_some(asio::buffer(sink), onError(ec));
      }
    }
    tcp().close();
  }

  State& state_;
  Stream stream_;
  std::string remote_;
  beast::flat_buffer buffer_;
  Phase phase_ = Phase::Reading;
};

}  // namespace

asio::awaitable<void> State::acceptConnections() {
  while (!stopping) {
    if (open >= settings.limits.maxConnections) {
      // Full: new connections wait in the kernel's accept queue until one ends.
      waitingForRoom = true;
      room.expires_at(SteadyClock::time_point::max());
      error_code ignored;
      co_await room.async_wait(onError(ignored));
      waitingForRoom = false;
      continue;
    }
    error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(loop), onError(ec));
    if (stopping || ec == asio::error::operation_aborted) break;
    if (ec) {
      // Out of descriptors, most likely: wait a moment rather than spin.
      std::cerr << "vorenta-server: accept failed: " << ec.message() << "\n";
      asio::steady_timer pause(acceptStrand, std::chrono::milliseconds(100));
      co_await pause.async_wait(onError(ec));
      continue;
    }
    ++open;
    startConnection(std::move(socket));
  }
}

void State::startConnection(tcp::socket socket) {
  error_code ec;
  // Head and body of an answer leave in one write; nothing is gained by waiting for more.
  socket.set_option(tcp::no_delay(true), ec);
  const auto peer = socket.remote_endpoint(ec);
  std::string remote = ec ? std::string() : peer.address().to_string();

  if (tls) {
    launch(std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
        *this, beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), std::move(remote)));
  } else {
    launch(std::make_shared<Session<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)),
                                                        std::move(remote)));
  }
}

template <class Session>
void State::launch(std::shared_ptr<Session> session) {
  {
    std::lock_guard lock(mutex);
    connections.emplace(session.get(), session);
  }
  // The session stays alive as long as its coroutine runs.
  auto executor = session->executor();
  asio::co_spawn(executor, session->run(), [session](const std::exception_ptr& failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      std::cerr << "vorenta-server: connection failed: " << error.what() << "\n";
    }
  });
}

void State::connectionEnded(Connection* connection) {
  {
    std::lock_guard lock(mutex);
    connections.erase(connection);
  }
  asio::post(acceptStrand, [this] {
    --open;
    if (waitingForRoom) room.cancel();
    if (stopping && open == 0) graceTimer.cancel();
  });
}

void State::beginStop() {
  if (stopping) return;
  const auto grace = millis(settings.limits.shutdownGrace);
  stopDeadline = (SteadyClock::now() + grace).time_since_epoch().count();
  stopping = true;
  error_code ignored;
  acceptor.close(ignored);
  room.cancel();
  // Past the grace time the loop stops whatever is still running.
  graceTimer.expires_after(grace + std::chrono::milliseconds(200));
  graceTimer.async_wait([this](error_code ec) {
    if (!ec) loop.stop();
  });
  if (open == 0) graceTimer.cancel();
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(mutex);
    for (const auto& [key, weak] : connections) {
      if (auto connection = weak.lock()) live.push_back(std::move(connection));
    }
  }
  for (auto& connection : live) {
    asio::post(connection->executor(), [connection] { connection->wrapUp(); });
  }
}

HttpTransport::HttpTransport(TransportSettings settings, HttpHandlers handlers)
    : state_(std::make_unique<State>(std::move(settings), std::move(handlers))) {
  if (!state_->settings.tlsCert.empty()) {
    try {
      auto& tls = state_->tls.emplace(asio::ssl::context::tls_server);
      tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                      asio::ssl::context::no_tlsv1_1);
      tls.use_certificate_chain_file(state_->settings.tlsCert);
      tls.use_private_key_file(state_->settings.tlsKey, asio::ssl::context::pem);
    } catch (const boost::system::system_error&) {
      throw std::runtime_error("the TLS certificate or key could not be loaded");
    }
  }
}

HttpTransport::~HttpTransport() = default;

int HttpTransport::bind(const std::string& host, int port) {
  error_code ec;
  tcp::resolver resolver(state_->loop);
  const auto found = resolver.resolve(host, std::to_string(port),
                                      tcp::resolver::numeric_service | tcp::resolver::passive, ec);
  if (ec || found.empty()) return -1;
  const tcp::endpoint endpoint = found.begin()->endpoint();
  auto& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  // The kernel's own maximum: bursts of new connections queue instead of being dropped.
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return -1;
  return acceptor.local_endpoint().port();
}

void HttpTransport::serve(const std::function<void()>& abandonWork) {
  State& state = *state_;
  asio::co_spawn(state.acceptStrand, state.acceptConnections(), asio::detached);
  const int wanted = state.settings.threads > 0
                         ? state.settings.threads
                         : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
  std::vector<std::thread> threads;
  for (int i = 1; i < wanted; ++i) threads.emplace_back([&state] { state.loop.run(); });
  state.loop.run();
  for (auto& thread : threads) thread.join();
  // Work that outlived the grace time (a database call waiting on a lock) would hold the
  // process up for as long as it takes.
  if (abandonWork) abandonWork();
  state.workers.join();
}

void HttpTransport::stop() {
  asio::post(state_->acceptStrand, [state = state_.get()] { state->beginStop(); });
}

}  // namespace vorenta::server
