#include "sync_service.hpp"

#include "accounts.hpp"
#include "errors.hpp"
#include "sync_body.hpp"
#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

// {<before>"data": <document>, "updatedAt": <stamp>}; the document itself is not copied.
JsonAnswer copyJson(int status, const SyncCopy& copy, std::string_view before = {}) {
  JsonAnswer answer{status, "{", copy.data, ",\"updatedAt\":"};
  answer.body += before;
  answer.body += "\"data\":";
  appendJsNumber(answer.after, copy.updatedAt);
  answer.after += "}";
  return answer;
}

}  // namespace

SyncService::SyncService(Storage& storage, const Clock& clock, const Limits& limits)
    : storage_(storage), clock_(clock), limits_(limits) {}

JsonAnswer SyncService::pull(AccountId account) {
  const auto copy = storage_.loadCopy(account);
  if (!copy) return {200, R"({"data":null,"updatedAt":0})"};
  return copyJson(200, *copy);
}

JsonAnswer SyncService::push(AccountId account, std::string_view body) {
  const auto reading = readSyncPush(body);
  if (const auto* fault = std::get_if<SyncBodyFault>(&reading)) {
    throw ApiError(400, std::string(faultCode(*fault)));
  }
  const auto& push = std::get<SyncPush>(reading);
  const auto outcome =
      storage_.pushCopy(account, push.data, push.updatedAt, clock_.now(), limits_.historyCopies);
  if (!outcome.accepted) return copyJson(409, *outcome.current, R"("error":"stale_copy",)");
  std::string out = R"({"ok":true,"updatedAt":)";
  appendJsNumber(out, push.updatedAt);
  out += "}";
  return {200, std::move(out)};
}

JsonAnswer SyncService::history(AccountId account) {
  std::string out = R"({"copies":[)";
  bool first = true;
  for (const auto& entry : storage_.listHistory(account)) {
    if (!first) out += ",";
    first = false;
    out += "{\"id\":" + std::to_string(entry.id) + ",\"updatedAt\":";
    appendJsNumber(out, entry.updatedAt);
    out += ",\"storedAt\":\"" + isoTime(entry.storedAt) + "\",\"replacedAt\":\"" +
           isoTime(entry.replacedAt) + "\",\"bytes\":" + std::to_string(entry.bytes) + "}";
  }
  out += "]}";
  return {200, std::move(out)};
}

JsonAnswer SyncService::historyCopy(AccountId account, std::int64_t id) {
  const auto copy = storage_.loadHistoryCopy(account, id);
  if (!copy) throw ApiError(404, "copy_not_found");
  return copyJson(200, *copy);
}

JsonAnswer SyncService::restore(AccountId account, std::int64_t id) {
  const auto copy = storage_.restoreCopy(account, id, clock_.now(), limits_.historyCopies);
  if (!copy) throw ApiError(404, "copy_not_found");
  return copyJson(200, *copy);
}

}  // namespace vorenta::server
