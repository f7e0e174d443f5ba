#include "vorenta/rules.hpp"

#include <gtest/gtest.h>

#include "habit_fixture.hpp"

namespace vorenta {
namespace {

using testing::day;
using testing::HabitFixture;

TEST(DayRules, StatesOfOneDay) {
  struct Row {
    double target;
    std::optional<DayRecord> entry;
    DayState state;
    double progress;
  };
  const Row rows[] = {
      {8, DayRecord{0, 12, false, false}, DayState::Done, 1},
      {8, DayRecord{0, 8, true, false}, DayState::Skip, 0},   // skip wins over the value
      {1, DayRecord{0, 0, false, true}, DayState::Empty, 0},  // a note alone
      {8, DayRecord{0, 4, false, false}, DayState::Partial, 0.5},
      {8, DayRecord{0, -3, false, false}, DayState::Empty, 0},
      {1, std::nullopt, DayState::Empty, 0},
      {1, DayRecord{0, 1, false, false}, DayState::Done, 1},
  };
  for (const Row& row : rows) {
    HabitView habit;
    habit.targetValue = row.target;
    const DayRecord* entry = row.entry ? &*row.entry : nullptr;
    EXPECT_EQ(dayState(habit, entry), row.state) << row.target;
    EXPECT_DOUBLE_EQ(partialProgress(habit, entry), row.progress);
    EXPECT_EQ(isDone(habit, entry), row.state == DayState::Done);
    EXPECT_EQ(isSkip(entry), row.state == DayState::Skip);
  }
}

TEST(DayRules, DueDays) {
  // 2 June 2025 is a Monday. Masks: bit 0 Monday ... bit 6 Sunday.
  struct Row {
    GoalType goal;
    std::uint8_t mask;
    const char* first;
    const char* last;
    std::int64_t due;
  } const rows[] = {
      {GoalType::Weekdays, 0b0010101, "2025-06-02", "2025-06-08", 3},  // Mon, Wed, Fri
      {GoalType::Weekdays, 0b0010101, "2025-06-03", "2025-06-03", 0},  // a Tuesday
      {GoalType::Weekdays, 0b1000000, "2025-06-02", "2025-06-29", 4},  // four Sundays
      {GoalType::Weekdays, 0b1000000, "2025-06-02", "2025-06-28", 3},
      {GoalType::Weekdays, 0b0000001, "2015-06-01", "2025-06-08", 523},  // ten years of Mondays
      {GoalType::Weekdays, 0b0010101, "2025-06-08", "2025-06-02", 0},    // an empty span
      {GoalType::Daily, 0b0000001, "2025-06-02", "2025-06-08", 7},       // other goals: every day
      {GoalType::Weekly, 0b0000001, "2025-06-02", "2025-06-02", 1},
  };
  for (const Row& row : rows) {
    HabitView habit;
    habit.goalType = row.goal;
    habit.dueWeekdays = row.mask;
    EXPECT_EQ(dueDays(habit, day(row.first), day(row.last)), row.due)
        << row.first << ".." << row.last;
    std::int64_t counted = 0;
    for (Day d = day(row.first); d <= day(row.last); ++d) counted += isDue(habit, d) ? 1 : 0;
    EXPECT_EQ(counted, row.due) << "isDue, " << row.first;
  }
}

TEST(DayRules, RequiredCount) {
  struct Row {
    std::int64_t n, length, skips, required;
  };
  for (const Row& row : {
           Row{3, 7, 0, 3},
           Row{3, 7, 2, 3},  // ⌈15 ÷ 7⌉
           Row{3, 7, 3, 2},  // ⌈12 ÷ 7⌉
           Row{7, 7, 6, 1},
           Row{7, 7, 7, 1},  // never below 1
           Row{30, 30, 10, 20},
           Row{10, 28, 7, 8},  // ⌈210 ÷ 28⌉ = ⌈7.5⌉
           Row{31, 31, 0, 31},
           Row{0, 7, 0, 1},
           Row{3, 0, 0, 3},   // length brought up to 1
           Row{3, 7, 9, 1},   // skips brought down to the length
           Row{3, 7, -4, 3},  // and up to 0
           Row{-2, 7, 0, 1},
       }) {
    EXPECT_EQ(requiredCount(row.n, row.length, row.skips), row.required)
        << row.n << " " << row.length << " " << row.skips;
  }
}

TEST(DayRules, WeekStatus) {
  const Day monday = day("2025-06-02");
  struct Row {
    const char* name;
    HabitFixture fixture;
    bool done;
  };
  const Row rows[] = {
      {"3 done", HabitFixture().goal(GoalType::Weekly, 3).done("2025-06-02", "2025-06-04"), true},
      {"2 done", HabitFixture().goal(GoalType::Weekly, 3).done("2025-06-02", "2025-06-03"), false},
      {"2 skips still need 3",
       HabitFixture()
           .goal(GoalType::Weekly, 3)
           .skip("2025-06-07", "2025-06-08")
           .done("2025-06-02", "2025-06-03"),
       false},
      {"3 skips need 2",
       HabitFixture()
           .goal(GoalType::Weekly, 3)
           .skip("2025-06-06", "2025-06-08")
           .done("2025-06-02", "2025-06-03"),
       true},
      {"goal 7 with 6 skips needs the one other day",
       HabitFixture().goal(GoalType::Weekly, 7).skip("2025-06-03", "2025-06-08").done("2025-06-02"),
       true},
      {"fully skipped week",
       HabitFixture().goal(GoalType::Weekly, 3).skip("2025-06-02", "2025-06-08"), false},
      {"days outside the week do not count",
       HabitFixture()
           .goal(GoalType::Weekly, 2)
           .done("2025-06-01")
           .done("2025-06-09")
           .done("2025-06-04"),
       false},
      {"quantity days need the target",
       HabitFixture()
           .goal(GoalType::Weekly, 2)
           .target(8)
           .value("2025-06-02", 8)
           .value("2025-06-03", 7),
       false},
      {"non-whole goal rounds up", HabitFixture().goal(GoalType::Weekly, 1.5).done("2025-06-02"),
       false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(weekStatus(row.fixture.habit, row.fixture.index(), monday), row.done) << row.name;
  }
}

TEST(DayRules, MonthDone) {
  struct Row {
    const char* name;
    HabitFixture fixture;
    int year, month0;
    bool done;
  };
  const Row rows[] = {
      {"30 of 30 days with 10 skips needs 20",
       HabitFixture()
           .goal(GoalType::Monthly, 30)
           .skip("2025-06-01", "2025-06-10")
           .done("2025-06-11", "2025-06-30"),
       2025, 5, true},
      {"19 of those are not enough",
       HabitFixture()
           .goal(GoalType::Monthly, 30)
           .skip("2025-06-01", "2025-06-10")
           .done("2025-06-11", "2025-06-29"),
       2025, 5, false},
      {"February of 28 days with 7 skips needs 8",
       HabitFixture()
           .goal(GoalType::Monthly, 10)
           .skip("2025-02-01", "2025-02-07")
           .done("2025-02-10", "2025-02-17"),
       2025, 1, true},
      {"7 are not enough",
       HabitFixture()
           .goal(GoalType::Monthly, 10)
           .skip("2025-02-01", "2025-02-07")
           .done("2025-02-10", "2025-02-16"),
       2025, 1, false},
      {"leap February has 29 days",
       HabitFixture().goal(GoalType::Monthly, 29).done("2024-02-01", "2024-02-29"), 2024, 1, true},
      {"goal 31 in a 31-day month",
       HabitFixture().goal(GoalType::Monthly, 31).done("2025-01-01", "2025-01-30"), 2025, 0, false},
      {"fully skipped month",
       HabitFixture().goal(GoalType::Monthly, 5).skip("2025-04-01", "2025-04-30"), 2025, 3, false},
      {"month 12 is January of the next year",
       HabitFixture().goal(GoalType::Monthly, 2).done("2025-01-05", "2025-01-06"), 2024, 12, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isMonthDone(row.fixture.habit, row.fixture.index(), row.year, row.month0), row.done)
        << row.name;
  }
}

TEST(DayRules, QuitHabitIsJudgedLikeBuild) {
  HabitFixture build = HabitFixture().goal(GoalType::Weekly, 2).done("2025-06-09", "2025-06-11");
  HabitFixture quit = build;
  quit.quit();
  EXPECT_EQ(weekStatus(build.habit, build.index(), day("2025-06-09")),
            weekStatus(quit.habit, quit.index(), day("2025-06-09")));
  EXPECT_TRUE(isDone(quit.habit, quit.index().find(testing::kToday)));
}

}  // namespace
}  // namespace vorenta
