// A bounded set of PostgreSQL connections shared by the request threads. Each unit of work runs
// in its own transaction on a borrowed connection; a connection that breaks is dropped and a new
// one opened on the next borrow, so a restarted database costs the requests in flight only.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <pqxx/pqxx>
#include <string>
#include <vector>

namespace vorenta::server::postgres {

class Pool {
 public:
  /// Opens the first connection at once, so a wrong address or password fails at start.
  Pool(std::string uri, int size);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  /// Runs `work` on one statement's own implicit transaction: for reads of a single statement,
  /// which need no BEGIN and COMMIT around them.
  template <typename Work>
  auto read(Work work) -> decltype(work(std::declval<pqxx::nontransaction&>())) {
    Lease lease(*this);
    try {
      pqxx::nontransaction statement(lease.connection());
      return work(statement);
    } catch (const pqxx::broken_connection&) {
      lease.discard();
      throw;
    }
  }

  /// Runs `work(transaction)` and commits. A deadlock or serialisation failure that PostgreSQL
  /// resolved by cancelling this transaction runs the work again: it only ever rolled back.
  template <typename Work>
  auto transact(Work work) -> decltype(work(std::declval<pqxx::work&>())) {
    for (int attempt = 1;; ++attempt) {
      Lease lease(*this);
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
      } catch (const pqxx::transaction_rollback&) {
        if (attempt == kAttempts) throw;
      } catch (const pqxx::broken_connection&) {
        lease.discard();
        throw;
      }
    }
  }

 private:
  static constexpr int kAttempts = 3;

  // One borrowed connection, given back (or dropped when broken) at the end of its scope.
  class Lease {
   public:
    explicit Lease(Pool& pool);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    pqxx::connection& connection() { return *connection_; }
    void discard() { broken_ = true; }

   private:
    Pool& pool_;
    std::unique_ptr<pqxx::connection> connection_;
    bool broken_ = false;
  };

  std::unique_ptr<pqxx::connection> borrow();
  void giveBack(std::unique_ptr<pqxx::connection> connection, bool broken);

  std::string uri_;
  int size_;
  int open_ = 0;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  std::mutex mutex_;
  std::condition_variable returned_;
};

}  // namespace vorenta::server::postgres
