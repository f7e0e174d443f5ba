// Streaks and habit statistics: the figures every view shows for one habit.
//
// Pure functions of a habit, its day index and today. Streaks follow the goal type: chains of
// done days (daily and interval goals; skip days bridge gaps but add no length), runs of done
// rule weeks (weekly goals) or of done calendar months (monthly goals and any unknown type).
// Skips inside a gap are counted from the index's running skip count, so a call costs time in
// proportion to the number of entries, not to the span of days they cover.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vorenta/days.hpp"
#include "vorenta/model.hpp"

namespace vorenta {

enum class StreakUnit : std::uint8_t { Days, Weeks, Months };

/// "days", "weeks" or "months".
std::string_view streakUnitText(StreakUnit unit);
/// Days for daily and interval goals, weeks for weekly, months for monthly and unknown types.
StreakUnit streakUnitOf(const HabitView& habit);

struct HabitStats {
  int currentStreak = 0;  ///< the streak still alive today, in `streakUnit`
  int bestStreak = 0;     ///< never less than currentStreak
  StreakUnit streakUnit = StreakUnit::Days;
  double totalCompletions = 0;  ///< sum of values of the entries that are not skips
  int completedDays = 0;        ///< done days among all entries
  double completionRate = 0;    ///< min(1, completedDays ÷ days of the habit's life)
  double last30Rate = 0;        ///< done or skipped days among today and the 29 before, ÷ 30
  int perfectWeeks = 0;         ///< rule weeks whose looked-at days are all done or skipped
  friend bool operator==(const HabitStats&, const HabitStats&) = default;
};

/// The day the habit's life starts: its `createdAt`; when that is missing or malformed, its
/// first entry, or today for a habit without entries (a future first entry gives today).
Day creationDay(const HabitView& habit, const DayIndex& days, Day today);

HabitStats habitStats(const HabitView& habit, const DayIndex& days, Day today);

struct MonthRate {
  int year = 0;
  int month0 = 0;   ///< 0 = January
  double rate = 0;  ///< done days ÷ days counted (up to today in the current month)
  friend bool operator==(const MonthRate&, const MonthRate&) = default;
};

/// The twelve months ending with the current one, oldest first.
std::array<MonthRate, 12> monthlyDynamics(const HabitView& habit, const DayIndex& days, Day today);

/// Where a streak is shown: the card's badge and the motivational phrase use "clean days" for a
/// daily quit habit; the detail and the overview always use the unit abbreviations.
enum class UnitPlace : std::uint8_t { Card, Detail };
/// Translation key of the streak's unit: cleanDays, daysShort, weeksShort or monthsShort.
std::string_view streakUnitKey(const HabitView& habit, UnitPlace place);

/// A rate as a whole percentage, halves up (0.285 gives 28: 28.499… is below the half).
int wholePercent(double rate);

}  // namespace vorenta
