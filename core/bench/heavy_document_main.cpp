// Writes the benchmarks' heavy document to standard output, so that the wasm and browser
// benchmarks read exactly the text the native ones use. Argument: today's day key.
#include <cstdio>
#include <string>

#include "heavy_document.hpp"

int main(int argc, char** argv) {
  const auto today = vorenta::parseDayKey(argc > 1 ? argv[1] : "2025-06-11");
  if (!today) {
    std::fprintf(stderr, "usage: vorenta_heavy_document [YYYY-MM-DD]\n");
    return 2;
  }
  const std::string text = vorenta::bench::heavyDocumentJson(*today);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
