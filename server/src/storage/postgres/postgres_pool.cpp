#include "storage/postgres/postgres_pool.hpp"

#include <poll.h>

#include <algorithm>

#include "storage/database_url.hpp"
#include "storage/storage.hpp"

namespace vorenta::server::postgres {

namespace {

// libpq's own limits for what the deadline cannot reach: opening a connection (whole seconds,
// at least 2), and a socket whose peer went silent, idle (keepalives) or with data unacknowledged
// (the user timeout). A unix socket ignores the TCP ones.
std::string withTimeouts(std::string uri, Millis timeout) {
  const Millis seconds = std::max<Millis>(2, (timeout + kSecond - 1) / kSecond);
  const std::pair<const char*, std::string> kParameters[] = {
      {"connect_timeout", std::to_string(seconds)},
      {"keepalives", "1"},
      {"keepalives_idle", std::to_string(seconds)},
      {"keepalives_interval", std::to_string(std::max<Millis>(1, seconds / 3))},
      {"keepalives_count", "3"},
      {"tcp_user_timeout", std::to_string(timeout)},
      {"application_name", "vorenta-server"},
  };
  for (const auto& [key, value] : kParameters) uri = withDefaultParameter(uri, key, value);
  return uri;
}

// An idle connection has nothing to read: anything there (the server's goodbye as it shuts
// down, or the end of the stream) means it is dead or about to be.
bool looksAlive(const pqxx::connection& connection) {
  if (!connection.is_open()) return false;
  pollfd watched{connection.sock(), POLLIN, 0};
  return ::poll(&watched, 1, 0) == 0;
}

StorageUnavailable stopping() {
  return StorageUnavailable("database: the server is stopping");
}

}  // namespace

Pool::Pool(const std::string& uri, int size, Millis timeout)
    : uri_(withTimeouts(uri, timeout)), size_(std::max(1, size)), timeout_(timeout) {
  idle_.push_back(open());
  open_ = 1;
  setUp(*idle_.back());
}

void Pool::interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  returned_.notify_all();
  watchdog_.cutAll();
}

Pool::Deadline Pool::deadlineAfter(Millis timeout) const {
  if (timeout == kNoDeadline) return Deadline::max();
  return Watchdog::Clock::now() + std::chrono::milliseconds(timeout > 0 ? timeout : timeout_);
}

void Pool::recover(Lease& lease, Attempts& attempts) {
  const bool cut = lease.wasCut();
  const auto cutShort = [this] {
    {
      std::lock_guard lock(mutex_);
      if (interrupted_) return stopping();
    }
    return StorageUnavailable("database: no answer within the deadline");
  };
  try {
    throw;
  } catch (const pqxx::in_doubt_error& failure) {
    // The commit was sent and its answer lost: running the work again could apply it twice.
    lease.discard();
    throw StorageUnavailable(std::string("database: the commit's outcome is unknown: ") +
                             failure.what());
  } catch (const pqxx::broken_connection& failure) {
    lease.discard();
    if (cut) throw cutShort();
    // Nothing was committed on the lost connection; once more on a new one. What broke it
    // (a restart, a failover) most likely broke the idle ones too.
    if (!attempts.renewed && Watchdog::Clock::now() < lease.deadline()) {
      attempts.renewed = true;
      dropIdle();
      return;
    }
    throw StorageUnavailable(std::string("database: connection lost: ") + failure.what());
  } catch (const pqxx::transaction_rollback&) {
    if (++attempts.rolledBack < kRollbackAttempts) return;
    throw;
  } catch (const pqxx::disk_full& failure) {
    throw StorageFull(std::string("database: ") + failure.what());
  } catch (const pqxx::sql_error& failure) {
    const std::string& state = failure.sqlstate();
    // query_canceled: the statement_timeout ended a statement that outlived the deadline.
    if (state == "57014" || cut) {
      if (cut) lease.discard();
      throw cutShort();
    }
    // The server is shutting down or starting (57P01-57P03) or full of connections (53300):
    // this connection is of no use, and the statement changed nothing.
    if (state.starts_with("57P") || state == "53300") {
      lease.discard();
      if (!attempts.renewed && Watchdog::Clock::now() < lease.deadline()) {
        attempts.renewed = true;
        dropIdle();
        return;
      }
      throw StorageUnavailable(std::string("database: ") + failure.what());
    }
    throw;
  } catch (...) {
    if (!cut) throw;
    lease.discard();
    throw cutShort();
  }
}

std::unique_ptr<pqxx::connection> Pool::borrow(Deadline deadline, bool& fresh) {
  std::unique_ptr<pqxx::connection> connection;
  {
    std::unique_lock lock(mutex_);
    const bool available = returned_.wait_until(
        lock, deadline, [this] { return interrupted_ || !idle_.empty() || open_ < size_; });
    if (interrupted_) throw stopping();
    if (!available) {
      throw StorageUnavailable("database: every connection stayed busy past the deadline");
    }
    if (idle_.empty()) {
      ++open_;
    } else {
      connection = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  fresh = false;
  if (connection && looksAlive(*connection)) return connection;
  // A dead connection leaves its place to its replacement.
  connection.reset();
  try {
    connection = open();
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    returned_.notify_one();
    throw;
  }
  fresh = true;
  return connection;
}

std::unique_ptr<pqxx::connection> Pool::open() {
  try {
    return std::make_unique<pqxx::connection>(uri_);
  } catch (const pqxx::broken_connection& failure) {
    throw StorageUnavailable(std::string("database: cannot connect: ") + failure.what());
  }
}

// The server itself ends a statement, or a transaction left idle, that outlives the deadline,
// also when this process can no longer tell it to.
void Pool::setUp(pqxx::connection& connection) const {
  const std::string limit = std::to_string(timeout_);
  pqxx::nontransaction(connection)
      .exec("SET statement_timeout = " + limit +
            "; SET idle_in_transaction_session_timeout = " + limit);
}

void Pool::dropIdle() {
  std::vector<std::unique_ptr<pqxx::connection>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(idle_);
    open_ -= static_cast<int>(dropped.size());
  }
  returned_.notify_all();
}

void Pool::giveBack(std::unique_ptr<pqxx::connection> connection, bool broken) {
  {
    std::lock_guard lock(mutex_);
    if (broken || !connection->is_open() || interrupted_) {
      --open_;
    } else {
      idle_.push_back(std::move(connection));
    }
  }
  returned_.notify_one();
}

Pool::Lease::Lease(Pool& pool, Deadline deadline) : pool_(pool), deadline_(deadline) {
  connection_ = pool.borrow(deadline, fresh_);
  watch_ = pool.watchdog_.watch(connection_->sock(), deadline);
}

Pool::Lease::~Lease() {
  // The socket is no longer watched before the connection may be closed.
  wasCut();
  pool_.giveBack(std::move(connection_), broken_ || cut_);
}

pqxx::connection& Pool::Lease::connection() {
  if (fresh_) {
    fresh_ = false;
    pool_.setUp(*connection_);
  }
  return *connection_;
}

bool Pool::Lease::wasCut() {
  if (!released_) {
    released_ = true;
    cut_ = pool_.watchdog_.release(watch_);
  }
  return cut_;
}

}  // namespace vorenta::server::postgres
