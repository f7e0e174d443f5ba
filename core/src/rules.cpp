#include "vorenta/rules.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vorenta {

namespace {

constexpr std::int64_t kMaxGoalCount = 1'000'000;

struct PeriodCounts {
  std::int64_t done = 0;
  std::int64_t skips = 0;
};

PeriodCounts countPeriod(const HabitView& habit, const DayIndex& days, Day first, Day last) {
  PeriodCounts counts;
  const auto [begin, end] = days.range(first, last);
  for (const DayRecord* record = begin; record != end; ++record) {
    if (record->skip) {
      ++counts.skips;
    } else if (isDone(habit, record)) {
      ++counts.done;
    }
  }
  return counts;
}

}  // namespace

bool isDone(const HabitView& habit, const DayRecord* entry) {
  return entry && !entry->skip && entry->value >= habit.targetValue;
}

bool isSkip(const DayRecord* entry) {
  return entry && entry->skip;
}

DayState dayState(const HabitView& habit, const DayRecord* entry) {
  if (isDone(habit, entry)) return DayState::Done;
  if (isSkip(entry)) return DayState::Skip;
  if (entry && entry->value > 0) return DayState::Partial;
  return DayState::Empty;
}

bool isDue(const HabitView& habit, Day day) {
  return habit.goalType != GoalType::Weekdays ||
         ((habit.dueWeekdays >> weekdayIndex(day)) & 1U) != 0;
}

std::int64_t dueDays(const HabitView& habit, Day first, Day last) {
  if (last < first) return 0;
  const std::int64_t span = std::int64_t{last} - first + 1;
  if (habit.goalType != GoalType::Weekdays) return span;
  // Whole weeks hold each chosen day once; the few days left over are looked at one by one.
  std::int64_t due = span / 7 * std::popcount(habit.dueWeekdays);
  for (Day day = addDays(first, static_cast<int>(span / 7 * 7)); day <= last; ++day) {
    if (isDue(habit, day)) ++due;
  }
  return due;
}

DayState dayStateOn(const HabitView& habit, const DayRecord* entry, Day day) {
  const DayState state = dayState(habit, entry);
  return state == DayState::Empty && !isDue(habit, day) ? DayState::Rest : state;
}

double partialProgress(const HabitView& habit, const DayRecord* entry) {
  if (isDone(habit, entry)) return 1;
  if (!entry || entry->skip || entry->value <= 0) return 0;
  // Not done with a positive value means the target is above the value, so above 0.
  return std::min(1.0, entry->value / habit.targetValue);
}

std::int64_t requiredCount(std::int64_t goalCount, std::int64_t length, std::int64_t skips) {
  const std::int64_t l = std::max<std::int64_t>(1, length);
  const std::int64_t s = std::clamp<std::int64_t>(skips, 0, l);
  const std::int64_t n = std::clamp<std::int64_t>(goalCount, 0, kMaxGoalCount);
  const std::int64_t a = n * (l - s);
  return std::max<std::int64_t>(1, (a + l - 1) / l);
}

std::int64_t goalCount(const HabitView& habit) {
  if (!std::isfinite(habit.goalTimes)) return 1;
  const double count = std::ceil(habit.goalTimes);
  return static_cast<std::int64_t>(std::clamp(count, 0.0, static_cast<double>(kMaxGoalCount)));
}

std::int64_t intervalTolerance(const HabitView& habit) {
  if (!std::isfinite(habit.goalTimes)) return 1;
  const double count = std::floor(habit.goalTimes);
  return static_cast<std::int64_t>(std::clamp(count, 1.0, static_cast<double>(kMaxGoalCount)));
}

bool weekStatus(const HabitView& habit, const DayIndex& days, Day monday) {
  const PeriodCounts counts = countPeriod(habit, days, monday, addDays(monday, 6));
  return counts.done >= requiredCount(goalCount(habit), 7, counts.skips);
}

bool isMonthDone(const HabitView& habit, const DayIndex& days, int year, int month0) {
  const Day first = dayFromCivil({year, month0 + 1, 1});
  const CivilDate date = civilFromDay(first);
  const int length = daysInMonth(date.year, date.month - 1);
  const PeriodCounts counts = countPeriod(habit, days, first, addDays(first, length - 1));
  return counts.done >= requiredCount(goalCount(habit), length, counts.skips);
}

}  // namespace vorenta
