#include "downloads.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorenta::host
