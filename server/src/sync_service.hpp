// The synchronised document: one copy per account with its stamp, a push wins only with a
// greater stamp, and every displaced copy stays restorable for a while.
#pragma once

#include <string>
#include <string_view>

#include "clock.hpp"
#include "config.hpp"
#include "storage.hpp"

namespace vorenta::server {

/// An answer's text: `body`, then (when set) the shared `document` and `after`. Documents are
/// sent from where they are kept instead of being copied into each answer.
struct JsonAnswer {
  JsonAnswer(int code, std::string text) : status(code), body(std::move(text)) {}
  JsonAnswer(int code, std::string before, SharedText shared, std::string following)
      : status(code),
        body(std::move(before)),
        document(std::move(shared)),
        after(std::move(following)) {}

  int status = 200;
  std::string body;
  SharedText document;
  std::string after;

  std::string text() const { return document ? body + *document + after : body; }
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
