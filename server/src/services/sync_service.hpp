// The synchronised document: one copy per account with its stamp, a push wins only with a
// greater stamp, and every displaced copy stays restorable for a while.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cli/config.hpp"
#include "services/clock.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

struct PushResult {
  double updatedAt = 0;           // the stamp stored, when accepted
  std::optional<SyncCopy> stale;  // when refused: the copy current at that moment
  bool accepted() const { return !stale; }
};

class SyncService {
 public:
  SyncService(Storage& storage, const Clock& clock, const Limits& limits);

  /// The current copy; none before the first push.
  std::optional<SyncCopy> pull(AccountId account);
  /// Stores the pushed copy when its stamp is greater than the stored one. Raises a Refusal
  /// for a body that is not a push.
  PushResult push(AccountId account, std::string_view body);
  /// Displaced copies, newest first.
  std::vector<HistoryEntry> history(AccountId account);
  /// Raises Refusal CopyNotFound for an id that is not one of the account's copies.
  SyncCopy historyCopy(AccountId account, std::int64_t id);
  /// Makes a copy from the history current under a fresh stamp and gives it.
  SyncCopy restore(AccountId account, std::int64_t id);

 private:
  Storage& storage_;
  const Clock& clock_;
  const Limits& limits_;
};

}  // namespace vorenta::server
