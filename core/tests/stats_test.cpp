#include "vorenta/stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "habit_fixture.hpp"
#include "vorenta/random.hpp"
#include "vorenta/rules.hpp"

namespace vorenta {
namespace {

using testing::day;
using testing::HabitFixture;
using testing::kToday;

struct Expected {
  int current = -1, best = -1, completedDays = -1, perfectWeeks = -1;
  double rate = -1, last30 = -1, total = -1;
};

void expectStats(const char* name, const HabitFixture& fixture, const Expected& expected) {
  const HabitStats stats = habitStats(fixture.habit, fixture.index(), kToday);
  SCOPED_TRACE(name);
  if (expected.current >= 0) {
    EXPECT_EQ(stats.currentStreak, expected.current);
  }
  if (expected.best >= 0) {
    EXPECT_EQ(stats.bestStreak, expected.best);
  }
  if (expected.completedDays >= 0) {
    EXPECT_EQ(stats.completedDays, expected.completedDays);
  }
  if (expected.perfectWeeks >= 0) {
    EXPECT_EQ(stats.perfectWeeks, expected.perfectWeeks);
  }
  if (expected.rate >= 0) {
    EXPECT_DOUBLE_EQ(stats.completionRate, expected.rate);
  }
  if (expected.last30 >= 0) {
    EXPECT_DOUBLE_EQ(stats.last30Rate, expected.last30);
  }
  if (expected.total >= 0) {
    EXPECT_DOUBLE_EQ(stats.totalCompletions, expected.total);
  }
}

// The worked examples, all on Wednesday 11 June 2025.
TEST(HabitStats, WorkedExamples) {
  const HabitFixture weekly = HabitFixture()
                                  .goal(GoalType::Weekly, 3)
                                  .created("2025-05-12")
                                  .done("2025-05-12", "2025-05-14")
                                  .done("2025-05-19", "2025-05-21")
                                  .done("2025-05-26", "2025-05-27")
                                  .done("2025-06-02", "2025-06-04")
                                  .done("2025-06-09");
  const HabitFixture monthly = HabitFixture()
                                   .goal(GoalType::Monthly, 10)
                                   .created("2025-03-15")
                                   .done("2025-03-15", "2025-03-24")
                                   .done("2025-04-01", "2025-04-10")
                                   .done("2025-05-01", "2025-05-05")
                                   .done("2025-06-01", "2025-06-04");
  struct Row {
    const char* name;
    HabitFixture fixture;
    Expected expected;
  };
  const Row rows[] = {
      {"daily with a bridged gap and a break",
       HabitFixture()
           .created("2025-06-01")
           .done("2025-06-01", "2025-06-05")
           .skip("2025-06-06", "2025-06-07")
           .done("2025-06-08")
           .done("2025-06-10"),
       {.current = 1,
        .best = 6,
        .completedDays = 7,
        .perfectWeeks = 2,
        .rate = 7.0 / 11,
        .last30 = 9.0 / 30}},
      {"today's skip frees the allowance",
       HabitFixture().created("2025-06-01").done("2025-06-05", "2025-06-09").skip("2025-06-11"),
       {.current = 5, .best = 5}},
      {"without today's skip the streak is gone",
       HabitFixture().created("2025-06-01").done("2025-06-05", "2025-06-09"),
       {.current = 0, .best = 5}},
      {"interval of 3 days broken by a gap of 4",
       HabitFixture()
           .goal(GoalType::Interval, 3)
           .created("2025-06-01")
           .done("2025-06-01")
           .done("2025-06-04")
           .done("2025-06-07")
           .done("2025-06-11"),
       {.current = 1, .best = 3}},
      {"interval bridged by a skip counts done days",
       HabitFixture()
           .goal(GoalType::Interval, 3)
           .created("2025-06-01")
           .done("2025-06-01")
           .done("2025-06-04")
           .done("2025-06-07")
           .skip("2025-06-09")
           .done("2025-06-11"),
       {.current = 4, .best = 4}},
      {"weekly: the open current week does not break", weekly, {.current = 1, .best = 2}},
      {"weekly: two more days this week",
       HabitFixture(weekly).done("2025-06-10", "2025-06-11"),
       {.current = 2, .best = 2}},
      {"monthly with May short", monthly, {.current = 0, .best = 2}},
      {"monthly with May done, June still open",
       HabitFixture(monthly).done("2025-05-06", "2025-05-10"),
       {.current = 3, .best = 3}},
      {"created on a Thursday, done every day",
       HabitFixture().created("2025-06-05").done("2025-06-05", "2025-06-11"),
       {.perfectWeeks = 2, .rate = 1, .last30 = 7.0 / 30}},
      {"created 7 June, done every day",
       HabitFixture().created("2025-06-07").done("2025-06-07", "2025-06-11"),
       {.rate = 1, .last30 = 5.0 / 30}},
      {"created today without entries",
       HabitFixture(),
       {.current = 0,
        .best = 0,
        .completedDays = 0,
        .perfectWeeks = 0,
        .rate = 0,
        .last30 = 0,
        .total = 0}},
      {"quantity: values add up, one day reaches the target",
       HabitFixture().target(8).created("2025-06-01").value("2025-06-02", 5).value("2025-06-03", 9),
       {.completedDays = 1, .total = 14}},
  };
  for (const Row& row : rows) expectStats(row.name, row.fixture, row.expected);
}

// Chosen days of the week: Monday, Wednesday and Friday unless a row says otherwise. June 2025:
// Mondays 2 and 9, Wednesdays 4 and 11 (today), Fridays 6 and 13.
TEST(HabitStats, OnChosenDaysOfTheWeek) {
  const HabitFixture mwf = HabitFixture().onWeekdays({1, 3, 5}).created("2025-06-02");
  struct Row {
    const char* name;
    HabitFixture fixture;
    Expected expected;
  };
  const Row rows[] = {
      // Due 2, 4, 6, 9 and 11; the 30 days from 13 May hold 13 of them.
      {"every chosen day done, today still open",
       HabitFixture(mwf)
           .done("2025-06-02")
           .done("2025-06-04")
           .done("2025-06-06")
           .done("2025-06-09"),
       {.current = 4,
        .best = 4,
        .completedDays = 4,
        .perfectWeeks = 1,  // the week of 2 June; this week waits for today
        .rate = 4.0 / 5,
        .last30 = 4.0 / 13,
        .total = 4}},
      {"a day not due, done, neither adds nor breaks; a missed Monday breaks",
       HabitFixture(mwf).done("2025-06-04", "2025-06-06"),
       {.current = 0, .best = 2, .completedDays = 2, .total = 3}},
      {"a skipped due day bridges without adding",
       HabitFixture(mwf)
           .done("2025-06-02")
           .done("2025-06-04")
           .skip("2025-06-06")
           .done("2025-06-09"),
       {.current = 3, .best = 3, .perfectWeeks = 1, .last30 = 4.0 / 13}},
      {"days off between are no gap",
       HabitFixture(mwf).done("2025-06-06").done("2025-06-09"),
       {.current = 2, .best = 2}},
      {"done today",
       HabitFixture(mwf).done("2025-06-09").done("2025-06-11"),
       {.current = 2, .best = 2, .perfectWeeks = 1}},
      {"a day not due today keeps the streak of yesterday",
       HabitFixture().onWeekdays({1, 2}).created("2025-06-02").done("2025-06-09", "2025-06-10"),
       {.current = 2, .best = 2, .rate = 2.0 / 4}},
      {"a skip on a day not due bridges nothing",
       HabitFixture(mwf).done("2025-06-04").skip("2025-06-07", "2025-06-08"),
       {.current = 0, .best = 1}},
      {"a quantity day below the target on a due day breaks",
       HabitFixture()
           .target(8)
           .onWeekdays({1, 3, 5})
           .created("2025-06-02")
           .value("2025-06-06", 8)
           .value("2025-06-09", 3),
       {.current = 0, .best = 1, .completedDays = 1, .total = 11}},
      {"no day chosen reads as every day",
       HabitFixture().onWeekdays({}).created("2025-06-02").done("2025-06-09", "2025-06-10"),
       {.current = 2, .best = 2, .rate = 2.0 / 10, .last30 = 2.0 / 30}},
  };
  for (const Row& row : rows) expectStats(row.name, row.fixture, row.expected);

  const auto months = monthlyDynamics(
      mwf.habit, HabitFixture(mwf).done("2025-06-02", "2025-06-09").index(), kToday);
  EXPECT_DOUBLE_EQ(months[11].rate, 4.0 / 5);  // 2, 4, 6 and 9 of the five due days to today
  EXPECT_EQ(streakUnitOf(mwf.habit), StreakUnit::Days);
  EXPECT_EQ(streakUnitKey(HabitFixture(mwf).quit().habit, UnitPlace::Card), "daysShort");
}

TEST(HabitStats, WeeklyWalkMayCountTheWeekBeforeCreation) {
  HabitFixture fixture = HabitFixture().goal(GoalType::Weekly, 3).created("2025-05-12");
  for (Day monday = day("2025-05-05"); monday <= day("2025-06-09"); monday += 7) {
    fixture.done(toDayKey(monday), toDayKey(monday + 2));
  }
  expectStats("5 May to 9 June", fixture, {.current = 6, .best = 6});
  fixture.done("2025-04-28", "2025-04-30");
  expectStats("a done week of 28 April adds nothing", fixture, {.current = 6, .best = 6});
}

TEST(HabitStats, EdgesOfTheCalendar) {
  struct Row {
    const char* name;
    HabitFixture fixture;
    Expected expected;
  };
  const Row rows[] = {
      {"a daily chain across the leap day and the year end",
       HabitFixture().created("2023-12-01").done("2023-12-30", "2024-03-02"),
       {.current = 0, .best = 64}},
      {"a week crossing the year end counts as one rule week",
       HabitFixture()
           .goal(GoalType::Weekly, 4)
           .created("2024-12-16")
           .done("2024-12-30", "2025-01-02")
           .done("2025-06-09", "2025-06-11"),
       {.current = 0, .best = 1}},
      {"a fully skipped week breaks a weekly streak",
       HabitFixture()
           .goal(GoalType::Weekly, 1)
           .created("2025-05-19")
           .done("2025-05-19")
           .skip("2025-05-26", "2025-06-01")
           .done("2025-06-02"),
       {.current = 1, .best = 1, .perfectWeeks = 1}},
      {"a fully skipped month breaks a monthly streak, months of 28 to 31 days",
       HabitFixture()
           .goal(GoalType::Monthly, 28)
           .created("2025-01-01")
           .done("2025-01-01", "2025-01-28")
           .done("2025-02-01", "2025-02-28")
           .skip("2025-03-01", "2025-03-31")
           .done("2025-04-01", "2025-04-28")
           .done("2025-05-01", "2025-05-28"),
       {.current = 2, .best = 2}},
      {"a daily gap over a fully skipped month is bridged",
       HabitFixture()
           .created("2025-03-31")
           .done("2025-03-31")
           .skip("2025-04-01", "2025-04-30")
           .done("2025-05-01", "2025-06-11"),
       {.current = 43, .best = 43}},
      {"an unknown goal type is judged as monthly",
       HabitFixture()
           .goal(GoalType::Other, 2)
           .created("2025-04-01")
           .done("2025-04-01", "2025-04-02")
           .done("2025-05-01", "2025-05-02"),
       {.current = 2, .best = 2}},
      {"done days before creation count in totals and the capped rate",
       HabitFixture().created("2025-06-10").done("2025-06-01", "2025-06-11"),
       {.current = 11, .best = 11, .completedDays = 11, .rate = 1}},
      {"future creation: life of one day, no weeks",
       HabitFixture().created("2025-07-01").done("2025-06-11"),
       {.current = 1, .completedDays = 1, .perfectWeeks = 0, .rate = 1}},
      {"skipped weeks are perfect",
       HabitFixture().created("2025-06-02").skip("2025-06-02", "2025-06-11"),
       {.current = 0, .best = 0, .perfectWeeks = 2, .last30 = 10.0 / 30}},
      {"a daily quit habit counts held-out days",
       HabitFixture().quit().created("2025-06-01").done("2025-06-01", "2025-06-10"),
       {.current = 10, .best = 10}},
  };
  for (const Row& row : rows) expectStats(row.name, row.fixture, row.expected);
}

TEST(HabitStats, TenYearsOfHistory) {
  // Done every day for ten years but every tenth day, which is skipped: skips bridge the gaps,
  // so the whole history is one streak of its done days.
  HabitFixture fixture = HabitFixture().created(toDayKey(kToday - 3652));
  int doneDays = 0;
  for (Day d = kToday - 3652; d <= kToday; ++d) {
    const bool skipped = d % 10 == 0;
    fixture.records.push_back({d, skipped ? 0.0 : 1.0, skipped, false});
    doneDays += skipped ? 0 : 1;
  }
  expectStats("daily", fixture, {.current = doneDays, .best = doneDays, .completedDays = doneDays});
  // One missed day splits it: the later part is the current streak, the longer one the best.
  const Day missed = kToday - 1001;  // not a multiple of ten, so a done day
  ASSERT_NE(missed % 10, 0);
  for (auto& record : fixture.records) {
    if (record.day == missed) record = {missed, 0, false, true};
  }
  int after = 0;
  for (Day d = missed + 1; d <= kToday; ++d) after += d % 10 == 0 ? 0 : 1;
  const int before = doneDays - after - 1;
  expectStats("one missed day", fixture, {.current = after, .best = std::max(before, after)});
}

TEST(HabitStats, CreationDayFallsBackForMalformedDates) {
  HabitFixture fixture = HabitFixture().done("2025-06-01", "2025-06-11");
  fixture.habit.createdAt = std::nullopt;
  EXPECT_EQ(creationDay(fixture.habit, fixture.index(), kToday), day("2025-06-01"));
  EXPECT_EQ(creationDay(fixture.habit, DayIndex(), kToday), kToday);
  expectStats("life from the first entry", fixture, {.perfectWeeks = 3, .rate = 1});
}

TEST(MonthlyDynamics, TwelveMonthsEndingToday) {
  const HabitFixture fixture = HabitFixture()
                                   .created("2024-01-01")
                                   .done("2024-07-01", "2024-07-31")
                                   .done("2025-02-01", "2025-02-14")
                                   .skip("2025-02-15", "2025-02-28")
                                   .done("2025-06-01", "2025-06-05")
                                   .done("2025-06-20");  // after today: not counted
  const auto months = monthlyDynamics(fixture.habit, fixture.index(), kToday);
  EXPECT_EQ((std::pair{months.front().year, months.front().month0}), std::pair(2024, 6));
  EXPECT_EQ((std::pair{months.back().year, months.back().month0}), std::pair(2025, 5));
  EXPECT_EQ((std::pair{months[6].year, months[6].month0}), std::pair(2025, 0));
  EXPECT_DOUBLE_EQ(months[0].rate, 1);
  EXPECT_DOUBLE_EQ(months[7].rate, 0.5);  // skips stay in the count of days
  EXPECT_DOUBLE_EQ(months[11].rate, 5.0 / 11);
  EXPECT_DOUBLE_EQ(months[1].rate, 0);
}

TEST(StreakUnits, LabelKeys) {
  struct Row {
    GoalType goal;
    bool quit;
    UnitPlace place;
    std::string_view key;
  };
  for (const Row& row : {
           Row{GoalType::Daily, false, UnitPlace::Card, "daysShort"},
           Row{GoalType::Daily, true, UnitPlace::Card, "cleanDays"},
           Row{GoalType::Daily, true, UnitPlace::Detail, "daysShort"},
           Row{GoalType::Interval, true, UnitPlace::Card, "daysShort"},
           Row{GoalType::Weekly, true, UnitPlace::Card, "weeksShort"},
           Row{GoalType::Monthly, false, UnitPlace::Card, "monthsShort"},
           Row{GoalType::Other, false, UnitPlace::Detail, "monthsShort"},
       }) {
    HabitFixture fixture = HabitFixture().goal(row.goal);
    if (row.quit) fixture.quit();
    EXPECT_EQ(streakUnitKey(fixture.habit, row.place), row.key);
  }
}

TEST(WholePercent, HalvesUp) {
  struct Row {
    double rate;
    int percent;
  };
  for (const Row& row : {Row{7.0 / 11, 64}, Row{9.0 / 30, 30}, Row{5.0 / 30, 17}, Row{0.125, 13},
                         Row{0.005, 1}, Row{0.285, 28}, Row{0, 0}, Row{1, 100}}) {
    EXPECT_EQ(wholePercent(row.rate), row.percent) << row.rate;
  }
}

// The rules as written, walking every day: slow, obviously right, and independent of the index's
// skip counts. The fast implementation must agree with it on any history.
HabitStats literalStats(const HabitView& habit, const DayIndex& days, Day today) {
  HabitStats stats;
  stats.streakUnit = streakUnitOf(habit);
  const Day created = creationDay(habit, days, today);
  std::vector<Day> done;
  for (const DayRecord& r : days.records()) {
    if (!r.skip) stats.totalCompletions += r.value;
    if (isDone(habit, &r)) done.push_back(r.day);
  }
  stats.completedDays = static_cast<int>(done.size());
  const int life = std::max(1, today - created + 1);
  stats.completionRate = std::min(1.0, static_cast<double>(done.size()) / life);
  int served = 0;
  for (Day d = today - 29; d <= today; ++d) {
    if (isSkip(days.find(d)) || isDone(habit, days.find(d))) ++served;
  }
  stats.last30Rate = served / 30.0;
  const auto skipsIn = [&](Day a, Day b) {
    int n = 0;
    for (Day d = a; d <= b; ++d) n += isSkip(days.find(d)) ? 1 : 0;
    return n;
  };
  if (habit.goalType == GoalType::Daily || habit.goalType == GoalType::Interval) {
    const int k =
        habit.goalType == GoalType::Daily ? 1 : static_cast<int>(intervalTolerance(habit));
    const auto linked = [&](std::size_t i) {
      return done[i] - done[i - 1] - skipsIn(done[i - 1] + 1, done[i] - 1) <= k;
    };
    if (!done.empty() && today - done.back() - skipsIn(done.back() + 1, today) <= k) {
      stats.currentStreak = 1;
      for (std::size_t i = done.size() - 1; i > 0 && linked(i); --i) ++stats.currentStreak;
    }
    int run = 0;
    for (std::size_t i = 0; i < done.size(); ++i) {
      run = i > 0 && linked(i) ? run + 1 : 1;
      stats.bestStreak = std::max(stats.bestStreak, run);
    }
  } else if (habit.goalType == GoalType::Weekly) {
    const Day w0 = startOfWeek(today);
    const Day wc = startOfWeek(created);
    stats.currentStreak = weekStatus(habit, days, w0) ? 1 : 0;
    for (Day w = w0 - 7; w >= wc - 7 && weekStatus(habit, days, w); w -= 7) ++stats.currentStreak;
    int run = 0;
    for (Day w = wc; w <= w0; w += 7) {
      run = weekStatus(habit, days, w) ? run + 1 : 0;
      stats.bestStreak = std::max(stats.bestStreak, run);
    }
  } else {
    int run = 0;
    const CivilDate now = civilFromDay(today);
    for (CivilDate m = civilFromDay(created); m.year * 12 + m.month <= now.year * 12 + now.month;
         m = civilFromDay(dayFromCivil({m.year, m.month + 1, 1}))) {
      const bool last = m.year == now.year && m.month == now.month;
      if (isMonthDone(habit, days, m.year, m.month - 1)) {
        stats.bestStreak = std::max(stats.bestStreak, ++run);
      } else if (!last) {
        run = 0;
      }
    }
    stats.currentStreak = run;
  }
  stats.bestStreak = std::max(stats.bestStreak, stats.currentStreak);
  for (Day w = startOfWeek(created); w <= startOfWeek(today); w += 7) {
    int looked = 0;
    bool perfect = true;
    for (Day d = std::max(w, created); d <= std::min(w + 6, today); ++d) {
      ++looked;
      perfect = perfect && (isSkip(days.find(d)) || isDone(habit, days.find(d)));
    }
    if (looked > 0 && perfect) ++stats.perfectWeeks;
  }
  return stats;
}

TEST(HabitStats, AgreesWithTheLiteralRulesOnRandomHistories) {
  Random random(20250611);
  const GoalType goals[] = {GoalType::Daily, GoalType::Interval, GoalType::Weekly,
                            GoalType::Monthly, GoalType::Other};
  for (int round = 0; round < 400; ++round) {
    HabitFixture fixture;
    fixture.habit.goalType = goals[random.uniformInt(0, 4)];
    fixture.habit.goalTimes = random.uniformInt(0, 8);
    fixture.habit.targetValue = random.uniform() < 0.3 ? 3 : 1;
    const int span = random.uniformInt(1, 900);
    fixture.habit.createdAt = kToday - random.uniformInt(-20, span);
    const double doneShare = random.uniform();
    const double skipShare = random.uniform() * 0.3;
    for (Day d = kToday - span - 30; d <= kToday + 3; ++d) {
      const double roll = random.uniform();
      if (roll < skipShare) {
        fixture.records.push_back({d, static_cast<double>(random.uniformInt(0, 4)), true, false});
      } else if (roll < skipShare + doneShare) {
        fixture.records.push_back({d, static_cast<double>(random.uniformInt(1, 4)), false, false});
      }
    }
    const DayIndex index = fixture.index();
    ASSERT_EQ(habitStats(fixture.habit, index, kToday), literalStats(fixture.habit, index, kToday))
        << "round " << round;
  }
}

}  // namespace
}  // namespace vorenta
