// Copies the WAL back into the database on its own connection once enough has been written, so
// the commit that crosses the threshold does not pay for it. Each commit is already durable in
// the WAL (synchronous=FULL) before it is answered.
//
// A round starts once kPages frames have been written since the last one, not whenever the log
// is long (that would start one after every commit of a long log), and copies in PASSIVE mode
// beside the writer and the readers. A log the writer keeps appending to is never wholly copied
// that way, so it would never start over and its file would keep growing. So once the log has
// reached kRestartPages, the frames committed during a round, a commit or two, are copied by the
// writer itself before its next transaction (finish): with every frame copied and no write
// running, that transaction starts the log over from its beginning.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "storage/sqlite/sqlite_connection.hpp"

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
  /// On the writer's thread, before each of its transactions: ends a round that copied
  /// beside the writer by copying what is left, so that the transaction starts the log over.
  void finish(Connection& writer);

  // Small rounds: a round's sync of the pages it copied delays any commit's sync that meets it,
  // by about its own length. With SQLite's own threshold of 1000 pages (4 MB) the slowest pushes
  // of 200 KB waited some 6 ms behind one; 64 pages keep that near a commit's own cost.
  static constexpr int kPages = 64;
  // The writer pays for a finishing pass (two short syncs) once per this many frames rather than
  // after every round; the log's file stays within about this plus a round and a transaction.
  static constexpr int kRestartPages = 64 * kPages;

 private:
  void committed(int walPages);
  void run();
  static int walPagesOf(void* checkpointer, sqlite3*, const char*, int pages);

  Connection db_;
  int file_;  // the database file, for syncing what a round copied into it
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_: no round, one due or running, or one waiting for the writer to finish it.
  enum class Round { None, Due, Finishing } round_ = Round::None;
  bool stopping_ = false;
  int copied_ = 0;                      // frames of the current log copied so far
  int logged_ = 0;                      // frames in the log after the last commit
  std::atomic<bool> finishing_{false};  // round_ == Finishing, read by the writer without the lock
  std::thread thread_;
};

}  // namespace vorenta::server::sqlite
