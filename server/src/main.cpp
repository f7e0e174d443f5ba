// vorenta-server: reads its settings, opens the database and serves until SIGINT or SIGTERM.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "application.hpp"
#include "open_storage.hpp"

namespace {

using namespace vorenta::server;

std::optional<std::string> fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool isLoopback(const std::string& host) {
  return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto reading = readConfig(args, fromEnvironment);
  if (const auto* help = std::get_if<ConfigHelp>(&reading)) {
    std::cout << help->text;
    return 0;
  }
  if (const auto* error = std::get_if<std::string>(&reading)) {
    std::cerr << "vorenta-server: " << *error << "\n";
    return 2;
  }
  Config config = std::get<Config>(std::move(reading));

  // Signals are taken by one thread with sigwait, never by a handler in the middle of a request.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  SystemClock clock;
  std::unique_ptr<Application> app;
  try {
    app = std::make_unique<Application>(config, clock);
  } catch (const std::exception& failure) {
    std::cerr << "vorenta-server: " << failure.what() << "\n";
    return 1;
  }
  const int port = app->bind();
  if (port < 0) {
    std::cerr << "vorenta-server: cannot listen on " << config.listenHost << ":"
              << config.listenPort << "\n";
    return 1;
  }

  const bool tls = !config.tlsCert.empty();
  std::cerr << "vorenta-server: database " << describeDatabase(config) << "\n";
  if (app->testMode()) {
    std::cerr << "vorenta-server: TEST MODE, no SMS gateway configured: phone codes are not sent "
                 "but returned to the client as testCode\n";
  }
  if (config.passwordCost.memoryBytes < (std::size_t{19} << 20) || config.passwordCost.passes < 2) {
    std::cerr << "vorenta-server: warning: password hashing is below OWASP's minimum "
                 "(19 MiB, 2 passes); use this only for tests\n";
  }
  if (!tls && !isLoopback(config.listenHost)) {
    std::cerr << "vorenta-server: warning: plain HTTP on a public address; put a TLS proxy in "
                 "front or set VORENTA_TLS_CERT and VORENTA_TLS_KEY\n";
  }
  if (config.benchRoutes) std::cerr << "vorenta-server: benchmark routes are on\n";
  // The one line on standard output, for scripts that start the server on a free port.
  std::cout << "listening on " << (tls ? "https" : "http") << "://"
            << (config.listenHost.find(':') != std::string::npos ? "[" + config.listenHost + "]"
                                                                 : config.listenHost)
            << ":" << port << std::endl;

  std::atomic<bool> stopping{false};
  std::thread stopper([&] {
    int received = 0;
    sigwait(&signals, &received);
    stopping = true;
    app->stop();
  });
  const bool served = app->serve();
  // serve() ends by itself only on failure; wake the stopper so it can be joined.
  if (!stopping) kill(getpid(), SIGTERM);
  stopper.join();
  return served ? 0 : 1;
}
