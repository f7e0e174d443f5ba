#include "server_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vorenta::server::testing {

namespace {

struct Started {
  pid_t pid = -1;
  int output = -1;  // the read end of its standard output
};

Started spawn(const std::string& database, const std::string& secretFile) {
  int output[2];
  if (pipe(output) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    if (std::FILE* silence = std::freopen("/dev/null", "w", stderr); !silence) _exit(126);
    setenv("VORENTA_DATABASE", database.c_str(), 1);
    if (!secretFile.empty()) setenv("VORENTA_SERVER_SECRET_FILE", secretFile.c_str(), 1);
    setenv("VORENTA_LISTEN", "127.0.0.1:0", 1);
    setenv("VORENTA_PASSWORD_MEMORY_KIB", "8", 1);
    setenv("VORENTA_PASSWORD_PASSES", "1", 1);
    setenv("VORENTA_THREADS", "8", 1);
    // Tests register their many clients from loopback.
    setenv("VORENTA_REGISTRATIONS_PER_ADDRESS", "100000", 1);
    execl(VORENTA_SERVER_BINARY, VORENTA_SERVER_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  return {pid, output[0]};
}

// Reads the "listening on …" line for the port.
ServerProcess awaitListening(const Started& started) {
  if (started.pid < 0) return {};
  std::string line;
  char c = 0;
  while (read(started.output, &c, 1) == 1 && c != '\n') line += c;
  close(started.output);
  const auto colon = line.rfind(':');
  if (colon == std::string::npos) return {started.pid, 0};
  return {started.pid, std::atoi(line.c_str() + colon + 1)};
}

}  // namespace

ServerProcess launchServer(const std::string& database, const std::string& secretFile) {
  return awaitListening(spawn(database, secretFile));
}

std::vector<ServerProcess> launchServers(const std::string& database, int count,
                                         const std::string& secretFile) {
  std::vector<Started> started(static_cast<std::size_t>(count));
  for (auto& one : started) one = spawn(database, secretFile);
  std::vector<ServerProcess> servers;
  servers.reserve(started.size());
  for (const auto& one : started) servers.push_back(awaitListening(one));
  return servers;
}

void killServer(ServerProcess& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGKILL);
  waitpid(server.pid, nullptr, 0);
  server.pid = -1;
}

int stopServer(ServerProcess& server) {
  if (server.pid <= 0) return -1;
  kill(server.pid, SIGTERM);
  int status = 0;
  waitpid(server.pid, &status, 0);
  server.pid = -1;
  return status;
}

}  // namespace vorenta::server::testing
