#include "vorenta/content_types.hpp"

#include <gtest/gtest.h>

namespace vorenta {
namespace {

TEST(ContentTypesTest, ByTheEndingOfTheName) {
  struct Case {
    const char* name;
    const char* mediaType;
    bool text;
  };
  const Case cases[] = {
      {"/index.html", "text/html", true},
      {"/assets/index-Ab12.js", "text/javascript", true},
      {"/assets/a.b.css", "text/css", true},
      // A streaming compile refuses the engine under any other type.
      {"/assets/engine-Cd34.wasm", "application/wasm", false},
      {"/icons/icon.svg", "image/svg+xml", false},
      {"/icons/icon-192.png", "image/png", false},
      {"/shot.jpg", "image/jpeg", false},
      {"/favicon.ico", "image/vnd.microsoft.icon", false},
      {"/manifest.webmanifest", "application/manifest+json", false},
      {"/data.json", "application/json", false},
      {"/robots.txt", "text/plain", true},
      {"/a.JS", "application/octet-stream", false},  // matched as written
      {"/no-ending", "application/octet-stream", false},
      {"/dir.css/name", "application/octet-stream", false},
      {"", "application/octet-stream", false},
  };
  for (const auto& row : cases) {
    const ContentType type = contentTypeOfFile(row.name);
    EXPECT_EQ(type.mediaType, row.mediaType) << row.name;
    EXPECT_EQ(type.text, row.text) << row.name;
  }
}

}  // namespace
}  // namespace vorenta
