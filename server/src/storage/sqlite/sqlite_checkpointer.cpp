#include "storage/sqlite/sqlite_checkpointer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace vorenta::server::sqlite {

namespace {

// One PASSIVE checkpoint: the frames of the log copied into the database so far, or -1 when it
// could not run (another connection was checkpointing, such as a deletion's truncation).
int checkpoint(Connection& db) {
  int logged = 0;
  int copied = 0;
  if (sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged,
                                &copied) != SQLITE_OK) {
    return -1;
  }
  return copied;
}

}  // namespace

Checkpointer::Checkpointer(const std::string& path)
    : db_(path), file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), thread_([this] { run(); }) {
  db_.exec("PRAGMA synchronous = FULL");
}

Checkpointer::~Checkpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (file_ >= 0) ::close(file_);
}

void Checkpointer::watch(Connection& writer) {
  sqlite3_wal_hook(writer.handle(), walPagesOf, this);
}

void Checkpointer::unwatch(Connection& writer) {
  sqlite3_wal_hook(writer.handle(), nullptr, nullptr);
}

int Checkpointer::walPagesOf(void* checkpointer, sqlite3*, const char*, int pages) {
  static_cast<Checkpointer*>(checkpointer)->committed(pages);
  return SQLITE_OK;
}

void Checkpointer::committed(int walPages) {
  {
    std::lock_guard lock(mutex_);
    // A log shorter than what was copied of it has been started over: all of it is new.
    if (walPages < copied_) copied_ = 0;
    logged_ = walPages;
    if (round_ != Round::None || walPages - copied_ < kPages) return;
    round_ = Round::Due;
  }
  wake_.notify_one();
}

void Checkpointer::finish(Connection& writer) {
  if (!finishing_) return;
  const int frames = checkpoint(writer);
  std::lock_guard lock(mutex_);
  copied_ = std::max(frames, 0);
  round_ = Round::None;
  finishing_ = false;
}

void Checkpointer::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return round_ == Round::Due || stopping_; });
    if (stopping_) return;
    lock.unlock();
    // A failure (a busy database) only leaves the work for the next round.
    const int frames = checkpoint(db_);
    // SQLite syncs the database only after a pass that reached the end of the log, which is
    // then the writer's finishing one: it would wait for every page copied here. They are
    // synced here instead, beside the writer.
    if (frames > 0 && file_ >= 0) ::fdatasync(file_);
    lock.lock();
    copied_ = std::max(frames, 0);
    const bool finishing = frames >= 0 && logged_ >= kRestartPages;
    round_ = finishing ? Round::Finishing : Round::None;
    finishing_ = finishing;
  }
}

}  // namespace vorenta::server::sqlite
