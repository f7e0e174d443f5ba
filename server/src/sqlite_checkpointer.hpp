// Copies the WAL back into the database on its own connection once enough has been written, so
// the commit that crosses the threshold does not pay for it. PASSIVE never blocks the writer or
// readers; each commit is already durable in the WAL (synchronous=FULL) before it is answered.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "sqlite_connection.hpp"

namespace vorenta::server::sqlite {

class Checkpointer {
 public:
  explicit Checkpointer(const std::string& path);
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  /// Makes `writer` report the WAL's size after each of its commits. The writer must stop
  /// reporting (unwatch) before this object goes.
  void watch(Connection& writer);
  static void unwatch(Connection& writer);

 private:
  void committed(int walPages);
  void run();
  static int walPagesOf(void* checkpointer, sqlite3*, const char*, int pages);

  static constexpr int kPages = 1000;  // SQLite's own automatic threshold
  Connection db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vorenta::server::sqlite
