// Reading Beaver Habit Tracker's JSON export: habits in the user's order, done days and notes,
// archived and binned habits, periods mapped to the nearest goal.
#include "vorenta/import/beaver_import.hpp"

#include <gtest/gtest.h>

namespace vorenta {
namespace {

Day day(const char* key) {
  return *parseDayKey(key);
}

TEST(BeaverImport, ReadsHabitsInTheUsersOrderWithTheirDaysAndGoals) {
  const auto plan = planBeaverImport(R"({
    "habits": [
      {"id": "a1", "name": "Read", "status": "active",
       "period": {"period_type": "W", "period_count": 1, "target_count": 3},
       "records": [{"day": "2025-06-02", "done": true, "text": "ch. 4"},
                   {"day": "2025-06-01", "done": true},
                   {"day": "2025-06-03", "done": false, "text": "too tired"},
                   {"day": "2025-06-01", "done": true},
                   {"day": "June 4", "done": true}]},
      {"id": "b2", "name": "  Walk  ", "status": "archive", "records": []},
      {"id": "c3", "name": "Gone", "status": "soft_delete", "records": []},
      {"id": "d4", "name": "Odd", "records": [],
       "period": {"period_type": "D", "period_count": 5, "target_count": 2}}
    ],
    "order": ["b2", "a1"]})");
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->habits.size(), 3U);  // the binned one is left out
  EXPECT_EQ(plan->habits[0].name, "Walk");
  EXPECT_TRUE(plan->habits[0].archived);
  const ImportedHabit& read = plan->habits[1];
  EXPECT_EQ(read.goalType, "weekly");
  EXPECT_EQ(read.goalTimes, 3);
  EXPECT_EQ(read.days,
            (std::vector<std::pair<Day, double>>{{day("2025-06-01"), 1}, {day("2025-06-02"), 1}}));
  ASSERT_EQ(read.notes.size(), 2U);  // a note stays on a day not done too
  EXPECT_EQ(read.notes[1].second, "too tired");
  EXPECT_EQ(plan->skippedCount, 1U);              // "June 4"
  EXPECT_EQ(plan->habits[2].goalType, "weekly");  // 2 in 5 days: about 3 a week
  ASSERT_EQ(plan->notices.size(), 1U);
  EXPECT_EQ(plan->notices[0].habit, "Odd");
}

TEST(BeaverImport, RefusesOtherJson) {
  for (const char* text :
       {"", "[]", R"({"habits": []})", R"({"habits": [{"name": "x"}]})",
        R"({"version": 1, "habits": [{"id": "h", "name": "x"}], "entries": {}})"}) {
    EXPECT_FALSE(planBeaverImport(text)) << text;
  }
}

}  // namespace
}  // namespace vorenta
