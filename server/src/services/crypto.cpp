#include "services/crypto.hpp"

#include <sodium.h>

#include <stdexcept>
#include <thread>

namespace vorenta::server {

namespace {

void initialiseSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// Holds one hashing slot for the life of a scope.
class Slot {
 public:
  explicit Slot(std::counting_semaphore<1024>& slots) : slots_(slots) { slots_.acquire(); }
  ~Slot() { slots_.release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  std::counting_semaphore<1024>& slots_;
};

unsigned slotCount(unsigned configured) {
  if (configured > 0) return configured;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 2;
}

}  // namespace

PasswordHasher::PasswordHasher(const PasswordCost& cost)
    : cost_(cost),
      concurrency_(slotCount(cost.concurrency)),
      slots_(static_cast<std::ptrdiff_t>(concurrency_)) {
  initialiseSodium();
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

bool PasswordHasher::verify(const std::string& encoded, std::string_view password) {
  Slot slot(slots_);
  return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verifyNothing(std::string_view password) {
  (void)verify(decoy_, password);
}

bool PasswordHasher::needsRehash(const std::string& encoded) const {
  return crypto_pwhash_str_needs_rehash(encoded.c_str(), cost_.passes, cost_.memoryBytes) != 0;
}

std::string newToken(Random& random) {
  const std::string raw = random.bytes(32);
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, reinterpret_cast<const unsigned char*>(raw.data()),
                    raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

std::string tokenDigest(std::string_view token) {
  std::string digest(32, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  return digest;
}

std::string newSixDigitCode(Random& random) {
  std::string code = std::to_string(random.below(1000000));
  return std::string(6 - code.size(), '0') + code;
}

std::string codeDigest(std::string_view salt, std::string_view phone, std::string_view code) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                          32);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(phone.data()),
                            phone.size());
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

bool equalInConstantTime(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vorenta::server
