#include "vorenta/overview.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "habit_fixture.hpp"

namespace vorenta {
namespace {

using testing::day;
using testing::HabitFixture;
using testing::kToday;

// Keeps the fixtures and indexes alive behind the pointers of ActiveHabit.
struct Habits {
  std::deque<HabitFixture> fixtures;
  std::deque<DayIndex> indexes;
  std::vector<ActiveHabit> active;

  Habits& add(HabitFixture fixture, const std::string& id = "") {
    fixtures.push_back(std::move(fixture));
    if (!id.empty()) fixtures.back().habit.id = id;
    indexes.push_back(fixtures.back().index());
    active.push_back({&fixtures.back().habit, &indexes.back(),
                      habitStats(fixtures.back().habit, indexes.back(), kToday)});
    return *this;
  }
  OverviewStats figures(WeekStart start = WeekStart::Monday) const {
    return overviewStats(active, kToday, start);
  }
};

TEST(Overview, NoActiveHabits) {
  const OverviewStats figures = Habits().figures();
  EXPECT_EQ(figures.overviewTotal, 0);
  EXPECT_EQ(figures.activeCount, 0);
  EXPECT_FALSE(figures.bestCurrent);
  EXPECT_EQ(figures.perfectDays30, 0);
  EXPECT_TRUE(figures.leaders.empty());
  ASSERT_EQ(figures.shares.size(), 364u);
  for (const auto& share : figures.shares) EXPECT_FALSE(share);
}

TEST(Overview, DaySharesAndPerfectDays) {
  Habits habits;
  const char* old = "2025-01-01";
  habits.add(HabitFixture().created(old).done("2025-06-01", "2025-06-11"))
      .add(HabitFixture().created(old).done("2025-06-01", "2025-06-11"))
      .add(HabitFixture().created(old).skip("2025-06-10").done("2025-06-01", "2025-06-08"));
  EXPECT_EQ(dayShare(habits.active, day("2025-06-10"), kToday), 1.0);  // two done, one skipped
  EXPECT_EQ(dayShare(habits.active, day("2025-06-09"), kToday), 2.0 / 3);
  EXPECT_EQ(dayShare(habits.active, day("2025-05-01"), kToday), 0.0);
  // 1 to 8 June and 10 June.
  EXPECT_EQ(habits.figures().perfectDays30, 9);
}

TEST(Overview, AHabitCountsOnlyOnTheDaysItIsDue) {
  Habits habits;
  const char* old = "2025-01-01";
  // Due on Mondays and Wednesdays, done on them; the other habit is done every day but Tuesday.
  habits.add(HabitFixture().onWeekdays({1, 3}).created(old).done("2025-06-09").done("2025-06-11"))
      .add(HabitFixture().created(old).done("2025-06-05", "2025-06-09").done("2025-06-11"));
  EXPECT_EQ(dayShare(habits.active, day("2025-06-09"), kToday), 1.0);  // both due and done
  EXPECT_EQ(dayShare(habits.active, day("2025-06-10"), kToday), 0.0);  // the daily one only
  EXPECT_EQ(dayShare(habits.active, day("2025-06-08"), kToday), 1.0);  // likewise, done
  EXPECT_EQ(dayShare(habits.active, day("2025-06-04"), kToday), 0.0);  // a Wednesday missed
  const OverviewStats figures = habits.figures();
  EXPECT_EQ(figures.perfectDays30, 6);  // 5 to 9 June and today
  // The heat map agrees with dayShare on every day it shows.
  for (std::size_t i = 0; i <= static_cast<std::size_t>(figures.todayIndex); ++i) {
    const Day shown = addDays(figures.yearStart, static_cast<int>(i));
    EXPECT_EQ(figures.shares[i], dayShare(habits.active, shown, kToday)) << toDayKey(shown);
  }
  // A habit on chosen days alone: the days it is not due have no share.
  Habits alone;
  alone.add(HabitFixture().onWeekdays({1}).created(old));
  EXPECT_FALSE(dayShare(alone.active, day("2025-06-10"), kToday));
  EXPECT_EQ(dayShare(alone.active, day("2025-06-09"), kToday), 0.0);
}

TEST(Overview, YoungHabitsDoNotSpoilEarlierDays) {
  Habits habits;
  habits.add(HabitFixture().created("2025-06-01").done("2025-06-01", "2025-06-11"))
      .add(HabitFixture().created("2025-06-05"));
  EXPECT_EQ(dayShare(habits.active, day("2025-06-04"), kToday), 1.0);
  EXPECT_EQ(dayShare(habits.active, day("2025-06-05"), kToday), 0.5);  // created that day
  EXPECT_FALSE(dayShare(habits.active, day("2025-05-31"), kToday));
  EXPECT_EQ(habits.figures().perfectDays30, 4);
}

TEST(Overview, LeadersAndBestCurrent) {
  Habits habits;
  const auto daily = [](int streak) {
    return HabitFixture().created("2025-01-01").done(toDayKey(kToday - streak + 1), "2025-06-11");
  };
  HabitFixture weekly = HabitFixture().goal(GoalType::Weekly, 1).created("2025-05-19");
  weekly.done("2025-05-19").done("2025-05-26").done("2025-06-02");
  habits.add(daily(7), "a")
      .add(weekly, "weekly")  // 3 weeks
      .add(daily(7), "b")
      .add(daily(5), "c")
      .add(daily(0), "none")
      .add(daily(2), "d")
      .add(daily(9), "e")
      .add(daily(1), "f");
  const OverviewStats figures = habits.figures();
  ASSERT_TRUE(figures.bestCurrent);
  EXPECT_EQ(habits.active[*figures.bestCurrent].habit->id, "e");
  std::vector<std::string> leaders;
  for (std::size_t i : figures.leaders) leaders.push_back(habits.active[i].habit->id);
  EXPECT_EQ(leaders, (std::vector<std::string>{"e", "a", "b", "c", "weekly"}));
  EXPECT_EQ(figures.activeCount, 8);
}

TEST(Overview, TiesKeepTheEarlierHabit) {
  Habits habits;
  const auto seven = HabitFixture().created("2025-01-01").done("2025-06-05", "2025-06-11");
  habits.add(seven, "A").add(seven, "B");
  const OverviewStats figures = habits.figures();
  EXPECT_EQ(*figures.bestCurrent, 0u);
  EXPECT_EQ(figures.leaders, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(figures.overviewTotal, 14);
}

TEST(Overview, YearColumnsFollowTheWeekStart) {
  Habits habits;
  habits.add(HabitFixture().created("2024-01-01").done("2025-06-08"));
  const OverviewStats monday = habits.figures(WeekStart::Monday);
  EXPECT_EQ(monday.yearStart, day("2025-06-09") - 7 * 51);
  EXPECT_EQ(monday.todayIndex, 51 * 7 + 2);
  const OverviewStats sunday = habits.figures(WeekStart::Sunday);
  EXPECT_EQ(sunday.yearStart, day("2025-06-08") - 7 * 51);
  EXPECT_EQ(sunday.todayIndex, 51 * 7 + 3);  // today is the fourth cell of the last column
  EXPECT_EQ(sunday.shares[std::size_t{51} * 7], 1.0);
  EXPECT_FALSE(sunday.shares[51 * 7 + 4]);  // future
  EXPECT_EQ(sunday.shares[51 * 7 + 3], 0.0);
}

}  // namespace
}  // namespace vorenta
