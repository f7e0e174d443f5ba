// The server's only source of randomness for tokens, codes and salts. Services draw through this
// interface, as they read time through Clock, so tests can make the draws known in advance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorenta::server {

class Random {
 public:
  virtual ~Random() = default;
  virtual std::string bytes(std::size_t count) = 0;
  /// A number in [0, bound), every value equally likely.
  virtual std::uint32_t below(std::uint32_t bound) = 0;
};

/// libsodium's cryptographic generator.
class SystemRandom final : public Random {
 public:
  SystemRandom();
  std::string bytes(std::size_t count) override;
  std::uint32_t below(std::uint32_t bound) override;
};

/// The process's SystemRandom.
Random& systemRandom();

}  // namespace vorenta::server
