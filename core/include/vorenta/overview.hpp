// Overview figures over all active habits: the total of completions, the longest current streak,
// perfect days, the year heat map's shares and the streak leaders.
#pragma once

#include <optional>
#include <vector>

#include "vorenta/days.hpp"
#include "vorenta/model.hpp"
#include "vorenta/stats.hpp"

namespace vorenta {

/// One active habit as the overview reads it. Pointers stay owned by the caller.
struct ActiveHabit {
  const HabitView* habit = nullptr;
  const DayIndex* days = nullptr;
  HabitStats stats;
};

inline constexpr int kYearColumns = 52;

struct OverviewStats {
  double overviewTotal = 0;
  int activeCount = 0;
  std::optional<std::size_t> bestCurrent;  ///< position among the active habits
  int perfectDays30 = 0;
  Day yearStart = 0;   ///< first day of the oldest heat-map column
  int todayIndex = 0;  ///< heat-map cell of today; later cells are future
  /// Share of each heat-map day (kYearColumns × 7, column by column); none for a day before
  /// every active habit's creation, and for future days.
  std::vector<std::optional<double>> shares;
  std::vector<std::size_t> leaders;  ///< positions among the active habits, at most five
};

/// `active` holds the non-archived habits in document order with their statistics.
OverviewStats overviewStats(const std::vector<ActiveHabit>& active, Day today, WeekStart weekStart);

/// Share of the habits existing on `day` (created on it or before) and due on it that are done
/// or skipped on it; none when no active habit existed and was due yet.
std::optional<double> dayShare(const std::vector<ActiveHabit>& active, Day day, Day today);

}  // namespace vorenta
