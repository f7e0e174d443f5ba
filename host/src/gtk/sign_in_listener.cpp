#include "sign_in_listener.hpp"

#include <sys/random.h>

#include <array>
#include <mutex>

#include "vorenta/percent_encoding.hpp"

namespace vorenta::host::gtk {
namespace {

constexpr guint kOpenSeconds = 5 * 60;
constexpr gsize kMaxRequestHead = gsize{16} * 1024;
constexpr gint kReadTimeoutSeconds = 10;

// Random bytes from the kernel; none when it gives fewer.
std::optional<std::string> randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

// 128 random bits as hex: the path nobody else can guess.
std::string hexPath(std::string_view bytes) {
  return "/" + hexEncode(bytes);
}

// RFC 7636's S256 of the verifier.
std::string challengeOf(const std::string& verifier) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(verifier.data()),
                    static_cast<gssize>(verifier.size()));
  std::array<guint8, 32> digest{};
  gsize size = digest.size();
  g_checksum_get_digest(checksum, digest.data(), &size);
  g_checksum_free(checksum);
  return base64Url(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

std::string readRequestHead(GInputStream* input) {
  std::string head;
  std::array<char, 2048> chunk{};
  while (head.size() < kMaxRequestHead && head.find("\r\n\r\n") == std::string::npos) {
    const gssize read = g_input_stream_read(input, chunk.data(), chunk.size(), nullptr, nullptr);
    if (read <= 0) break;
    head.append(chunk.data(), static_cast<std::size_t>(read));
  }
  return head;
}

// Answers and closes gently: the write side first, then whatever the client still sends is read
// until it hangs up, so the close never resets the connection before the answer is read.
void answerAndClose(GSocketConnection* connection, std::string_view status, std::string_view body) {
  GIOStream* stream = G_IO_STREAM(connection);
  GOutputStream* output = g_io_stream_get_output_stream(stream);
  const std::string response = "HTTP/1.1 " + std::string(status) +
                               "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(body.size()) +
                               "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
                               std::string(body);
  g_output_stream_write_all(output, response.data(), response.size(), nullptr, nullptr, nullptr);
  GSocket* socket = g_socket_connection_get_socket(connection);
  g_socket_shutdown(socket, FALSE, TRUE, nullptr);
  // A client that keeps the connection open is not waited for long.
  g_socket_set_timeout(socket, 1);
  std::array<char, 512> rest{};
  GInputStream* input = g_io_stream_get_input_stream(stream);
  while (g_input_stream_read(input, rest.data(), rest.size(), nullptr, nullptr) > 0) {
  }
  g_io_stream_close(stream, nullptr, nullptr);
}

}  // namespace

// What the worker thread that reads requests shares with the main thread.
struct SignInListener::Shared {
  std::string path;
  int port = 0;
  std::string state;
  ResultHandler onResult;
  std::mutex lock;
  bool taken = false;   ///< a result has been read; later requests get 404
  bool closed = false;  ///< the listener is gone; a result still in flight is dropped
};

namespace {

struct Delivery {
  std::shared_ptr<SignInListener::Shared> shared;
  SignInReturn result;
};

gboolean deliverOnMainThread(gpointer data) {
  const std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  auto& shared = *delivery->shared;
  {
    const std::lock_guard guard(shared.lock);
    if (shared.closed) return G_SOURCE_REMOVE;
  }
  // Copied first: the handler usually destroys the listener that owns `shared`.
  const auto onResult = shared.onResult;
  onResult(delivery->result);
  return G_SOURCE_REMOVE;
}

// Runs on the service's worker thread, so a slow or silent client never blocks the window.
gboolean onRequest(GThreadedSocketService* /*service*/, GSocketConnection* connection,
                   GObject* /*source*/, gpointer data) {
  const auto shared = *static_cast<std::shared_ptr<SignInListener::Shared>*>(data);
  g_socket_set_timeout(g_socket_connection_get_socket(connection), kReadTimeoutSeconds);
  GIOStream* stream = G_IO_STREAM(connection);
  const std::string head = readRequestHead(g_io_stream_get_input_stream(stream));
  auto result = readSignInReturn(head, shared->path, shared->port, shared->state);
  {
    const std::lock_guard guard(shared->lock);
    if (shared->taken || shared->closed) result.reset();
    if (result) shared->taken = true;
  }
  if (!result) {
    answerAndClose(connection, "404 Not Found", "");
    return TRUE;
  }
  answerAndClose(connection, "200 OK", signInDonePage());
  auto delivery = std::make_unique<Delivery>(Delivery{shared, std::move(*result)});
  g_main_context_invoke(nullptr, deliverOnMainThread, delivery.release());
  return TRUE;
}

}  // namespace

std::unique_ptr<SignInListener> SignInListener::start(ResultHandler onResult) {
  // The path, the state the server hands back and the PKCE verifier, each from the kernel.
  const auto path = randomBytes(16);
  const auto stateBytes = randomBytes(16);
  const auto verifier = randomBytes(32);
  if (!path || !stateBytes || !verifier) return nullptr;
  auto listener = std::make_unique<SignInListener>(Key{});
  listener->shared_ = std::make_shared<Shared>();
  listener->shared_->path = hexPath(*path);
  listener->shared_->state = base64Url(*stateBytes);
  listener->shared_->onResult = std::move(onResult);
  listener->verifier_ = base64Url(*verifier);
  listener->challenge_ = challengeOf(listener->verifier_);

  // Loopback only, never all interfaces: nothing on the network may answer in the browser's place.
  const GRef<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  const GRef<GSocketAddress> wanted(g_inet_socket_address_new(loopback.get(), 0));
  // A few workers: with a single one GLib drops connections that arrive while it is busy, and a
  // client that holds its connection open must not keep the browser's request out.
  listener->service_.reset(g_threaded_socket_service_new(4));
  GSocketAddress* bound = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(listener->service_.get()), wanted.get(),
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound,
                                     nullptr)) {
    return nullptr;
  }
  const GRef<GSocketAddress> effective(bound);
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective.get()));
  listener->shared_->port = port;
  listener->returnAddress_ = "http://127.0.0.1:" + std::to_string(port) + listener->shared_->path;

  // The service keeps its own reference to the shared state for its handler.
  auto handlerState = std::make_unique<std::shared_ptr<Shared>>(listener->shared_);
  g_signal_connect_data(
      listener->service_.get(), "run", G_CALLBACK(onRequest), handlerState.release(),
      [](gpointer state, GClosure*) {
        std::unique_ptr<std::shared_ptr<Shared>>(static_cast<std::shared_ptr<Shared>*>(state));
      },
      GConnectFlags{});
  g_socket_service_start(listener->service_.get());
  listener->deadline_ = g_timeout_add_seconds(
      kOpenSeconds,
      [](gpointer self) -> gboolean {
        auto& open = *static_cast<SignInListener*>(self);
        open.deadline_ = 0;
        open.close();
        return G_SOURCE_REMOVE;
      },
      listener.get());
  return listener;
}

std::string SignInListener::startAddress(std::string_view serverStart) const {
  return withSignInParameters(serverStart, returnAddress_, challenge_, shared_->state);
}

void SignInListener::close() {
  if (shared_) {
    const std::lock_guard guard(shared_->lock);
    shared_->closed = true;
  }
  if (deadline_ != 0) g_source_remove(deadline_);
  deadline_ = 0;
  if (service_) {
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  }
}

SignInListener::~SignInListener() {
  close();
}

}  // namespace vorenta::host::gtk
