// Goal evaluation: when a day counts as done or skipped, how far a partly done day got, which
// days a habit is due on, and whether a week or a month meets a weekly or monthly goal.
//
// Pure functions of a habit, its day index and days. A habit's `type` (build or quit) plays no
// part: a quit habit's done day is a day the user held out. Counts that decide a goal are whole
// numbers computed exactly.
#pragma once

#include <cstdint>

#include "vorenta/days.hpp"
#include "vorenta/model.hpp"

namespace vorenta {

/// The entry exists, is not a skip, and its value reaches the habit's target.
bool isDone(const HabitView& habit, const DayRecord* entry);
/// The entry exists and carries a true skip mark, whatever its value.
bool isSkip(const DayRecord* entry);

/// Whether the habit is due on the day: every day, except for a habit on chosen days of the
/// week (GoalType::Weekdays), which is due on those only.
bool isDue(const HabitView& habit, Day day);
/// Due days among first..last, both included (0 when last is before first).
std::int64_t dueDays(const HabitView& habit, Day first, Day last);

/// The state a view paints a day in. Future days are after today, whatever they hold. Rest: a
/// past or present day the habit is not due on and that holds nothing, drawn dimmed.
enum class DayState : std::uint8_t {
  Empty = 0,
  Done = 1,
  Partial = 2,
  Skip = 3,
  Future = 4,
  Rest = 5,
};

/// State of a past or present day (never Future or Rest: that is the day's, see dayStateOn).
DayState dayState(const HabitView& habit, const DayRecord* entry);
/// State of a past or present day `day` (never Future): Rest for an empty day not due.
DayState dayStateOn(const HabitView& habit, const DayRecord* entry, Day day);
/// value ÷ target, between 0 and 1; 1 for a done day, 0 without an entry or for a skip.
double partialProgress(const HabitView& habit, const DayRecord* entry);

/// Done days a period of `length` days with `skips` skip days needs for a goal of `goalCount`:
/// max(1, ⌈N × (L − s) ÷ L⌉) in whole numbers. Arguments out of range are brought into range
/// (L at least 1, s between 0 and L, N at least 0).
std::int64_t requiredCount(std::int64_t goalCount, std::int64_t length, std::int64_t skips);

/// The habit's goal count as a whole number for weekly and monthly goals: `goalTimes` rounded
/// up, between 0 and 1 000 000 (a non-finite count reads as 1).
std::int64_t goalCount(const HabitView& habit);
/// Longest gap an interval habit tolerates: max(1, ⌊goalTimes⌋), at most 1 000 000. A gap is a
/// whole number of days, so comparing it with the rounded-down count is exact.
std::int64_t intervalTolerance(const HabitView& habit);

/// Whether the rule week starting on `monday` meets the weekly goal.
bool weekStatus(const HabitView& habit, const DayIndex& days, Day monday);
/// Whether the month (0 = January) meets the monthly goal. Months out of 0..11 carry into the
/// year, as a date's month does.
bool isMonthDone(const HabitView& habit, const DayIndex& days, int year, int month0);

}  // namespace vorenta
