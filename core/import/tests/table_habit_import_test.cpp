// Reading Table Habit's JSON export: habits with their goals, colours, days done, amounts, days
// off and notes; archived and binned habits; what is carried over only approximately.
#include "vorenta/import/table_habit_import.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace vorenta {
namespace {

Day day(const char* key) {
  return *parseDayKey(key);
}

// 20240 is 2025-06-01.
constexpr const char* kExport = R"([
  {"name": "Вода", "desc": "8 стаканов", "type": 1, "status": 1, "color": 5,
   "daily_goal": 8, "daily_goal_unit": "стаканов", "freq_type": 3, "freq_custom": "[1, 1]",
   "start_date": 20235,
   "records": [
     {"record_date": 20240, "record_type": 1, "record_value": 6},
     {"record_date": 20241, "record_type": 1, "record_value": 8, "reason": "жарко"},
     {"record_date": 20242, "record_type": 2, "reason": "в дороге"},
     {"record_date": 20243, "record_type": 0},
     {"record_date": 20244, "record_type": 1, "record_value": 0},
     {"record_date": -3, "record_type": 1},
     {"record_date": 20245.5, "record_type": 1}
   ]},
  {"name": "Спорт", "type": 1, "status": 3, "color": 2, "daily_goal": 1,
   "freq_type": 1, "freq_custom": "[3]",
   "records": [{"record_date": 20240, "record_type": 1}]},
  {"name": "В корзине", "status": 2, "records": [{"record_date": 20240, "record_type": 1}]},
  {"name": "Сладкое", "type": 2, "status": 1, "daily_goal": 1.5, "freq_type": 3,
   "freq_custom": "[2, 5]", "records": []},
  {"name": "   ", "records": []}
])";

TEST(TableHabitImport, ReadsHabitsWithTheirDaysGoalsAndColours) {
  const auto plan = planTableHabitImport(kExport);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->habits.size(), 3U);  // the binned one is left out, the nameless one skipped

  const ImportedHabit& water = plan->habits[0];
  EXPECT_EQ(water.name, "Вода");
  EXPECT_EQ(water.description, "8 стаканов");
  EXPECT_EQ(water.unit, "стаканов");
  EXPECT_EQ(water.targetValue, 8);
  EXPECT_EQ(water.goalType, "daily");
  EXPECT_EQ(water.color, "teal");
  EXPECT_FALSE(water.archived);
  // Amounts as given; an empty or zero record is no check-in.
  EXPECT_EQ(water.days,
            (std::vector<std::pair<Day, double>>{{day("2025-06-01"), 6}, {day("2025-06-02"), 8}}));
  EXPECT_EQ(water.skipDays, std::vector<Day>{day("2025-06-03")});
  ASSERT_EQ(water.notes.size(), 2U);
  EXPECT_EQ(water.notes[1], (std::pair<Day, std::string>{day("2025-06-03"), "в дороге"}));

  const ImportedHabit& sport = plan->habits[1];
  EXPECT_TRUE(sport.archived);
  EXPECT_EQ(std::tie(sport.goalType, sport.goalTimes), std::make_tuple("weekly", 3.0));
  EXPECT_EQ(sport.color, "red");
  EXPECT_EQ(sport.days.size(), 1U);  // done without an amount: the daily goal

  // Two in five days comes to three days a week; at most 1.5 becomes at least 2.
  const ImportedHabit& sweets = plan->habits[2];
  EXPECT_EQ(std::tie(sweets.goalType, sweets.goalTimes), std::make_tuple("weekly", 3.0));
  EXPECT_EQ(sweets.targetValue, 2);
  std::vector<std::string> notices;
  for (const ImportNotice& notice : plan->notices) {
    notices.push_back(notice.habit + ": " + notice.reason + " " + notice.detail);
  }
  EXPECT_EQ(notices, (std::vector<std::string>{"Сладкое: frequency 2/5", "Сладкое: target 1.5",
                                               "Сладкое: atMost "}));

  // The two unreadable days, and the nameless habit.
  EXPECT_EQ(plan->skippedCount, 3U);
}

TEST(TableHabitImport, RefusesOtherJson) {
  for (const char* text :
       {"", "{}", "[]", "[1, 2]", R"([{"name": "x"}])", R"({"habits": [{"records": []}]})",
        R"({"version": 1, "habits": [], "entries": {}})"}) {
    EXPECT_FALSE(planTableHabitImport(text)) << text;
  }
}

}  // namespace
}  // namespace vorenta
