#include "services/sync_service.hpp"

#include <algorithm>

#include "checks/errors.hpp"
#include "checks/sync_body.hpp"

namespace vorenta::server {

namespace {

Failure failureOf(SyncBodyFault fault) {
  switch (fault) {
    case SyncBodyFault::BadJson:
      return Failure::BadJson;
    case SyncBodyFault::BadRequest:
      return Failure::BadRequest;
    case SyncBodyFault::BadDocument:
      return Failure::BadDocument;
    case SyncBodyFault::BadStamp:
      return Failure::BadStamp;
  }
  return Failure::BadRequest;
}

}  // namespace

SyncService::SyncService(Storage& storage, const Clock& clock, const Limits& limits)
    : storage_(storage), clock_(clock), limits_(limits) {}

double SyncService::stampCeiling(Millis now) const {
  return std::min(kMaxStamp, static_cast<double>(now + limits_.maxClockAhead));
}

std::optional<SyncCopy> SyncService::pull(AccountId account) {
  return storage_.loadCopy(account);
}

PushResult SyncService::push(AccountId account, std::string_view body) {
  const auto reading = readSyncPush(body);
  if (const auto* fault = std::get_if<SyncBodyFault>(&reading)) {
    throw Refusal(failureOf(*fault));
  }
  const auto& push = std::get<SyncPush>(reading);
  const Millis now = clock_.now();
  // A stamp from a clock far ahead would win over every later push, and over a restore.
  if (push.updatedAt > stampCeiling(now)) throw Refusal(Failure::ClockAhead);
  auto outcome = storage_.pushCopy(account, push.data, push.updatedAt, push.baseUpdatedAt, now,
                                   limits_.historyCopies);
  if (!outcome.accepted) return {0, std::move(outcome.current)};
  return {push.updatedAt, std::nullopt};
}

std::vector<HistoryEntry> SyncService::history(AccountId account) {
  return storage_.listHistory(account);
}

SyncCopy SyncService::historyCopy(AccountId account, std::int64_t id) {
  auto copy = storage_.loadHistoryCopy(account, id);
  if (!copy) throw Refusal(Failure::CopyNotFound);
  return std::move(*copy);
}

SyncCopy SyncService::restore(AccountId account, std::int64_t id) {
  const Millis now = clock_.now();
  auto copy = storage_.restoreCopy(account, id, now, stampCeiling(now), limits_.historyCopies);
  if (!copy) throw Refusal(Failure::CopyNotFound);
  return std::move(*copy);
}

}  // namespace vorenta::server
