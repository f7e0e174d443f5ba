// vorenta_fake_providers: the test doubles of the messenger's Bot API and the social providers as
// a program, for tests that drive the real vorenta-server from a browser or the desktop window.
// Prints the address it listens on and the settings that point a server at it, then serves until
// SIGINT or SIGTERM.
#include <csignal>
#include <iostream>

#include "fake_providers.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout
          << "Usage: vorenta_fake_providers\n\n"
             "Fake Bot API and VK ID, Yandex and Google sign-in on a free loopback port.\n"
             "Prints \"listening on http://127.0.0.1:PORT\", then the VORENTA_* settings for\n"
             "vorenta-server, one per line, then an empty line.\n\n"
             "  POST /control/telegram/start {\"token\", \"userId\", \"firstName\", \"userName\"}\n"
             "      the user sends /start TOKEN to the bot (to the webhook, or for getUpdates)\n"
             "  POST /control/user {\"provider\", \"subject\", \"email\", \"emailVerified\", "
             "\"name\"}\n"
             "      whom the provider's authorize page signs in from now on\n"
             "  GET /control/state\n"
             "      the registered webhook and the messages the bot sent\n";
      return 0;
    }
    std::cerr << "vorenta_fake_providers: unknown argument " << arg << "; see --help\n";
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  vorenta::server::testing::FakeProviders fakes;
  if (fakes.port() <= 0) {
    std::cerr << "vorenta_fake_providers: cannot listen on loopback\n";
    return 1;
  }
  std::cout << "listening on " << fakes.base() << "\n";
  for (const auto& [name, value] : fakes.settings()) std::cout << name << "=" << value << "\n";
  std::cout << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
