#include "services/server_secret.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "services/crypto.hpp"

namespace vorenta::server {

namespace {

constexpr std::size_t kShortestSecret = 32;

std::runtime_error failure(const std::string& path, const std::string& why) {
  return std::runtime_error("server secret " + path + ": " + why);
}

// Writes the secret to a file of its own first and links it into place, which fails when
// another server did so meanwhile (two starting at once on one folder): the file is never seen
// half written, and the slower one reads the other's secret.
void createSecretFile(const std::string& path, Random& random) {
  const std::filesystem::path file(path);
  if (file.has_parent_path() && !std::filesystem::exists(file.parent_path())) {
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
  }
  const std::string draft = path + ".new-" + std::to_string(::getpid());
  const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw failure(path, std::strerror(errno));
  const std::string line = newToken(random) + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  const int linked = written ? ::link(draft.c_str(), path.c_str()) : -1;
  const int linkError = errno;
  ::unlink(draft.c_str());
  if (!written) throw failure(path, "could not be written");
  if (linked != 0 && linkError != EEXIST) throw failure(path, std::strerror(linkError));
}

}  // namespace

std::string loadOrCreateServerSecret(const std::string& path, Random& random) {
  if (!std::filesystem::exists(path)) createSecretFile(path, random);
  std::ifstream file(path);
  if (!file) throw failure(path, "cannot be read");
  std::string secret;
  std::getline(file, secret);
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  if (secret.size() < kShortestSecret) {
    throw failure(path, "its first line must hold at least 32 characters");
  }
  return secret;
}

}  // namespace vorenta::server
