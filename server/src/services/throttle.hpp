// The throttling rules: which client address an attempt counts against, and how long an
// attempt must wait given the attempts before it. Pure functions; the counting itself happens
// in the storage, atomically with the decision (Storage::admitEvent).
#pragma once

#include <string>
#include <string_view>

#include "cli/config.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

/// The part of a client address that throttling counts against: an IPv4 address as it is, an
/// IPv6 address by its /64 (one subscriber usually holds a whole /64), an IPv4-mapped IPv6
/// address as IPv4. Anything else is taken as it stands.
std::string throttleAddress(std::string_view client);

/// The wait before a password attempt for one account from one address, given the failures
/// within the window of that pair, of the account from every address and of the address on
/// every account; 0 admits it.
Millis passwordAttemptWait(const EventTally& pair, const EventTally& account,
                           const EventTally& address, const Limits& limits, Millis now);

/// The wait while `limit` events or more fall within `window`: until the oldest leaves it.
Millis countLimitWait(const EventTally& events, int limit, Millis window, Millis now);

/// Whole seconds for Retry-After, at least 1.
int retrySeconds(Millis wait);

}  // namespace vorenta::server
