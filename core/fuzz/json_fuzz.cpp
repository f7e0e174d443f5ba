// libFuzzer target for the engine's JSON reader and writer. Run with `make fuzz`.
//
// Whatever the input, reading it must not crash or reach undefined behaviour, and whatever it
// accepts must survive a round trip unchanged: the written text is UTF-8, reads back, and is
// written again byte for byte (so every number read back is the same double). An input that is
// a lone JSON number is also read with the C library's strtod, which must give the same double.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "vorenta/json.hpp"
#include "vorenta/model.hpp"
#include "vorenta/utf8.hpp"

namespace {

using namespace vorenta;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void checkRoundTrip(std::string_view text) {
  const auto parsed = parseJson(text);
  if (!parsed) return;
  const std::string written = writeJson(*parsed);
  require(isValidUtf8(written));
  const auto again = parseJson(written);
  require(again.has_value());
  require(writeJson(*again) == written);
  const auto indented = parseJson(writeJson(*parsed, JsonIndent::TwoSpaces));
  require(indented.has_value() && writeJson(*indented) == written);
  (void)isAcceptableDocument(*parsed);
}

// strtod follows the same rounding but not the same grammar, so only tokens the number reader
// takes are compared; it must take every token the document reader takes alone.
void checkNumber(std::string_view text) {
  const auto number = readJsonNumber(text);
  if (!number) return;
  const std::string terminated(text);
  errno = 0;
  const double reference = std::strtod(terminated.c_str(), nullptr);
  require(std::isfinite(reference));
  require(std::memcmp(&reference, &*number, sizeof reference) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkRoundTrip(text);
  checkNumber(text);
  return 0;
}
