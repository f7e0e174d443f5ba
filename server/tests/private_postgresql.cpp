#include "private_postgresql.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vorenta::server::testing {

namespace {

std::string readLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

PrivatePostgresql::PrivatePostgresql() {
  // Close-on-exec: a database restarted by control() would otherwise inherit the pipe and
  // keep the script waiting for it to close.
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0) return;
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return;
  }
  script_ = fork();
  if (script_ == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
    // Says where the cluster is, then holds it until the test closes the pipe (or dies).
    execl(VORENTA_WITH_POSTGRESQL, VORENTA_WITH_POSTGRESQL, "sh", "-c",
          "printf '%s\\n%s\\n' \"$VORENTA_TEST_POSTGRESQL\" \"$VORENTA_TEST_POSTGRESQL_CTL\"; "
          "cat > /dev/null",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  input_ = input[1];
  if (script_ > 0) {
    url_ = readLine(output[0]);
    control_ = readLine(output[0]);
  }
  close(output[0]);
  if (control_.empty()) url_.clear();
}

PrivatePostgresql::~PrivatePostgresql() {
  if (input_ >= 0) close(input_);
  if (script_ > 0) waitpid(script_, nullptr, 0);
}

bool PrivatePostgresql::control(const std::string& action) const {
  if (control_.empty()) return false;
  const std::string command = "'" + control_ + "' " + action + " > /dev/null";
  return std::system(command.c_str()) == 0;
}

}  // namespace vorenta::server::testing
