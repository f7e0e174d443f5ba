// Measures, on this machine, the two costs the server's performance goals are stated in: one
// argon2id hash at the production cost, and one accepted push of a document of a given size
// (one commit: SQLite's with synchronous=FULL, or PostgreSQL's when given a postgresql:// URL).
// Prints "hash_ms=…" and "commit_ms=…".
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config.hpp"
#include "services/crypto.hpp"
#include "storage/open_storage.hpp"

namespace {

using namespace vorenta::server;
using Steady = std::chrono::steady_clock;

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

double millisecondsSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: vorenta-server-calibrate SCRATCH_DIR [DOCUMENT_BYTES [DATABASE_URL]]\n";
    return 2;
  }
  const std::filesystem::path scratch = argv[1];
  const std::size_t bytes = argc > 2 ? std::stoul(argv[2]) : 200'000;

  PasswordHasher hasher(Config{}.passwordCost);
  std::vector<double> hashes;
  for (int i = 0; i < 5; ++i) {
    const auto start = Steady::now();
    (void)hasher.hash("correct horse battery staple");
    hashes.push_back(millisecondsSince(start));
  }

  std::filesystem::create_directories(scratch);
  const auto database = scratch / "calibrate.db";
  std::filesystem::remove(database);
  Config config;
  config.database = argc > 3 && std::string_view(argv[3]).starts_with("postgres")
                        ? argv[3]
                        : "sqlite:" + database.string();
  std::vector<double> commits;
  {
    auto storage = openStorage(config);
    const auto account = storage->createAccount({"calibrate@example.org", {}, {}, {}, 0, {}}).id;
    const std::string head = R"({"version":1,"habits":[],"entries":{},"pad":")";
    const std::string document = head + std::string(bytes - head.size() - 2, 'p') + "\"}";
    for (int i = 1; i <= 30; ++i) {
      const auto start = Steady::now();
      storage->pushCopy(account, document, i, std::nullopt, i, 20);
      commits.push_back(millisecondsSince(start));
    }
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(database.string() + suffix);
  }
  std::cout << "hash_ms=" << median(hashes) << "\ncommit_ms=" << median(commits) << "\n";
  return 0;
}
