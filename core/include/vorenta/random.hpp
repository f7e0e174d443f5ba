// The engine's one source of randomness (habit ids, demo data, phrases). It is seeded by the
// caller, so tests and benchmarks are repeatable; the interface seeds it from the platform's
// cryptographic source at start.
#pragma once

#include <cstdint>

namespace vorenta {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  /// Uniform in [0, 1), 53 random bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  /// Uniform whole number in [low, high].
  int uniformInt(int low, int high) {
    return low + static_cast<int>(uniform() * static_cast<double>(high - low + 1));
  }
  void reseed(std::uint64_t seed) { state_ = seed; }

 private:
  // splitmix64: small, fast and statistically sound for this use; not for secrets.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

}  // namespace vorenta
