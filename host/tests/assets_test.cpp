#include "assets.hpp"

#include <gtest/gtest.h>

#include <string>

#include "asset_fixture.hpp"

namespace vorenta::host {
namespace {

using namespace std::string_literals;

const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
const std::string kWasm = "\0asm\1\0\0\0"s;
constexpr std::string_view kPolicy = "default-src 'self'";

class ServeAssetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.add("/index.html", "<!doctype html><title>start</title>")
        .add("/privacy.html", "<!DOCTYPE html><title>privacy</title>")
        .add("/docs/index.html", "<!doctype html><title>docs</title>")
        .add("/assets/index-Ab12.css", "body{}")
        .add("/assets/index-Cd34.js", "export {};")
        .add("/assets/engine-Ef56.wasm", kWasm)
        .add("/icons/icon-192.png", kPng)
        .add("/icons/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>")
        .add("/manifest.webmanifest", "{\"name\":\"Vorenta\"}")
        .add("/notes.txt", "notes")
        .add("/data.json", "{}")
        .add("/favicon.ico", "\0\0\1\0\1\0"s)
        .add("/в.txt", "cyrillic")
        // Stored bytes that are no Brotli stream, and a stream longer than its recorded size.
        .addRaw("/corrupt.html", "not brotli at all", 17)
        .addRaw("/oversized.css", testing::brotli("body{color:red}"), 4);
    table_ = fixture_.table();
  }

  AssetResponse serve(const std::string& address) {
    return serveAsset(table_, address, "vorenta://app", kPolicy);
  }

  testing::FixtureTable fixture_;
  AssetTable table_;
};

struct ServeCase {
  const char* address;
  const char* body;  // a piece of the expected content
  const char* type;
};

TEST_F(ServeAssetTest, RequestPathsFindTheirAssets) {
  const ServeCase cases[] = {
      {"vorenta://app/", "start", "text/html"},
      {"vorenta://app", "start", "text/html"},
      {"vorenta://app?demo", "start", "text/html"},
      {"vorenta://app/index.html?demo", "start", "text/html"},
      {"vorenta://app/index.html#top", "start", "text/html"},
      {"vorenta://app/privacy", "privacy", "text/html"},
      {"vorenta://app/privacy/", "privacy", "text/html"},
      {"vorenta://app/docs", "docs", "text/html"},
      {"vorenta://app/some/unknown/path", "start", "text/html"},
      {"vorenta://app/icons/", "start", "text/html"},
      {"vorenta://app/icons/icon-192.png", "PNG", "image/png"},
      {"vorenta://app/icons/icon.svg", "<svg", "image/svg+xml"},
      {"vorenta://app/manifest.webmanifest", "Vorenta", "application/manifest+json"},
      {"vorenta://app/assets/index-Cd34.js", "export", "text/javascript"},
      {"vorenta://app/assets/index-Ab12.css", "body", "text/css"},
      {"vorenta://app/assets/engine-Ef56.wasm", "asm", "application/wasm"},
      {"vorenta://app/notes.txt", "notes", "text/plain"},
      {"vorenta://app/data.json", "{}", "application/json"},
      {"vorenta://app/favicon.ico", "", "image/vnd.microsoft.icon"},
      // Decoding comes before the split, so an encoded separator still separates.
      {"vorenta://app/assets%2Findex-Ab12.css", "body", "text/css"},
      {"vorenta://app/assets%2findex-Ab12.css", "body", "text/css"},
      {"vorenta://app/assets%5Cindex-Ab12.css", "body", "text/css"},
      {"vorenta://app/assets\\index-Ab12.css", "body", "text/css"},
      {"vorenta://app//assets///./index-Ab12.css", "body", "text/css"},
      {"vorenta://app/%D0%B2.txt", "cyrillic", "text/plain"},
      // A missing style sheet gets the start page, typed by its content, not by its name.
      {"vorenta://app/assets/missing.css", "start", "text/html"},
      // ".." stays a segment of its own: it never names another entry, let alone a file.
      {"vorenta://app/assets/../privacy.html", "start", "text/html"},
      {"vorenta://app/../index.html", "start", "text/html"},
      {"vorenta://app/%2e%2e/%2e%2e/etc/passwd", "start", "text/html"},
      {"vorenta://app/..%5C..%5Cwindows", "start", "text/html"},
      // Invalid UTF-8, control bytes and stray percent signs just miss.
      {"vorenta://app/%FF%FE%C0%AF", "start", "text/html"},
      {"vorenta://app/%00", "start", "text/html"},
      {"vorenta://app/%zz%4", "start", "text/html"},
      // Entries that do not decompress count as missing.
      {"vorenta://app/corrupt", "start", "text/html"},
      {"vorenta://app/corrupt.html", "start", "text/html"},
      {"vorenta://app/oversized.css", "start", "text/html"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.address);
    const AssetResponse answer = serve(row.address);
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find(row.body), std::string::npos) << answer.body;
    EXPECT_EQ(answer.contentType, row.type);
  }
}

TEST_F(ServeAssetTest, NamesTheWindowOriginForCorsAndSendsThePolicyWithEveryAnswer) {
  for (const char* address : {"vorenta://app/", "vorenta://app/privacy", "vorenta://app/x.css",
                              "vorenta://app/icons/icon-192.png"}) {
    SCOPED_TRACE(address);
    const AssetResponse answer = serve(address);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Access-Control-Allow-Origin", "vorenta://app"},
        {"Content-Security-Policy", std::string(kPolicy)}};
    EXPECT_EQ(answer.headers, expected);
  }
}

TEST_F(ServeAssetTest, HugePathGetsTheStartPage) {
  std::string address = "vorenta://app";
  for (int i = 0; i < 200000; ++i) address += "/..%2F%FF";
  const AssetResponse answer = serve(address);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("start"), std::string::npos);
}

TEST(ServeAsset, FailsOnlyWhenTheStartPageIsBroken) {
  testing::FixtureTable fixture;
  fixture.addRaw("/index.html", "garbage", 100).add("/app.js", "x");
  const AssetTable table = fixture.table();
  EXPECT_EQ(serveAsset(table, "vorenta://app/missing", "vorenta://app", kPolicy).status, 404);
  EXPECT_EQ(serveAsset(table, "vorenta://app/app.js", "vorenta://app", kPolicy).status, 200);
  EXPECT_EQ(serveAsset(AssetTable{}, "vorenta://app/", "vorenta://app", kPolicy).status, 404);
}

TEST(AssetTableTest, FindsByExactKeyAndChecksOrder) {
  testing::FixtureTable fixture;
  fixture.add("/b", "b").add("/a", "a").add("/c/d", "d");
  const AssetTable table = fixture.table();
  EXPECT_TRUE(table.isSorted());
  EXPECT_EQ(table.read("/a"), "a");
  EXPECT_EQ(table.read("/c/d"), "d");
  EXPECT_EQ(table.read("/c"), std::nullopt);
  EXPECT_EQ(table.read("/A"), std::nullopt);
  EXPECT_EQ(table.read(""), std::nullopt);

  const AssetEntry unsorted[] = {{"/b", nullptr, 0, 0}, {"/a", nullptr, 0, 0}};
  EXPECT_FALSE(AssetTable(unsorted).isSorted());
  const AssetEntry duplicated[] = {{"/a", nullptr, 0, 0}, {"/a", nullptr, 0, 0}};
  EXPECT_FALSE(AssetTable(duplicated).isSorted());
}

TEST(AssetTableTest, CorruptEntriesReadAsMissing) {
  const std::string stream = testing::brotli("hello, world");
  const std::string truncated = stream.substr(0, stream.size() / 2);
  struct Row {
    const char* why;
    std::string stored;
    std::size_t unpackedSize;
  } rows[] = {
      {"not a stream", "hello", 5},
      {"truncated stream", truncated, 12},
      {"stream longer than recorded", stream, 5},
      {"stream shorter than recorded", stream, 40},
      {"empty bytes", "", 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    const AssetEntry entry{"/x", reinterpret_cast<const unsigned char*>(row.stored.data()),
                           row.stored.size(), row.unpackedSize};
    EXPECT_EQ(decompress(entry), std::nullopt);
  }
  const AssetEntry good{"/x", reinterpret_cast<const unsigned char*>(stream.data()), stream.size(),
                        12};
  EXPECT_EQ(decompress(good), "hello, world");
}

TEST(RequestPathTest, KeepsThePathOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"vorenta://app/a/b?x=1#y", "/a/b"},
      {"vorenta://app?x", ""},
      {"vorenta://app#frag/x", ""},
      {"vorenta://app", ""},
      {"http://localhost:5180/x.js", "/x.js"},
      {"/already/a/path?q", "/already/a/path"},
      {"/a#b?c", "/a"},
  };
  for (const auto& [address, path] : cases) {
    EXPECT_EQ(requestPath(address), path) << address;
  }
}

TEST(AssetNameTest, DecodesAndTrims) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"//", ""},
      {"/privacy/", "privacy"},
      {"/a%2Fb", "a/b"},
      {"/%D0%92%D0%BE%D1%80%D0%B5%D0%BD%D1%82%D0%B0", "Ворента"},
      {"/100%", "100%"},
      {"/%4", "%4"},
      {"/%G1", "%G1"},
      // Invalid UTF-8 after decoding: each bad byte becomes U+FFFD.
      {"/%FF", "\xEF\xBF\xBD"},
      {"/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong "/"
      {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                   // a surrogate
      {"/%F4%90%80%80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // above U+10FFFF
      {"/%E2%82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // cut short
      {"/%F0%9F%90%8B", "\xF0\x9F\x90\x8B"},                                    // four bytes
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(assetName(path), name) << path;
  }
}

TEST(AssetKeyTest, NormalisesSeparatorsAndKeepsDotDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "/index.html"},
      {"a/./b//c", "/a/b/c"},
      {"a\\b", "/a/b"},
      {"../x", "/../x"},
      {"a/../b", "/a/../b"},
      {"./", "/"},
      {"", "/"},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(assetKey(name), key) << name;
  }
  EXPECT_EQ(candidateKeys("privacy"),
            (std::vector<std::string>{"/privacy", "/privacy.html", "/privacy/index.html",
                                      "/index.html"}));
}

}  // namespace
}  // namespace vorenta::host
