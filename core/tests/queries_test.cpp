#include "vorenta/queries.hpp"

#include <gtest/gtest.h>

#include "habit_fixture.hpp"

namespace vorenta {
namespace {

using testing::kToday;

constexpr const char* kDocument = R"({"version":1,"habits":[
  {"id":"a","name":"A","goalType":"daily","targetValue":1,"createdAt":"2025-06-01"},
  {"id":"b","name":"B","goalType":"daily","targetValue":1,"createdAt":"2025-06-01"},
  {"id":"gone","name":"Archived","createdAt":"2025-01-01","archived":true}],
  "entries":{"a":{"2025-06-09":{"value":1},"2025-06-10":{"value":1}},
             "b":{"2025-06-10":{"value":1}},
             "gone":{"2025-06-10":{"value":50}}}})";

TEST(RuleQueries, CachedUntilTheHabitOrTodayChanges) {
  HabitStore store;
  store.load(kDocument);
  RuleQueries queries(store);
  const HabitStats* a = queries.habitStats("a", kToday);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->currentStreak, 2);
  const HabitStats b = *queries.habitStats("b", kToday);

  store.tapToday("a", kToday);
  EXPECT_EQ(queries.habitStats("a", kToday)->currentStreak, 3);
  EXPECT_EQ(*queries.habitStats("b", kToday), b);
  // The next day the same entries give another streak.
  EXPECT_EQ(queries.habitStats("a", kToday + 2)->currentStreak, 0);
  EXPECT_FALSE(queries.habitStats("nobody", kToday));
}

TEST(RuleQueries, GridFollowsItsArguments) {
  HabitStore store;
  store.load(kDocument);
  RuleQueries queries(store);
  EXPECT_EQ(queries.gridCells("a", kToday, 52, WeekStart::Monday)->states.size(), 364u);
  EXPECT_EQ(queries.gridCells("a", kToday, 4, WeekStart::Monday)->states.size(), 28u);
  const GridCells* sunday = queries.gridCells("a", kToday, 4, WeekStart::Sunday);
  EXPECT_EQ(sunday->todayIndex, 3 * 7 + 3);
  store.tapToday("a", kToday);
  sunday = queries.gridCells("a", kToday, 4, WeekStart::Sunday);
  EXPECT_EQ(sunday->states[static_cast<std::size_t>(sunday->todayIndex)],
            static_cast<std::uint8_t>(DayState::Done));
}

TEST(RuleQueries, OverviewLeavesArchivedHabitsOut) {
  HabitStore store;
  store.load(kDocument);
  RuleQueries queries(store);
  const auto& overview = queries.overviewStats(kToday, WeekStart::Monday);
  EXPECT_EQ(overview.figures.activeCount, 2);
  EXPECT_EQ(overview.figures.overviewTotal, 3);
  EXPECT_EQ(overview.active[*overview.figures.bestCurrent]->id, "a");
  store.removeHabit("a");
  const auto& after = queries.overviewStats(kToday, WeekStart::Monday);
  EXPECT_EQ(after.figures.activeCount, 1);
  EXPECT_EQ(after.figures.overviewTotal, 1);
  EXPECT_EQ(queries.weeklyQuest(kToday).progress, 1);
}

TEST(RuleQueries, ATapOnADayOffMakesItTheStreaksCompletion) {
  HabitStore store;
  store.load(kDocument);
  RuleQueries queries(store);
  store.setEntry("a", "2025-06-11", R"({"value":0,"skip":true,"note":"ill"})");
  EXPECT_EQ(queries.habitStats("a", kToday)->currentStreak, 2);
  store.tapToday("a", kToday);
  EXPECT_EQ(queries.habitStats("a", kToday)->currentStreak, 3);
  const auto entry = store.getEntry("a", "2025-06-11");
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->skip);
  EXPECT_EQ(entry->note, "ill");
}

TEST(RuleQueries, MalformedDocumentsGiveDefinedResults) {
  HabitStore store;
  store.load(R"({"version":1,"habits":[
    {"id":"x","goalType":"yearly","goalTimes":"three","targetValue":null,"createdAt":"soon"},
    {"id":"y","createdAt":"2999-01-01","goalType":"weekly","goalTimes":-4}],
    "entries":{"x":{"2025-6-1":{"value":1},"2025-06-31":{"value":1},"2025-06-10":{"value":"1"},
                    "2025-06-11":{"value":-3,"skip":"yes"},"2025-06-09":{"value":2}},
               "y":{"2025-06-11":{"value":1},"2025-06-10":[]}}})");
  RuleQueries queries(store);
  const HabitStats x = *queries.habitStats("x", kToday);
  EXPECT_EQ(x.streakUnit, StreakUnit::Months);
  EXPECT_EQ(x.completedDays, 1);             // only 9 June: the other keys or values are malformed
  EXPECT_EQ(x.totalCompletions, 2 + 0 - 3);  // a non-numeric value is 0, "yes" is no skip
  EXPECT_EQ(x.completionRate, 1.0 / 3);      // life from the first entry, 9 June
  const HabitStats y = *queries.habitStats("y", kToday);
  EXPECT_EQ(y.currentStreak, 1);  // the current week needs one day
  EXPECT_EQ(y.perfectWeeks, 0);
  EXPECT_EQ(y.completionRate, 1);
  // 9 June: x, alive from its first entry, is done; y does not exist yet.
  EXPECT_EQ(queries.overviewStats(kToday, WeekStart::Monday).figures.perfectDays30, 1);
}

}  // namespace
}  // namespace vorenta
