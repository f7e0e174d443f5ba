#include "vorenta/stats.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "vorenta/rules.hpp"

namespace vorenta {

namespace {

struct Streaks {
  int current = 0;
  int best = 0;
};

// Chains of done days. Walking the records in order, the skips strictly between two done
// records at positions i < j are skipsBefore(j) − skipsBefore(i + 1): no day of the gap is
// visited. The run counter after the last done day is exactly the chain that ends there.
Streaks dayStreaks(const HabitView& habit, const DayIndex& days, Day today,
                   std::int64_t tolerance) {
  const auto& records = days.records();
  Streaks streaks;
  int run = 0;
  std::size_t previous = records.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!isDone(habit, &records[i])) continue;
    if (previous == records.size()) {
      run = 1;
    } else {
      const std::int64_t span = std::int64_t{records[i].day} - records[previous].day;
      const std::int64_t gap = span - (days.skipsBefore(i) - days.skipsBefore(previous + 1));
      run = gap <= tolerance ? run + 1 : 1;
    }
    streaks.best = std::max(streaks.best, run);
    previous = i;
  }
  if (previous == records.size()) return streaks;
  // A skip mark on today counts here too, so it frees the allowance for an earlier missed day.
  const Day last = records[previous].day;
  const std::int64_t sinceLast =
      std::int64_t{diffDays(today, last)} - days.skipCount(addDays(last, 1), today);
  if (sinceLast <= tolerance) streaks.current = run;
  return streaks;
}

// Chains of done days among the days the habit is due on (chosen days of the week). Days not
// due neither add to a chain nor break it, whatever they hold; a skipped due day bridges a gap
// without adding. Two done due days are linked when every due day between them is skipped; the
// chain is alive while every due day after its last one, up to yesterday, is skipped (today may
// still be done).
Streaks dueDayStreaks(const HabitView& habit, const DayIndex& days, Day today) {
  const auto& records = days.records();
  Streaks streaks;
  int run = 0;
  std::optional<Day> last;
  std::int64_t skippedSinceLast = 0;  // skipped due days after the last done due day
  const auto unserved = [&](Day after, Day before, std::int64_t skipped) {
    return dueDays(habit, addDays(after, 1), addDays(before, -1)) - skipped;
  };
  for (const DayRecord& record : records) {
    if (!isDue(habit, record.day)) continue;
    if (!isDone(habit, &record)) {
      if (record.skip && last) ++skippedSinceLast;
      continue;
    }
    run = last && unserved(*last, record.day, skippedSinceLast) == 0 ? run + 1 : 1;
    streaks.best = std::max(streaks.best, run);
    last = record.day;
    skippedSinceLast = 0;
  }
  if (!last) return streaks;
  // Skipped due days from the last done one up to yesterday; a later record does not count.
  std::int64_t skippedBeforeToday = 0;
  const auto [begin, end] = days.range(addDays(*last, 1), addDays(today, -1));
  for (const DayRecord* record = begin; record != end; ++record) {
    if (record->skip && isDue(habit, record->day)) ++skippedBeforeToday;
  }
  if (*last >= today || unserved(*last, today, skippedBeforeToday) == 0) streaks.current = run;
  return streaks;
}

Streaks weekStreaks(const HabitView& habit, const DayIndex& days, Day today, Day created) {
  const Day currentWeek = startOfWeek(today);
  const Day creationWeek = startOfWeek(created);
  Streaks streaks;
  streaks.current = weekStatus(habit, days, currentWeek) ? 1 : 0;
  // The walk back may count the week just before the creation week, never one further back.
  for (Day week = currentWeek - 7; week >= creationWeek - 7; week -= 7) {
    if (!weekStatus(habit, days, week)) break;
    ++streaks.current;
  }
  int run = 0;
  for (Day week = creationWeek; week <= currentWeek; week += 7) {
    run = weekStatus(habit, days, week) ? run + 1 : 0;
    streaks.best = std::max(streaks.best, run);
  }
  streaks.best = std::max(streaks.best, streaks.current);
  return streaks;
}

Streaks monthStreaks(const HabitView& habit, const DayIndex& days, Day today, Day created) {
  const CivilDate now = civilFromDay(today);
  const CivilDate start = civilFromDay(created);
  const long long last = now.year * 12LL + (now.month - 1);
  Streaks streaks;
  int run = 0;
  for (long long month = start.year * 12LL + (start.month - 1); month <= last; ++month) {
    const int year = static_cast<int>(month / 12);
    const int month0 = static_cast<int>(month % 12);
    if (isMonthDone(habit, days, year, month0)) {
      ++run;
      streaks.best = std::max(streaks.best, run);
    } else if (month != last) {
      // The current month, still open, never ends a run.
      run = 0;
    }
  }
  streaks.current = run;
  return streaks;
}

// Only a week that holds a record can be perfect (each looked-at day must be done or skipped),
// so the weeks are found by walking the records from creation to today. The looked-at days are
// the due ones; a week without any is not perfect.
int perfectWeeks(const HabitView& habit, const DayIndex& days, Day today, Day created) {
  const auto [begin, end] = days.range(created, today);
  int perfect = 0;
  const DayRecord* record = begin;
  while (record != end) {
    const Day monday = startOfWeek(record->day);
    const Day first = std::max(monday, created);
    const Day lastDay = std::min(addDays(monday, 6), today);
    std::int64_t served = 0;
    for (; record != end && record->day <= lastDay; ++record) {
      if (isDue(habit, record->day) && (record->skip || isDone(habit, record))) ++served;
    }
    const std::int64_t due = dueDays(habit, first, lastDay);
    if (due > 0 && served == due) ++perfect;
  }
  return perfect;
}

}  // namespace

std::string_view streakUnitText(StreakUnit unit) {
  switch (unit) {
    case StreakUnit::Days:
      return "days";
    case StreakUnit::Weeks:
      return "weeks";
    case StreakUnit::Months:
      return "months";
  }
  return "days";
}

StreakUnit streakUnitOf(const HabitView& habit) {
  switch (habit.goalType) {
    case GoalType::Daily:
    case GoalType::Interval:
    case GoalType::Weekdays:
      return StreakUnit::Days;
    case GoalType::Weekly:
      return StreakUnit::Weeks;
    case GoalType::Monthly:
    case GoalType::Other:
      return StreakUnit::Months;
  }
  return StreakUnit::Months;
}

Day creationDay(const HabitView& habit, const DayIndex& days, Day today) {
  if (habit.createdAt) return *habit.createdAt;
  const auto& records = days.records();
  return records.empty() ? today : std::min(records.front().day, today);
}

HabitStats habitStats(const HabitView& habit, const DayIndex& days, Day today) {
  HabitStats stats;
  stats.streakUnit = streakUnitOf(habit);
  const Day created = creationDay(habit, days, today);

  // Days a habit is not due on count towards its total, never towards its goal or its rates.
  for (const DayRecord& record : days.records()) {
    if (record.skip) continue;
    stats.totalCompletions += record.value;
    if (isDone(habit, &record) && isDue(habit, record.day)) ++stats.completedDays;
  }
  const std::int64_t life = std::max<std::int64_t>(1, dueDays(habit, created, today));
  stats.completionRate =
      std::min(1.0, static_cast<double>(stats.completedDays) / static_cast<double>(life));

  int served = 0;
  const Day windowStart = addDays(today, -29);
  const auto [begin, end] = days.range(windowStart, today);
  for (const DayRecord* record = begin; record != end; ++record) {
    if (isDue(habit, record->day) && (record->skip || isDone(habit, record))) ++served;
  }
  // Thirty days hold every weekday four times at least, so a due day is always among them.
  stats.last30Rate =
      static_cast<double>(served) / static_cast<double>(dueDays(habit, windowStart, today));

  Streaks streaks;
  switch (habit.goalType) {
    case GoalType::Daily:
      streaks = dayStreaks(habit, days, today, 1);
      break;
    case GoalType::Interval:
      streaks = dayStreaks(habit, days, today, intervalTolerance(habit));
      break;
    case GoalType::Weekdays:
      streaks = dueDayStreaks(habit, days, today);
      break;
    case GoalType::Weekly:
      streaks = weekStreaks(habit, days, today, created);
      break;
    case GoalType::Monthly:
    case GoalType::Other:
      streaks = monthStreaks(habit, days, today, created);
      break;
  }
  stats.currentStreak = streaks.current;
  stats.bestStreak = std::max(streaks.best, streaks.current);
  stats.perfectWeeks = perfectWeeks(habit, days, today, created);
  return stats;
}

std::array<MonthRate, 12> monthlyDynamics(const HabitView& habit, const DayIndex& days, Day today) {
  const CivilDate now = civilFromDay(today);
  const long long current = now.year * 12LL + (now.month - 1);
  std::array<MonthRate, 12> months{};
  for (int i = 0; i < 12; ++i) {
    const long long month = current - 11 + i;
    MonthRate& out = months[static_cast<std::size_t>(i)];
    out.year = static_cast<int>(month >= 0 ? month / 12 : (month - 11) / 12);
    out.month0 = static_cast<int>(month - out.year * 12LL);
    const Day first = dayFromCivil({out.year, out.month0 + 1, 1});
    const int length = month == current ? now.day : daysInMonth(out.year, out.month0);
    const Day lastDay = addDays(first, length - 1);
    const std::int64_t counted = dueDays(habit, first, lastDay);
    int done = 0;
    const auto [begin, end] = days.range(first, lastDay);
    for (const DayRecord* record = begin; record != end; ++record) {
      if (isDone(habit, record) && isDue(habit, record->day)) ++done;
    }
    out.rate = counted > 0 ? static_cast<double>(done) / static_cast<double>(counted) : 0;
  }
  return months;
}

std::string_view streakUnitKey(const HabitView& habit, UnitPlace place) {
  if (place == UnitPlace::Card && habit.type == "quit" && habit.goalType == GoalType::Daily) {
    return "cleanDays";
  }
  switch (streakUnitOf(habit)) {
    case StreakUnit::Days:
      return "daysShort";
    case StreakUnit::Weeks:
      return "weeksShort";
    case StreakUnit::Months:
      return "monthsShort";
  }
  return "daysShort";
}

int wholePercent(double rate) {
  // Math.round of the interface: the nearest whole number, halves up, without the error that
  // floor(x + 0.5) makes just below a half.
  const double scaled = rate * 100;
  if (!std::isfinite(scaled)) return 0;
  const double down = std::floor(scaled);
  return static_cast<int>(scaled - down >= 0.5 ? down + 1 : down);
}

}  // namespace vorenta
