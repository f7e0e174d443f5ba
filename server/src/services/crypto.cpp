/*
 * Wraps libsodium for password hashes, tokens, short codes and sealed text. Argon2id work passes
 * through a semaphore slot, while the BLAKE2b digests are cheap and take none. A token from
 * newToken is looked up by its tokenDigest, and the same token hashed for another purpose gives
 * the key that sealForToken and openWithToken share. Constructing a PasswordHasher initialises
 * libsodium; the free functions do not, so a hasher should exist before they run.
 */
#include "services/crypto.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <thread>

namespace vorenta::server {

namespace {

// sodium_init returns 1 when the library is already initialised, so only a negative result is a
// failure and several hashers may be built in one process.
void initialiseSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// Holds one hashing slot for the life of a scope.
class Slot {
 public:
  // Blocks until a slot is free. The destructor gives it back when hash() throws too, so a failed
  // hash does not shrink the limit.
  explicit Slot(std::counting_semaphore<1024>& slots) : slots_(slots) { slots_.acquire(); }
  ~Slot() { slots_.release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  std::counting_semaphore<1024>& slots_;
};

// hardware_concurrency may return 0 when the count is unknown. Without the fallback the semaphore
// would start at zero and the first hash, made in the constructor, would wait forever.
unsigned slotCount(unsigned configured) {
  if (configured > 0) return configured;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 2;
}

}  // namespace

// concurrency_ is declared before slots_, so it is set by the time the semaphore takes its count
// from it; the declarations must keep that order.
PasswordHasher::PasswordHasher(const PasswordCost& cost)
    : cost_(cost),
      concurrency_(slotCount(cost.concurrency)),
      slots_(static_cast<std::ptrdiff_t>(concurrency_)) {
  initialiseSodium();
  // Needs libsodium, cost_ and slots_ ready. The decoy is made at the current cost, which is what
  // lets verifyNothing() take as long as a check of a current hash.
  decoy_ = hash(systemRandom().bytes(24));
}

std::string PasswordHasher::hash(std::string_view password) {
  char encoded[crypto_pwhash_STRBYTES];
  Slot slot(slots_);
  if (crypto_pwhash_str_alg(encoded, password.data(), password.size(), cost_.passes,
                            cost_.memoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return encoded;
}

// The cost is read from `encoded`, so hashes made under earlier settings still verify; a malformed
// one gives false.
bool PasswordHasher::verify(const std::string& encoded, std::string_view password) {
  Slot slot(slots_);
  return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verifyNothing(std::string_view password) {
  (void)verify(decoy_, password);
}

// Reads the parameters in the encoded text and computes no hash, so it takes no slot. A text
// libsodium cannot parse gives -1, which counts as true here.
bool PasswordHasher::needsRehash(const std::string& encoded) const {
  return crypto_pwhash_str_needs_rehash(encoded.c_str(), cost_.passes, cost_.memoryBytes) != 0;
}

std::string newToken(Random& random) {
  const std::string raw = random.bytes(32);
  // 32 bytes are 256 bits, at 6 bits a character 43 characters; the buffer has a 44th place for
  // the terminating zero the return relies on.
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, reinterpret_cast<const unsigned char*>(raw.data()),
                    raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

// No salt goes in, so one token always gives one digest and a row can be found by it.
std::string tokenDigest(std::string_view token) {
  std::string digest(32, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  return digest;
}

std::string newSixDigitCode(Random& random) {
  // A draw of 42 becomes "42" and gets four zeros in front: "000042". The draw must stay below
  // 1000000, since a seventh digit would make the subtraction below wrap around.
  std::string code = std::to_string(random.below(1000000));
  return std::string(6 - code.size(), '0') + code;
}

std::string codeDigest(std::string_view salt, std::string_view phone, std::string_view code) {
  crypto_generichash_state state;
  // The salt serves as the BLAKE2b key and so must have 16 to 64 bytes.
  crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                          32);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(phone.data()),
                            phone.size());
  // Keeps the two parts apart: without it "12" with "3" and "1" with "23" would feed the same
  // bytes.
  const unsigned char separator = 0;
  crypto_generichash_update(&state, &separator, 1);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(code.data()),
                            code.size());
  std::string digest(32, '\0');
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
  return digest;
}

std::string keyDigest(std::string_view key) {
  std::string digest(16, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
  return digest;
}

std::string keyDigest(std::string_view secret, std::string_view key) {
  // BLAKE2b takes keys of 16 to 64 bytes; the secret is hashed to one of 32 first.
  unsigned char keyBytes[crypto_generichash_KEYBYTES];
  crypto_generichash(keyBytes, sizeof keyBytes,
                     reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nullptr,
                     0);
  std::string digest(16, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size(), keyBytes,
                     sizeof keyBytes);
  // Unlike a plain memset, this is not optimised away when the buffer is about to go out of scope.
  sodium_memzero(keyBytes, sizeof keyBytes);
  return digest;
}

namespace {

// Another digest of the token than the stored one (tokenDigest is unkeyed), so the database's
// digest gives no key away.
void sealingKey(std::string_view token, unsigned char (&key)[crypto_secretbox_KEYBYTES]) {
  constexpr std::string_view kPurpose = "vorenta: the pair that replaced this token";
  crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(kPurpose.data()),
                     kPurpose.size(), reinterpret_cast<const unsigned char*>(token.data()),
                     std::clamp<std::size_t>(token.size(), crypto_generichash_KEYBYTES_MIN,
                                             crypto_generichash_KEYBYTES_MAX));
}

}  // namespace

std::string sealForToken(std::string_view token, std::string_view text, Random& random) {
  unsigned char key[crypto_secretbox_KEYBYTES];
  sealingKey(token, key);
  std::string sealed = random.bytes(crypto_secretbox_NONCEBYTES);
  // The layout is nonce (24 bytes), authentication tag (16), ciphertext, so a text of 3 bytes
  // seals to 43. Resizing keeps the nonce but may move the buffer, so `out` is taken afterwards.
  sealed.resize(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size());
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, key);
  sodium_memzero(key, sizeof key);
  return sealed;
}

std::optional<std::string> openWithToken(std::string_view token, std::string_view sealed) {
  // Anything under 40 bytes cannot hold nonce and tag, and the size computed below would wrap
  // around. Exactly 40 bytes is a sealed empty text.
  if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  unsigned char key[crypto_secretbox_KEYBYTES];
  sealingKey(token, key);
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string text(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const int opened = crypto_secretbox_open_easy(
      reinterpret_cast<unsigned char*>(text.data()), in + crypto_secretbox_NONCEBYTES,
      sealed.size() - crypto_secretbox_NONCEBYTES, in, key);
  sodium_memzero(key, sizeof key);
  if (opened != 0) return std::nullopt;
  return text;
}

std::string pkceChallenge(std::string_view verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                     verifier.size());
  char text[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, digest, sizeof digest,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

// 43 is the length of 32 bytes in unpadded base64; "=", "+" and "/" are refused.
bool isPkceChallenge(std::string_view challenge) {
  return challenge.size() == 43 && std::all_of(challenge.begin(), challenge.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
         });
}

// sodium_memcmp needs equal lengths, so they are compared first; the time then depends on the
// length and not on where the contents differ.
bool equalInConstantTime(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vorenta::server
