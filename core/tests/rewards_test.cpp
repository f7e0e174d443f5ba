#include "vorenta/rewards.hpp"

#include <gtest/gtest.h>

namespace vorenta {
namespace {

TEST(WhaleLevels, LevelOfATotal) {
  struct Row {
    double total;
    int level;
  };
  for (const Row row :
       {Row{0, 0}, Row{9, 0}, Row{10, 1}, Row{39, 1}, Row{40, 2}, Row{119, 2}, Row{120, 3},
        Row{300, 4}, Row{700, 5}, Row{1500, 6}, Row{3999, 6}, Row{4000, 7}, Row{-5, 0}}) {
    EXPECT_EQ(levelForTotal(row.total, Language::Ru).level, row.level) << row.total;
  }
}

TEST(WhaleLevels, NameNextThresholdAndProgress) {
  const WhaleLevelInfo fry = levelForTotal(25, Language::En);
  EXPECT_EQ(fry.name, "Fry");
  EXPECT_EQ(fry.nextAt, 40);
  EXPECT_DOUBLE_EQ(fry.progress, 0.5);
  EXPECT_EQ(levelForTotal(10, Language::Ru).name, "Малёк");
  const WhaleLevelInfo top = levelForTotal(5000, Language::Ru);
  EXPECT_EQ(top.name, "Синий кит");
  EXPECT_FALSE(top.nextAt);
  EXPECT_EQ(top.progress, 1);
  EXPECT_EQ(top.current, 5000);
}

}  // namespace
}  // namespace vorenta
