// The browser edition served beside the API: what the table answers for each kind of file,
// and the same through the real server, where the API keeps its own answers.
#include <brotli/decode.h>

#include <filesystem>
#include <fstream>

#include "http/web_files.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

namespace fs = std::filesystem;

// A script long and repetitive enough that Brotli pays.
const std::string kScript = [] {
  // The loop gives 200 lines that differ only in their number: 29 fixed characters plus one to
  // three digits each, 6290 bytes in all. The tests rely on Brotli making this smaller, so a short
  // or random text would not do.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "export const line" + std::to_string(i) + " = 'habit';\n";
  return text;
}();

/// A built interface as the front-end build lays it out.
void writeDist(const fs::path& dist) {
  // The wasm entry passes its length, 8, because its bytes begin with a zero. Built from the bare
  // literal, the string would stop there and the file would be empty.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"index.html", "<!doctype html><title>Ворента</title>"},
      {"sw.js", "const CACHE = 'vorenta-v5';"},
      {"assets/index-Co07F3qa.js", kScript},
      {"assets/engine-Cd3UHGnv.wasm", std::string("\0asm\1\0\0\0", 8)},
      {"icons/icon-192.png", "\x89PNG\r\n\x1a\n"},
      {"manifest.webmanifest", R"({"name":"Ворента"})"},
      {"terms.html", "<!doctype html><title>terms</title>"},
  };
  for (const auto& [name, bytes] : files) {
    // For a name without a folder the parent is dist itself, so the first pass also creates dist
    // when it does not exist yet. Folders already there are no error.
    fs::create_directories((dist / name).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before anything reads them. Binary mode keeps line ends as written, which the exact
    // comparisons need.
    std::ofstream(dist / name, std::ios::binary) << bytes;
  }
}

// Decodes into a buffer of 1 MiB, which bounds what a test may compress. On bad input, or output
// that does not fit, it returns a marker that matches no expected text, so the caller's comparison
// fails and prints it.
std::string unbrotli(const std::string& compressed) {
  std::string out(1 << 20, '\0');
  // Goes in as the room available and comes back as the decoded length, to which the buffer is
  // then cut.
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(
          compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()), &size,
          reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS) {
    return "(not brotli)";
  }
  out.resize(size);
  return out;
}

TEST(WebFilesTest, TypesAndLifetimesByName) {
  TempDir dir;
  writeDist(dir.path());
  const WebFiles files(dir.path());
  struct Case {
    const char* path;
    const char* type;
    const char* cacheControl;
  };
  constexpr Case kCases[] = {
      {"/", "text/html; charset=utf-8", "no-cache"},
      {"/index.html", "text/html; charset=utf-8", "no-cache"},
      // The worker must never be kept, or an old build would go on running.
      {"/sw.js", "text/javascript; charset=utf-8", "no-cache"},
      {"/assets/index-Co07F3qa.js", "text/javascript; charset=utf-8",
       "public, max-age=31536000, immutable"},
      {"/assets/engine-Cd3UHGnv.wasm", "application/wasm", "public, max-age=31536000, immutable"},
      {"/icons/icon-192.png", "image/png", "no-cache"},
      {"/manifest.webmanifest", "application/manifest+json", "no-cache"},
      {"/terms.html", "text/html; charset=utf-8", "no-cache"},
  };
  for (const auto& c : kCases) {
    const auto answer = files.answer(c.path, "");
    // Stops the test on a missing answer, since the lines below dereference it.
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->header("Content-Type"), c.type) << c.path;
    EXPECT_EQ(answer->header("Cache-Control"), c.cacheControl) << c.path;
    // The request named no encodings, so even the script, which has a compressed form, must come
    // plain.
    EXPECT_EQ(answer->header("Content-Encoding"), std::nullopt) << c.path;
  }
  // Only what is in the table: no index of folders, no other spellings, no way out.
  for (const char* path : {"/assets/", "/assets", "/terms", "/index.html/", "/../index.html",
                           "/assets/../index.html", "/%2e%2e/etc/passwd", "/nope.js", ""}) {
    EXPECT_FALSE(files.answer(path, "")) << path;
  }
}

TEST(WebFilesTest, BrotliOnlyForClientsThatTakeIt) {
  struct Case {
    const char* acceptEncoding;
    bool brotli;
  };
  constexpr Case kCases[] = {
      {"gzip, deflate, br, zstd", true},
      {"BR", true},
      {"br;q=0.5", true},
      {"gzip", false},
      {"br;q=0", false},
      {"br; q=0.000", false},
      {"", false},
      {"brotli, gzip", false},
      {"gzip;q=0, br ;q=1", true},
  };
  // Names match whole and in any case, so "brotli" does not count as "br". A weight of zero
  // refuses however it is written, and spaces around the semicolon change nothing.
  for (const auto& c : kCases)
    EXPECT_EQ(acceptsBrotli(c.acceptEncoding), c.brotli) << c.acceptEncoding;

  TempDir dir;
  writeDist(dir.path());
  const WebFiles files(dir.path());
  const auto compressed = files.answer("/assets/index-Co07F3qa.js", "gzip, br");
  ASSERT_TRUE(compressed);
  EXPECT_EQ(compressed->header("Content-Encoding"), "br");
  // Without this a shared cache could hand the compressed bytes to a client that cannot read them.
  EXPECT_EQ(compressed->header("Vary"), "Accept-Encoding");
  EXPECT_LT(compressed->body.size(), kScript.size());
  EXPECT_EQ(unbrotli(compressed->body.text()), kScript);
  // Pictures are sent as they are.
  EXPECT_EQ(files.answer("/icons/icon-192.png", "br")->header("Content-Encoding"), std::nullopt);
}

TEST(WebFilesTest, RefusesAFolderWithoutAStartPage) {
  TempDir dir;
  EXPECT_THROW(WebFiles(dir.path() + "/missing"), std::runtime_error);
  // Now the folder exists and holds a page, but still no index.html, which alone must be enough to
  // refuse it.
  std::ofstream(dir.path() + "/terms.html") << "<p>";
  EXPECT_THROW(WebFiles{dir.path()}, std::runtime_error);
}

class WebServingTest : public ServerTest {
 protected:
  // Writes the build before webRoot names it, because WebFiles throws on a folder without
  // index.html.
  void configure(Config& config) override {
    writeDist(fs::path(dir_.path()) / "dist");
    config.webRoot = dir_.path() + "/dist";
  }
};

TEST_F(WebServingTest, ServesTheEditionBesideTheApi) {
  const auto start = get("/");
  EXPECT_EQ(start.status, 200);
  EXPECT_EQ(start.text, "<!doctype html><title>Ворента</title>");
  EXPECT_EQ(start.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(start.header("Cache-Control"), "no-cache");

  const auto script = send("GET", "/assets/index-Co07F3qa.js", "", "", {{"Accept-Encoding", "br"}});
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.header("Content-Encoding"), "br");
  EXPECT_EQ(script.header("Cache-Control"), "public, max-age=31536000, immutable");
  // The text is still the compressed bytes here, as the test client leaves decoding to the caller.
  EXPECT_EQ(unbrotli(script.text), kScript);

  const auto wasm = get("/assets/engine-Cd3UHGnv.wasm");
  EXPECT_EQ(wasm.header("Content-Type"), "application/wasm");
  EXPECT_EQ(wasm.text.size(), 8U);

  // The API is untouched: its answers, its 404s and its refusal to be kept.
  const auto health = get("/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.header("Cache-Control"), "no-store");
  for (const char* path : {"/api/nothing", "/nope.html", "/assets/"}) {
    // A path outside the table falls through to the API's own error; "/nope.html" does not get the
    // start page instead.
    const auto missing = get(path);
    EXPECT_EQ(missing.status, 404) << path;
    EXPECT_EQ(missing.error(), "not_found") << path;
  }
  // The page exists, but only for reading: a POST to its path is answered as if nothing were
  // there.
  EXPECT_EQ(send("POST", "/index.html", "{}").status, 404);
  EXPECT_EQ(
      post("/api/auth/register", {{"email", "anna@example.org"}, {"password", "correct horse"}})
          .status,
      200);
}

TEST_F(WebServingTest, HeadAnswersAsGetWouldWithoutTheBody) {
  // The token is for the "/api/sync" row, while "/api/me" goes without one on purpose.
  const auto anna = registerUser();
  struct Case {
    const char* path;
    HeaderList headers;
  };
  const Case kCases[] = {
      {"/", {}},
      {"/assets/index-Co07F3qa.js", {{"Accept-Encoding", "br"}}},
      {"/assets/engine-Cd3UHGnv.wasm", {}},
      {"/healthz", {}},
      {"/api/sync", {{"Authorization", "Bearer " + anna.access}}},
      {"/api/me", {}},  // refused alike: 401
      {"/nope.html", {}},
  };
  for (const auto& c : kCases) {
    // GET runs first and sets what HEAD must match, so a new row needs a path whose answer stays
    // the same between two requests.
    const auto got = sendTo(port_, "GET", c.path, "", c.headers);
    const auto head = sendTo(port_, "HEAD", c.path, "", c.headers);
    EXPECT_EQ(head.status, got.status) << c.path;
    // Two failed requests would have equal statuses and pass the check above, so zero is ruled out
    // separately.
    EXPECT_NE(head.status, 0) << c.path << ": " << head.text;
    EXPECT_EQ(head.text, "") << c.path;
    // The length is that of the body GET sent, after any compression: "8" for the wasm file, the
    // Brotli size for the script.
    EXPECT_EQ(head.header("Content-Length"), std::to_string(got.text.size())) << c.path;
    for (const char* name : {"Content-Type", "Content-Encoding", "Cache-Control"}) {
      EXPECT_EQ(head.header(name), got.header(name)) << c.path << " " << name;
    }
  }
}

}  // namespace
}  // namespace vorenta::server::testing
