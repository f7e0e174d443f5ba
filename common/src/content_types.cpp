#include "vorenta/content_types.hpp"

#include <array>
#include <utility>

namespace vorenta {

ContentType contentTypeOfFile(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, ContentType>, 12> kTypes{{
      {".html", {"text/html", true}},
      {".js", {"text/javascript", true}},
      {".css", {"text/css", true}},
      {".wasm", {"application/wasm", false}},
      {".svg", {"image/svg+xml", false}},
      {".png", {"image/png", false}},
      {".jpg", {"image/jpeg", false}},
      {".webp", {"image/webp", false}},
      {".ico", {"image/vnd.microsoft.icon", false}},
      {".webmanifest", {"application/manifest+json", false}},
      {".json", {"application/json", false}},
      {".txt", {"text/plain", true}},
  }};
  for (const auto& [ending, type] : kTypes) {
    if (name.ends_with(ending)) return type;
  }
  return {"application/octet-stream", false};
}

}  // namespace vorenta
