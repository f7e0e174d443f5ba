#include "downloads.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vorenta::host {
namespace {

TEST(SafeFileNameTest, KeepsOnePlainNameInsideTheFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"vorenta-2025-06-11.json", "vorenta-2025-06-11.json"},
      {"vorenta-Пить воду.png", "vorenta-Пить воду.png"},
      {"../../x", "x"},
      {"vorenta-../../x.png", "x.png"},
      {"..\\..\\windows\\x.png", "x.png"},
      {"/etc/passwd", "passwd"},
      {"dir/", "download"},
      {"..", "download"},
      {".bashrc", "bashrc"},
      {" . name . ", "name"},
      {"a\nb\tc\x7f\x01.png", "abc.png"},
      {"", "download"},
      {"\x1b[31m", "[31m"},
  };
  for (const auto& [suggested, expected] : cases) {
    EXPECT_EQ(safeFileName(suggested), expected) << suggested;
  }
}

TEST(SafeFileNameTest, CutsLongNamesWithoutSplittingACharacterOrTheExtension) {
  const std::string cyrillic = [] {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "ж";  // two bytes each
    return text;
  }();
  const std::string name = safeFileName("x" + cyrillic + ".png");
  EXPECT_LE(name.size(), 240u);
  EXPECT_TRUE(name.ends_with("ж.png")) << name;
  // A name with an absurd "extension" is cut like any other.
  EXPECT_LE(safeFileName("a." + std::string(400, 'e')).size(), 240u);
}

TEST(NumberedNameTest, PutsTheNumberBeforeTheExtension) {
  const std::tuple<const char*, int, const char*> numbered[] = {
      {"a.png", 1, "a.png"},           {"a.png", 2, "a (2).png"}, {"a", 3, "a (3)"},
      {"a.b.json", 2, "a.b (2).json"}, {"file.", 2, "file (2)."},
  };
  for (const auto& [name, number, expected] : numbered) {
    EXPECT_EQ(numberedName(name, number), expected) << name << " " << number;
  }
}

TEST(DisplayedFolderTest, ShowsTheHomeFolderAsATilde) {
  const std::tuple<const char*, const char*, const char*> folders[] = {
      {"/home/anna/Загрузки", "/home/anna", "~/Загрузки"},
      {"/home/anna", "/home/anna/", "~"},
      {"/home/annabel/Downloads", "/home/anna", "/home/annabel/Downloads"},  // not inside
      {"/srv/files", "/home/anna", "/srv/files"},
      {"/tmp/x", "/", "/tmp/x"},
      {"/tmp/x", "", "/tmp/x"},
  };
  for (const auto& [folder, home, expected] : folders) {
    EXPECT_EQ(displayedFolder(folder, home), expected) << folder << " in " << home;
  }
}

/// The detail the page's listener receives: the script's one string literal, read as JSON text.
nlohmann::json detailOf(const std::string& script) {
  const std::string prefix =
      "document.dispatchEvent(new CustomEvent('vorenta-download-ended', "
      "{ detail: ";
  const std::string suffix = " }));";
  EXPECT_TRUE(script.starts_with(prefix) && script.ends_with(suffix)) << script;
  const std::string literal =
      script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
  // Plain ASCII, so no character of a name can end the literal or the script.
  for (const char c : literal) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << literal;
  return nlohmann::json::parse(nlohmann::json::parse(literal).get<std::string>());
}

TEST(DownloadEndedScriptTest, TellsThePageTheNameAndFolderOrTheFailure) {
  const auto saved = detailOf(downloadEndedScript(
      "vorenta-Бег.png", SavedDownload{"vorenta-Бег (2).png", "/home/anna/Загрузки"},
      "/home/anna"));
  EXPECT_EQ(saved, nlohmann::json({{"suggested", "vorenta-Бег.png"},
                                   {"saved", true},
                                   {"name", "vorenta-Бег (2).png"},
                                   {"folder", "~/Загрузки"}}));
  const auto failed = detailOf(downloadEndedScript("a.json", std::nullopt, "/home/anna"));
  EXPECT_EQ(failed, nlohmann::json({{"suggested", "a.json"}, {"saved", false}}));
  // Quotes, backslashes, a script's end and line separators in a name stay inside the text.
  const std::string hostile = "x'\\\"</script>\u2028.png";
  EXPECT_EQ(detailOf(downloadEndedScript(hostile, std::nullopt, ""))["suggested"], hostile);
}

}  // namespace
}  // namespace vorenta::host
