#include "sqlite_checkpointer.hpp"

namespace vorenta::server::sqlite {

Checkpointer::Checkpointer(const std::string& path) : db_(path), thread_([this] { run(); }) {
  db_.exec("PRAGMA synchronous = FULL");
}

Checkpointer::~Checkpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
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
  if (walPages < kPages) return;
  {
    std::lock_guard lock(mutex_);
    due_ = true;
  }
  wake_.notify_one();
}

void Checkpointer::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return due_ || stopping_; });
    if (stopping_) return;
    due_ = false;
    lock.unlock();
    // A failure (a busy database) only leaves the work for the next round.
    sqlite3_wal_checkpoint_v2(db_.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
}

}  // namespace vorenta::server::sqlite
