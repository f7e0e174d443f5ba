// The synchronised document: one copy per account with its stamp, a push wins only with a
// greater stamp, and every displaced copy stays restorable for a while.
#pragma once

#include <string>
#include <string_view>

#include "clock.hpp"
#include "config.hpp"
#include "storage.hpp"

namespace vorenta::server {

struct JsonAnswer {
  int status = 200;
  std::string body;
};

class SyncService {
 public:
  SyncService(Storage& storage, const Clock& clock, const Limits& limits);

  /// {"data": <document or null>, "updatedAt": <stamp or 0>}
  JsonAnswer pull(AccountId account);
  /// 200 {"ok": true, "updatedAt"} when stored; 409 with the current copy when refused.
  JsonAnswer push(AccountId account, std::string_view body);
  /// {"copies": [{"id", "updatedAt", "storedAt", "replacedAt", "bytes"}]}, newest first.
  JsonAnswer history(AccountId account);
  JsonAnswer historyCopy(AccountId account, std::int64_t id);
  /// Makes a copy from the history current under a fresh stamp: {"data", "updatedAt"}.
  JsonAnswer restore(AccountId account, std::int64_t id);

 private:
  Storage& storage_;
  const Clock& clock_;
  const Limits& limits_;
};

}  // namespace vorenta::server
