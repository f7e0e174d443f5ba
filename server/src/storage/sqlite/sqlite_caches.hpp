// Caches of the SQLite backend. They are correct only because one server process is the only
// writer of its database file: every write updates or empties them after its commit, under the
// writer's lock, so they never hold what the database no longer says. A second process writing
// the same database would change rows behind their back (a revoked token would still be taken,
// a stale copy served), which is why a backend shared by several servers keeps no such cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "storage/storage.hpp"

namespace vorenta::server::sqlite {

// Each account's current copy (or the knowledge that it has none), the most recently used first,
// within a bound on the bytes held. Writers put and erase after their commit, under the writer;
// a reader that missed offers what it read, which is taken only if no write came in between.
class CopyCache {
 public:
  explicit CopyCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  /// Set when the account is cached: its copy, or none.
  std::optional<std::optional<SyncCopy>> find(AccountId account);
  /// A count of writes, taken before a read whose result is later offered.
  std::uint64_t writes();
  void offer(AccountId account, const std::optional<SyncCopy>& copy, std::uint64_t writesBefore);
  void put(AccountId account, const std::optional<SyncCopy>& copy);
  void erase(AccountId account);

 private:
  struct Entry {
    std::optional<SyncCopy> copy;
    std::list<AccountId>::iterator place;
  };
  void drop(std::unordered_map<AccountId, Entry>::iterator entry);
  void install(AccountId account, const std::optional<SyncCopy>& copy);

  static constexpr std::size_t kMaxEntries = 100'000;
  std::mutex mutex_;
  std::unordered_map<AccountId, Entry> entries_;
  std::list<AccountId> order_;
  std::size_t bytes_ = 0;
  std::size_t maxBytes_;
  std::uint64_t writes_ = 0;
};

// Access-token digests seen lately, with their session and expiry. Any write that can end a
// session empties it (under the writer, after the commit), so a revoked token is refused from
// the next request on; expiry is checked against the caller's clock on every use.
class TokenCache {
 public:
  std::optional<Principal> find(std::string_view digest, Millis now);
  /// A count of revocations, taken before a read whose result is later offered.
  std::uint64_t revocations();
  void offer(std::string_view digest, const Principal& principal, Millis expiresAt,
             std::uint64_t revocationsBefore);
  void clear();

 private:
  struct Entry {
    Principal principal;
    Millis expiresAt = 0;
  };
  static constexpr std::size_t kMaxEntries = 100'000;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t revocations_ = 0;
};

}  // namespace vorenta::server::sqlite
