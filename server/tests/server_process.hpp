// The real vorenta-server program, started on a free loopback port for tests that need a
// separate process: killing it, or running two on one database.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorenta::server::testing {

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;  // 0 when it did not start
};

/// Starts the program on `database` (a database URL) with cheap hashing. `secretFile` is its
/// VORENTA_SERVER_SECRET_FILE; none: the program's default (beside an SQLite database).
ServerProcess launchServer(const std::string& database, const std::string& secretFile = "");
/// Starts `count` of them at once, each waited for only after all were started.
std::vector<ServerProcess> launchServers(const std::string& database, int count,
                                         const std::string& secretFile = "");
/// SIGKILL, and waits for it to go.
void killServer(ServerProcess& server);
/// SIGTERM; gives the wait status.
int stopServer(ServerProcess& server);

}  // namespace vorenta::server::testing
