// How long decompressing every asset of the embedded table takes, as the window's first load
// does it: once cold, then the best of many runs.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "assets.hpp"

int main() {
  using Clock = std::chrono::steady_clock;
  const auto table = vorenta::host::embeddedAssets();
  std::size_t stored = 0;
  std::size_t unpacked = 0;
  for (const auto& entry : table.entries()) {
    stored += entry.size;
    unpacked += entry.unpackedSize;
  }
  auto decodeAll = [&] {
    const auto start = Clock::now();
    for (const auto& entry : table.entries()) {
      if (!vorenta::host::decompress(entry)) std::fprintf(stderr, "corrupt entry\n");
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  const double cold = decodeAll();
  double best = cold;
  for (int i = 0; i < 50; ++i) best = std::min(best, decodeAll());
  std::printf("assets: %zu files, %zu bytes stored, %zu bytes unpacked\n", table.entries().size(),
              stored, unpacked);
  std::printf("decompress every asset: %.2f ms first run, %.2f ms best of 50 (goal <= 5 ms)\n",
              cold, best);
}
