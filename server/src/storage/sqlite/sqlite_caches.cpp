/*
 * Keeps recent copies and access-token principals in memory so that lookups can skip the database.
 * Each public method takes its cache's mutex; drop and install expect it to be held already. A
 * reader that misses notes a counter, reads the database and offers the result, which is refused
 * if the counter has moved: with 7 noted and one put since, writes_ is 8 and the offer is ignored.
 * Writers raise the counter in the same locked step that changes the entries.
 */
#include "storage/sqlite/sqlite_caches.hpp"

namespace vorenta::server::sqlite {

namespace {

std::size_t sizeOf(const std::optional<SyncCopy>& copy) {
  return copy ? copy->data->size() : 0;
}

}  // namespace

std::optional<std::optional<SyncCopy>> CopyCache::find(AccountId account) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(account);
  if (found == entries_.end()) return std::nullopt;
  // splice moves the list node without invalidating the iterator kept in place.
  order_.splice(order_.begin(), order_, found->second.place);
  return found->second.copy;
}

std::uint64_t CopyCache::writes() {
  std::lock_guard lock(mutex_);
  return writes_;
}

void CopyCache::offer(AccountId account, const std::optional<SyncCopy>& copy,
                      std::uint64_t writesBefore) {
  std::lock_guard lock(mutex_);
  if (writes_ == writesBefore) install(account, copy);
}

void CopyCache::put(AccountId account, const std::optional<SyncCopy>& copy) {
  std::lock_guard lock(mutex_);
  ++writes_;
  install(account, copy);
}

void CopyCache::erase(AccountId account) {
  std::lock_guard lock(mutex_);
  ++writes_;
  if (const auto found = entries_.find(account); found != entries_.end()) drop(found);
}

void CopyCache::drop(std::unordered_map<AccountId, Entry>::iterator entry) {
  bytes_ -= sizeOf(entry->second.copy);
  // The list node goes first, because erasing the map entry destroys place.
  order_.erase(entry->second.place);
  entries_.erase(entry);
}

void CopyCache::install(AccountId account, const std::optional<SyncCopy>& copy) {
  if (const auto found = entries_.find(account); found != entries_.end()) drop(found);
  // A copy over the whole budget is not kept, and the older one is already gone. Whatever is
  // installed fits alone, so the loop below stops before evicting it.
  if (sizeOf(copy) > maxBytes_) return;
  order_.push_front(account);
  entries_.emplace(account, Entry{copy, order_.begin()});
  bytes_ += sizeOf(copy);
  while (bytes_ > maxBytes_ || entries_.size() > kMaxEntries) {
    drop(entries_.find(order_.back()));
  }
}

std::optional<Principal> TokenCache::find(std::string_view digest, Millis now) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(std::string(digest));
  if (found == entries_.end() || found->second.expiresAt <= now) return std::nullopt;
  return found->second.principal;
}

std::uint64_t TokenCache::revocations() {
  std::lock_guard lock(mutex_);
  return revocations_;
}

void TokenCache::offer(std::string_view digest, const Principal& principal, Millis expiresAt,
                       std::uint64_t revocationsBefore) {
  std::lock_guard lock(mutex_);
  if (revocations_ != revocationsBefore) return;
  if (entries_.size() >= kMaxEntries) entries_.clear();
  entries_.insert_or_assign(std::string(digest), Entry{principal, expiresAt});
}

void TokenCache::clear() {
  std::lock_guard lock(mutex_);
  ++revocations_;
  entries_.clear();
}

}  // namespace vorenta::server::sqlite
