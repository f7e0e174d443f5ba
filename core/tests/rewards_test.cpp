#include "vorenta/rewards.hpp"

#include <gtest/gtest.h>

#include <set>

#include "habit_fixture.hpp"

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

TEST(WhaleLevels, LevelUpComparesTotalMinusOneWithTotal) {
  struct Row {
    double total;
    std::optional<std::string_view> announced;
  };
  for (const Row& row : {Row{10, "Малёк"}, Row{11, std::nullopt}, Row{40, "Рыбка"},
                         Row{4000, "Синий кит"}, Row{4001, std::nullopt}, Row{0, std::nullopt}}) {
    const auto level = levelUpAt(row.total, Language::Ru);
    EXPECT_EQ(level ? std::optional(level->name) : std::nullopt, row.announced) << row.total;
  }
  EXPECT_EQ(levelUpAt(10, Language::En)->name, "Fry");
}

TEST(Achievements, EarnedByTheStatistics) {
  struct Row {
    const char* name;
    HabitStats stats;
    std::array<bool, 6> earned;
  };
  const Row rows[] = {
      {"weekly best of 12 earns no streak tile",
       {.bestStreak = 12, .streakUnit = StreakUnit::Weeks},
       {false, false, false, false, false, false}},
      {"7 days", {.bestStreak = 7}, {true, false, false, false, false, false}},
      {"100 days", {.bestStreak = 100}, {true, true, true, false, false, false}},
      {"96 completions", {.totalCompletions = 96}, {false, false, false, false, false, false}},
      {"104 completions", {.totalCompletions = 104}, {false, false, false, true, false, false}},
      {"500 completions and 4 perfect weeks",
       {.totalCompletions = 500, .perfectWeeks = 4},
       {false, false, false, true, true, true}},
  };
  for (const Row& row : rows) {
    const auto tiles = habitAchievements(row.stats);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(tiles[i].earned, row.earned[i]) << row.name << i;
  }
  const auto tiles = habitAchievements({});
  EXPECT_EQ(tiles[0].key, "achStreak7");
  EXPECT_EQ(tiles[5].icon, "✨");
}

TEST(WeeklyQuest, TargetInDoublePrecision) {
  struct Row {
    std::size_t habits;
    int target;
  };
  for (const Row& row : {Row{0, 5}, Row{1, 5}, Row{2, 10}, Row{3, 15}, Row{4, 20}, Row{5, 25},
                         Row{6, 29}, Row{10, 49}, Row{25, 122}}) {
    EXPECT_EQ(weeklyQuestTarget(row.habits), row.target) << row.habits;
  }
}

TEST(WeeklyQuest, CountsDoneHabitDaysSinceMonday) {
  using testing::HabitFixture;
  // Three habits, five done days each from Monday 9 June; creation plays no part.
  std::vector<HabitFixture> fixtures = {
      HabitFixture().created("2025-06-11").done("2025-06-09", "2025-06-11").done("2025-06-08"),
      HabitFixture().done("2025-06-09").skip("2025-06-10").done("2025-06-11"),
      HabitFixture().target(2).done("2025-06-09", "2025-06-11").value("2025-06-12", 2)};
  std::vector<DayIndex> indexes;
  indexes.reserve(fixtures.size());
  for (const auto& f : fixtures) indexes.push_back(f.index());
  std::vector<std::pair<const HabitView*, const DayIndex*>> active;
  for (std::size_t i = 0; i < fixtures.size(); ++i)
    active.emplace_back(&fixtures[i].habit, &indexes[i]);
  const WeeklyQuest quest = weeklyQuest(active, testing::kToday);
  EXPECT_EQ(quest.progress, 8);
  EXPECT_EQ(quest.target, 15);
  EXPECT_FALSE(quest.reached());
}

TEST(Phrases, TextsAndChoice) {
  EXPECT_EQ(generalPhrases(Language::En)[3], "Nice! Today’s square is filled 🟩");
  EXPECT_EQ(generalPhrases(Language::Ru)[0], "Отлично! Ещё один шаг к цели");
  EXPECT_EQ(streakPhrases(Language::Ru)[1], "🔥 Уже {n} подряд! Невероятно!");

  Random random(7);
  std::set<std::string> seen;
  for (int i = 0; i < 400; ++i) {
    const std::string phrase = motivationPhrase(Language::Ru, 2, "дн.", random);
    seen.insert(phrase);
  }
  // A streak of 2 only ever gets the ten general phrases.
  const auto& general = generalPhrases(Language::Ru);
  EXPECT_EQ(seen, std::set<std::string>(general.begin(), general.end()));

  int streakPhrasesShown = 0;
  seen.clear();
  for (int i = 0; i < 400; ++i) {
    const std::string phrase = motivationPhrase(Language::Ru, 5, "дней держусь", random);
    if (phrase.find("5 дней держусь") != std::string::npos) ++streakPhrasesShown;
    seen.insert(phrase);
  }
  EXPECT_GT(streakPhrasesShown, 150);
  EXPECT_LT(streakPhrasesShown, 250);
  EXPECT_EQ(seen.size(), 13u);
  EXPECT_TRUE(seen.contains("🔥 Уже 5 дней держусь подряд! Невероятно!"));
}

}  // namespace
}  // namespace vorenta
