// Password hashing, tokens and one-time codes, all on libsodium.
#pragma once

#include <cstddef>
#include <optional>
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
/// The same keyed with the server's secret: without the secret nobody can tell from the table
/// which e-mails or addresses tried to sign in, however many they guess.
std::string keyDigest(std::string_view secret, std::string_view key);

/// Seals `text` so that only a holder of `token` reads it again: XSalsa20-Poly1305 under a key
/// derived from the token, with a fresh nonce in front. The database keeps digests of tokens
/// only, so what it holds sealed stays unreadable to whoever reads the database.
std::string sealForToken(std::string_view token, std::string_view text, Random& random);
/// What sealForToken sealed; none for another token or a damaged seal.
std::optional<std::string> openWithToken(std::string_view token, std::string_view sealed);

/// RFC 7636's S256: the URL-safe base64 (no padding) of the verifier's SHA-256.
std::string pkceChallenge(std::string_view verifier);
/// A code challenge as S256 makes it: 43 characters of URL-safe base64.
bool isPkceChallenge(std::string_view challenge);

bool equalInConstantTime(std::string_view a, std::string_view b);

}  // namespace vorenta::server
