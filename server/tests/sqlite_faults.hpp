// Faults of the disk under SQLite, on request. While installed, this process's SQLite files are
// opened through a layer over the default file system that
// - fails every write as a full disk does (SQLITE_FULL) between fill() and free(), while reads,
//   locks and the log's shared memory keep working, as on a real full disk;
// - tells when a connection found the log's write lock taken by another, so a test knows a
//   write is waiting for a lock it holds.
#pragma once

#include <sqlite3.h>

#include <chrono>

namespace vorenta::server::testing {

class SqliteFaults {
 public:
  /// Becomes the default file system for every connection opened from now on.
  SqliteFaults();
  ~SqliteFaults();
  SqliteFaults(const SqliteFaults&) = delete;
  SqliteFaults& operator=(const SqliteFaults&) = delete;

  void fill();
  void free();
  /// Waits until some connection has found the write lock taken since the last call (or the
  /// limit passed, then false).
  bool waitForWriterRefused(std::chrono::milliseconds limit);

 private:
  sqlite3_vfs vfs_{};
};

}  // namespace vorenta::server::testing
