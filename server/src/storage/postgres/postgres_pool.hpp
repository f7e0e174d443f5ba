// A bounded set of PostgreSQL connections shared by the request threads. Each unit of work runs
// in its own transaction on a borrowed connection, within one deadline for everything it does:
// waiting for a connection, opening one, and every statement (the server's statement_timeout,
// and the watchdog cutting the socket when the server does not answer at all).
//
// A restarted database leaves every idle connection dead. Before an idle connection is lent it
// is looked at (an idle connection has nothing to read unless the server said goodbye) and a
// dead one is replaced; and work whose connection breaks before its commit was sent, which
// therefore changed nothing, runs once more within the same deadline on a new connection, the
// idle ones closed too (what broke one most likely broke them all).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pqxx/pqxx>
#include <string>
#include <vector>

#include "services/clock.hpp"
#include "storage/postgres/postgres_watchdog.hpp"

namespace vorenta::server::postgres {

class Pool {
 public:
  using Deadline = Watchdog::Clock::time_point;
  /// A timeout for work that must finish however long it takes (migrations).
  static constexpr Millis kNoDeadline = -1;

  /// Opens the first connection at once, so a wrong address or password fails at start.
  /// `timeout` bounds each unit of work; its parameters (connect_timeout, TCP keepalives and
  /// user timeout) are added to `uri` unless it sets them itself.
  Pool(const std::string& uri, int size, Millis timeout);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  /// Runs `work` on one statement's own implicit transaction: for reads of a single statement,
  /// which need no BEGIN and COMMIT around them. `timeout` 0 is the pool's own.
  template <typename Work>
  auto read(Work work, Millis timeout = 0)
      -> decltype(work(std::declval<pqxx::nontransaction&>())) {
    const Deadline deadline = deadlineAfter(timeout);
    for (Attempts attempts;;) {
      Lease lease(*this, deadline);
      try {
        pqxx::nontransaction statement(lease.connection());
        return work(statement);
      } catch (...) {
        recover(lease, attempts);
      }
    }
  }

  /// Runs `work(transaction)` and commits. A deadlock or serialisation failure that PostgreSQL
  /// resolved by cancelling this transaction runs the work again: it only ever rolled back.
  template <typename Work>
  auto transact(Work work, Millis timeout = 0) -> decltype(work(std::declval<pqxx::work&>())) {
    const Deadline deadline = deadlineAfter(timeout);
    for (Attempts attempts;;) {
      Lease lease(*this, deadline);
      try {
        pqxx::work transaction(lease.connection());
        if constexpr (std::is_void_v<decltype(work(transaction))>) {
          work(transaction);
          transaction.commit();
          return;
        } else {
          auto result = work(transaction);
          transaction.commit();
          return result;
        }
      } catch (...) {
        recover(lease, attempts);
      }
    }
  }

  /// Cuts every unit of work in flight and refuses new ones: the server is going away.
  void interrupt();

 private:
  static constexpr int kRollbackAttempts = 3;

  struct Attempts {
    int rolledBack = 0;
    bool renewed = false;  // already ran again after a broken connection
  };

  // One borrowed connection, watched until its deadline, given back (or dropped when broken)
  // at the end of its scope.
  class Lease {
   public:
    Lease(Pool& pool, Deadline deadline);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    /// The connection, set up for its first use.
    pqxx::connection& connection();
    void discard() { broken_ = true; }
    /// Whether the watchdog cut the connection (its deadline passed, or the pool was
    /// interrupted); asked once the work has ended.
    bool wasCut();
    Deadline deadline() const { return deadline_; }

   private:
    Pool& pool_;
    Deadline deadline_;
    std::unique_ptr<pqxx::connection> connection_;
    std::uint64_t watch_ = 0;
    bool fresh_ = false;  // just opened: its session settings are still to be made
    bool released_ = false;
    bool cut_ = false;
    bool broken_ = false;
  };

  Deadline deadlineAfter(Millis timeout) const;
  /// Called in a catch block: returns when the work should run again, else raises what the
  /// failure means to the caller (StorageUnavailable, StorageFull, or the failure itself).
  void recover(Lease& lease, Attempts& attempts);
  /// An idle connection, checked, or a new one (`fresh`); waits for one until `deadline`.
  std::unique_ptr<pqxx::connection> borrow(Deadline deadline, bool& fresh);
  std::unique_ptr<pqxx::connection> open();
  void setUp(pqxx::connection& connection) const;
  /// Closes every idle connection, so the next borrow opens a new one.
  void dropIdle();
  void giveBack(std::unique_ptr<pqxx::connection> connection, bool broken);

  std::string uri_;
  int size_;
  Millis timeout_;
  int open_ = 0;
  bool interrupted_ = false;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  std::mutex mutex_;  // guards open_, interrupted_ and idle_
  std::condition_variable returned_;
  Watchdog watchdog_;
};

}  // namespace vorenta::server::postgres
