// Reads the body of a push, {"data": <document>, "updatedAt": <stamp>} and optionally
// "baseUpdatedAt": <the stamp of the server copy the document grew from>, in one streaming pass:
// no recursion, no tree, a bound on nesting. The document is handed on as the exact text that
// was sent, so the server stores and returns it byte for byte, unknown members and order kept.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

namespace vorenta::server {

struct SyncPush {
  std::string_view data;  // a slice of the body
  double updatedAt = 0;
  std::optional<double> baseUpdatedAt;  // none when absent or null
};

enum class SyncBodyFault {
  BadJson,      // not UTF-8 JSON, or nested deeper than the engine accepts
  BadRequest,   // JSON, but not an object
  BadDocument,  // `data` missing or not a document (object, version 1, habits array, entries)
  BadStamp,     // `updatedAt` missing, not a number, negative; `baseUpdatedAt` neither such a
                // number nor null
};

std::variant<SyncPush, SyncBodyFault> readSyncPush(std::string_view body);

}  // namespace vorenta::server
