// Holds database calls to their deadlines whatever the server or the network do. A call waiting
// for an answer that will not come (a partitioned network, a stopped server) cannot be reached
// through libpq, and a cancel request would itself wait for that server; shutting the call's
// socket down makes libpq's wait end at once with a broken connection, which the pool drops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vorenta::server::postgres {

class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  /// Watches `socket` until released: at `deadline` it is shut down. Gives the watch's number.
  /// The socket must stay open until then.
  std::uint64_t watch(int socket, Clock::time_point deadline);
  /// Ends the watch; true when its socket was cut (at its deadline or by cutAll).
  bool release(std::uint64_t watch);
  /// Cuts every socket watched now, and every one watched from now on at once.
  void cutAll();

 private:
  struct Watched {
    int socket = -1;
    Clock::time_point deadline;
    bool cut = false;
  };

  void run(const std::stop_token& stop);
  static void cut(Watched& watched);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<std::uint64_t, Watched> watched_;  // guarded by mutex_, as are the two below
  std::uint64_t next_ = 0;
  bool cuttingAll_ = false;
  // Last: it starts once everything above exists, and its stop (the destructor) wakes its wait.
  std::jthread thread_;
};

}  // namespace vorenta::server::postgres
