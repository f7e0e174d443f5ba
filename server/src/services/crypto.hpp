// Password hashing, tokens and one-time codes, all on libsodium.
#pragma once

#include <cstddef>
#include <semaphore>
#include <string>
#include <string_view>

#include "cli/config.hpp"
#include "services/random.hpp"

namespace vorenta::server {

/// argon2id password hashes with a bound on how many are computed at once, so a burst of
/// sign-ins waits instead of exhausting memory.
class PasswordHasher {
 public:
  explicit PasswordHasher(const PasswordCost& cost);
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  /// The encoded hash (algorithm, cost and salt included).
  std::string hash(std::string_view password);
  bool verify(const std::string& encoded, std::string_view password);
  /// Spends the same time as verify() on a hash of nothing anyone knows: used when there is no
  /// account, so a wrong address cannot be told from a wrong password by timing.
  void verifyNothing(std::string_view password);
  /// True when the hash was made with another cost than the current one.
  bool needsRehash(const std::string& encoded) const;
  unsigned concurrency() const { return concurrency_; }

 private:
  PasswordCost cost_;
  unsigned concurrency_;
  std::counting_semaphore<1024> slots_;
  std::string decoy_;
};

/// A new opaque token: 32 random bytes in URL-safe base64 without padding.
std::string newToken(Random& random);
/// What the database keeps of a token: its BLAKE2b-256 digest.
std::string tokenDigest(std::string_view token);

/// Six decimal digits, uniformly drawn.
std::string newSixDigitCode(Random& random);
/// Keyed BLAKE2b-256 of a phone code bound to its phone number.
std::string codeDigest(std::string_view salt, std::string_view phone, std::string_view code);
/// A short digest of a throttling key (an address or an account), so the table holds no
/// addresses or e-mails in clear.
std::string keyDigest(std::string_view key);

bool equalInConstantTime(std::string_view a, std::string_view b);

}  // namespace vorenta::server
