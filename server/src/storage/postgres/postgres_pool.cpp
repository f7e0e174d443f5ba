#include "storage/postgres/postgres_pool.hpp"

namespace vorenta::server::postgres {

Pool::Pool(std::string uri, int size) : uri_(std::move(uri)), size_(std::max(1, size)) {
  idle_.push_back(std::make_unique<pqxx::connection>(uri_));
  open_ = 1;
}

std::unique_ptr<pqxx::connection> Pool::borrow() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [this] { return !idle_.empty() || open_ < size_; });
  if (!idle_.empty()) {
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    return connection;
  }
  ++open_;
  lock.unlock();
  try {
    return std::make_unique<pqxx::connection>(uri_);
  } catch (...) {
    lock.lock();
    --open_;
    returned_.notify_one();
    throw;
  }
}

void Pool::giveBack(std::unique_ptr<pqxx::connection> connection, bool broken) {
  {
    std::lock_guard lock(mutex_);
    if (broken || !connection->is_open()) {
      --open_;
    } else {
      idle_.push_back(std::move(connection));
    }
  }
  returned_.notify_one();
}

Pool::Lease::Lease(Pool& pool) : pool_(pool), connection_(pool.borrow()) {}

Pool::Lease::~Lease() {
  pool_.giveBack(std::move(connection_), broken_);
}

}  // namespace vorenta::server::postgres
