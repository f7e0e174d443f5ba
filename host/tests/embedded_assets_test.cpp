// The table linked into the program, generated from this build of the interface.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "assets.hpp"

namespace vorenta::host {
namespace {

constexpr std::string_view kPolicy = "default-src 'self'";

TEST(EmbeddedAssetsTest, EveryEntryDecompressesAndIsSorted) {
  const AssetTable table = embeddedAssets();
  ASSERT_TRUE(table.isSorted());
  ASSERT_NE(table.find("/index.html"), nullptr);
  for (const AssetEntry& entry : table.entries()) {
    SCOPED_TRACE(std::string(entry.key));
    EXPECT_TRUE(entry.key.starts_with('/'));
    EXPECT_EQ(entry.key.find("//"), std::string_view::npos);
    const auto bytes = decompress(entry);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), entry.unpackedSize);
  }
}

// The page refers to its scripts, style sheets and the engine by their hashed names; each must
// be in the table and served with a type the engine accepts for it.
TEST(EmbeddedAssetsTest, StartPageAndEveryFileItNeedsAreServable) {
  const AssetTable table = embeddedAssets();
  const AssetResponse start = serveAsset(table, "vorenta://app/", "vorenta://app", kPolicy);
  ASSERT_EQ(start.status, 200);
  EXPECT_EQ(start.contentType, "text/html");

  const std::regex reference(R"((?:src|href)="(/[^"]+)\")");
  std::set<std::string> referenced;
  for (std::sregex_iterator it(start.body.begin(), start.body.end(), reference), end; it != end;
       ++it) {
    referenced.insert((*it)[1]);
  }
  EXPECT_FALSE(referenced.empty());
  for (const std::string& path : referenced) {
    SCOPED_TRACE(path);
    EXPECT_NE(table.find(path), nullptr);
  }

  bool sawWasm = false;
  for (const AssetEntry& entry : table.entries()) {
    const std::string key(entry.key);
    const AssetResponse answer = serveAsset(table, "vorenta://app" + key, "vorenta://app", kPolicy);
    SCOPED_TRACE(key);
    if (key.ends_with(".wasm")) {
      sawWasm = true;
      EXPECT_EQ(answer.contentType, "application/wasm");
    } else if (key.ends_with(".js")) {
      EXPECT_EQ(answer.contentType, "text/javascript");
    } else if (key.ends_with(".css")) {
      EXPECT_EQ(answer.contentType, "text/css");
    } else if (key.ends_with(".png")) {
      EXPECT_EQ(answer.contentType, "image/png");
    }
  }
  EXPECT_TRUE(sawWasm) << "the interface ships the engine as WebAssembly";
}

}  // namespace
}  // namespace vorenta::host
