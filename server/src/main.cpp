// vorenta-server: reads its settings, opens the database and serves until SIGINT or SIGTERM.
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "application.hpp"
#include "cli/check_config.hpp"
#include "cli/database_commands.hpp"
#include "storage/open_storage.hpp"

namespace {

using namespace vorenta::server;

// Past the grace time the server cuts what still runs and closes; this is what that may take.
constexpr std::chrono::seconds kShutdownMargin{2};

std::optional<std::string> fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Every connection holds a descriptor: the soft limit (often 1024) is raised to the hard one,
// so the connection cap decides how many are served. Gives the limit now in force.
rlim_t raiseDescriptorLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
  if (files.rlim_cur < files.rlim_max) {
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return raised.rlim_cur;
  }
  return files.rlim_cur;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && isDatabaseCommand(args.front())) {
    return runDatabaseCommand(args, fromEnvironment, std::cout, std::cerr);
  }
  if (std::find(args.begin(), args.end(), kCheckConfigFlag) != args.end()) {
    return checkConfig(args, fromEnvironment, std::cout, std::cerr);
  }
  auto reading = readConfig(args, fromEnvironment);
  if (const auto* help = std::get_if<ConfigHelp>(&reading)) {
    std::cout << help->text << databaseCommandsUsage();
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
  if (!tls && !isLoopbackHost(config.listenHost)) {
    std::cerr << "vorenta-server: warning: plain HTTP on a public address; put a TLS proxy in "
                 "front or set VORENTA_TLS_CERT and VORENTA_TLS_KEY\n";
  }
  // Headroom for the database, its journal and the listening socket.
  if (const rlim_t files = raiseDescriptorLimit();
      files != RLIM_INFINITY && files < static_cast<rlim_t>(config.http.maxConnections) + 64) {
    std::cerr << "vorenta-server: warning: at most " << files
              << " open files allowed; fewer connections than --max-connections can be served\n";
  }
  std::string providers;
  for (const SocialProvider which : kSocialProviders) {
    if (config.provider(which).enabled()) {
      providers += (providers.empty() ? "" : ", ") + std::string(providerName(which));
    }
  }
  if (!providers.empty()) std::cerr << "vorenta-server: sign-in through " << providers << "\n";
  if (config.telegram.enabled()) {
    std::cerr << "vorenta-server: sign-in through the messenger bot @" << config.telegram.botName
              << (config.telegram.updates == BotUpdates::Webhook ? " by webhook" : " by polling")
              << "\n";
  }
  if (config.benchRoutes) std::cerr << "vorenta-server: benchmark routes are on\n";
  // The one line on standard output, for scripts that start the server on a free port.
  std::cout << "listening on " << (tls ? "https" : "http") << "://"
            << (config.listenHost.find(':') != std::string::npos ? "[" + config.listenHost + "]"
                                                                 : config.listenHost)
            << ":" << port << std::endl;

  // The stopper asks the server to stop, then makes sure the process ends: work that no
  // interruption reaches (a disk that hangs, a database connection still being opened) must not
  // keep it up long past its grace time.
  std::mutex stoppingMutex;
  std::condition_variable stoppingChanged;
  bool stopAsked = false;
  bool finished = false;
  std::thread stopper([&] {
    int received = 0;
    sigwait(&signals, &received);
    app->stop();
    std::unique_lock lock(stoppingMutex);
    stopAsked = true;
    stoppingChanged.notify_all();
    const auto limit = std::chrono::milliseconds(config.http.shutdownGrace) + kShutdownMargin;
    if (!stoppingChanged.wait_for(lock, limit, [&] { return finished; })) {
      std::cerr << "vorenta-server: work still running past the grace time; exiting anyway\n";
      std::_Exit(1);
    }
  });
  const bool served = app->serve();
  {
    std::unique_lock lock(stoppingMutex);
    // serve() ends by itself only on failure; wake the stopper so it can be joined.
    if (!stopAsked) kill(getpid(), SIGTERM);
    stoppingChanged.wait(lock, [&] { return stopAsked; });
  }
  app.reset();
  {
    std::lock_guard lock(stoppingMutex);
    finished = true;
  }
  stoppingChanged.notify_all();
  stopper.join();
  return served ? 0 : 1;
}
