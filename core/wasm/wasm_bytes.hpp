// Large texts cross the boundary as UTF-8 bytes in wasm memory: the page encodes straight into
// an input buffer and decodes straight out of an output view, with no per-character copy.
#pragma once

#include <emscripten/val.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vorenta::bindings {

/// A view onto wasm memory, valid until the memory grows or the text changes.
inline emscripten::val bytesOf(std::string_view text) {
  return emscripten::val(emscripten::typed_memory_view(
      text.size(), reinterpret_cast<const unsigned char*>(text.data())));
}

/// The bytes the page writes before a call that reads them.
class InputBuffer {
 public:
  /// Room for `capacity` bytes, as a view the page writes into.
  emscripten::val reserve(std::size_t capacity) {
    bytes_.resize(capacity);
    return bytesOf(bytes_);
  }
  /// The first `length` bytes written.
  std::string_view take(std::size_t length) const {
    return std::string_view(bytes_).substr(0, length);
  }

 private:
  std::string bytes_;
};

}  // namespace vorenta::bindings
