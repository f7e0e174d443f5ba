/*
 * Draws random bytes and numbers from libsodium, which the constructor initialises before a draw
 * can be made.
 */
#include "services/random.hpp"

#include <sodium.h>

#include <stdexcept>

namespace vorenta::server {

SystemRandom::SystemRandom() {
  // A result of 1 means libsodium was already initialised, so only negative values fail.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string SystemRandom::bytes(std::size_t count) {
  std::string out(count, '\0');
  randombytes_buf(out.data(), out.size());
  return out;
}

// A bound of 0 or 1 gives 0.
std::uint32_t SystemRandom::below(std::uint32_t bound) {
  return randombytes_uniform(bound);
}

Random& systemRandom() {
  static SystemRandom random;
  return random;
}

}  // namespace vorenta::server
