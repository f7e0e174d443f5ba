// The synchronised document: one copy per account with its stamp; a push wins only over the copy
// it grew from (or, naming none, with a greater stamp), never with a stamp far ahead of the
// server's clock; every displaced copy stays restorable for a while.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cli/config.hpp"
#include "services/clock.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

/// The greatest stamp a push may ever carry: 2^53, the last of the whole numbers a double and
/// JavaScript hold exactly.
inline constexpr double kMaxStamp = 9007199254740992.0;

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
  /// Stores the pushed copy as `pushWins` decides. Raises a Refusal for a body that is not a
  /// push, and ClockAhead for a stamp beyond `stampCeiling`.
  PushResult push(AccountId account, std::string_view body);
  /// Displaced copies, newest first.
  std::vector<HistoryEntry> history(AccountId account);
  /// Raises Refusal CopyNotFound for an id that is not one of the account's copies.
  SyncCopy historyCopy(AccountId account, std::int64_t id);
  /// Makes a copy from the history current under a fresh stamp and gives it.
  SyncCopy restore(AccountId account, std::int64_t id);

 private:
  /// Pushed stamps above this are refused: 2^53, or the server's clock plus the allowed lead.
  double stampCeiling(Millis now) const;

  Storage& storage_;
  const Clock& clock_;
  const Limits& limits_;
};

}  // namespace vorenta::server
