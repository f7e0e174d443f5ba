#include "services/throttle.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace vorenta::server {

std::string throttleAddress(std::string_view client) {
  std::string text(client);
  std::array<unsigned char, 16> bytes{};
  if (text.find(':') == std::string::npos || inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) {
    return text;
  }
  constexpr std::array<unsigned char, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(kMapped.begin(), kMapped.end(), bytes.begin())) {
    return std::to_string(bytes[12]) + "." + std::to_string(bytes[13]) + "." +
           std::to_string(bytes[14]) + "." + std::to_string(bytes[15]);
  }
  std::string prefix;
  for (std::size_t group = 0; group < 4; ++group) {
    std::array<char, 8> part{};
    const unsigned value = (unsigned{bytes[2 * group]} << 8) | bytes[2 * group + 1];
    std::snprintf(part.data(), part.size(), "%x:", value);
    prefix += part.data();
  }
  return prefix + ":/64";
}

Millis passwordAttemptWait(const EventTally& pair, const EventTally& account,
                           const EventTally& address, const Limits& limits, Millis now) {
  if (address.count >= limits.loginFailuresPerAddress) {
    return countLimitWait(address, limits.loginFailuresPerAddress, limits.loginWindow, now);
  }
  // An address with no recent failures on this account is always heard, so failures from
  // elsewhere never lock the owner out.
  if (pair.count == 0) return 0;
  // While the account is under attack, addresses that have failed on it get no free failures.
  const int free = account.count >= limits.loginFailuresPerAccount ? 0 : limits.loginFreeFailures;
  if (pair.count < free) return 0;
  const int doublings = std::min(pair.count - free, 40);
  Millis delay = limits.loginFirstDelay;
  for (int i = 0; i < doublings && delay < limits.loginLongestDelay; ++i) delay *= 2;
  delay = std::min(delay, limits.loginLongestDelay);
  return std::max<Millis>(0, pair.last + delay - now);
}

Millis countLimitWait(const EventTally& events, int limit, Millis window, Millis now) {
  if (events.count < limit) return 0;
  return std::max<Millis>(1, events.first + window - now);
}

int retrySeconds(Millis wait) {
  return static_cast<int>(std::max<Millis>(1, (wait + kSecond - 1) / kSecond));
}

}  // namespace vorenta::server
