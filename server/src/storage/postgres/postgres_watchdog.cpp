/*
 * One background thread sleeps until the earliest deadline among the watched sockets and shuts
 * down those that are due. Callers add and remove entries under the same mutex, which the thread
 * gives up while it waits. A cut entry stays in the map, skipped by later scans, until release
 * removes it and reports the cut.
 */
#include "storage/postgres/postgres_watchdog.hpp"

#include <sys/socket.h>

#include <algorithm>

namespace vorenta::server::postgres {

Watchdog::Watchdog() : thread_([this](const std::stop_token& stop) { run(stop); }) {}

std::uint64_t Watchdog::watch(int socket, Clock::time_point deadline) {
  std::lock_guard lock(mutex_);
  const std::uint64_t number = ++next_;
  Watched& watched = watched_[number];
  watched.socket = socket;
  watched.deadline = deadline;
  if (cuttingAll_) cut(watched);
  changed_.notify_all();
  return number;
}

bool Watchdog::release(std::uint64_t watch) {
  std::lock_guard lock(mutex_);
  const auto found = watched_.find(watch);
  if (found == watched_.end()) return false;
  const bool wasCut = found->second.cut;
  // The thread is not woken for this: at worst it wakes at the old deadline, finds nothing due and
  // sleeps again.
  watched_.erase(found);
  return wasCut;
}

void Watchdog::cutAll() {
  std::lock_guard lock(mutex_);
  cuttingAll_ = true;
  for (auto& [number, watched] : watched_) cut(watched);
}

// Under the mutex, so the socket cannot be released and closed meanwhile.
void Watchdog::cut(Watched& watched) {
  if (watched.cut) return;
  watched.cut = true;
  ::shutdown(watched.socket, SHUT_RDWR);
}

void Watchdog::run(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    auto next = Clock::time_point::max();
    const auto now = Clock::now();
    for (auto& [number, watched] : watched_) {
      if (watched.cut) continue;
      if (watched.deadline <= now) {
        cut(watched);
      } else {
        next = std::min(next, watched.deadline);
      }
    }
    // A new watch may have an earlier deadline: it wakes the wait.
    const std::uint64_t seen = next_;
    // The mutex is held from the scan until the wait lets go of it, so a watch added after the
    // scan changes next_ and is not missed.
    const auto woken = [&] { return next_ != seen; };
    if (next == Clock::time_point::max()) {
      changed_.wait(lock, stop, woken);
    } else {
      changed_.wait_until(lock, stop, next, woken);
    }
  }
}

}  // namespace vorenta::server::postgres
