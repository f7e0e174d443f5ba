#include "vorenta/grid.hpp"

#include <algorithm>
#include <cmath>

namespace vorenta {

namespace {

std::uint8_t partialAlpha(const HabitView& habit, const DayRecord& record) {
  const double q = std::min(0.85, 0.25 + 0.6 * record.value / habit.targetValue);
  // Math.round of a positive number: the nearest whole number, halves up.
  const double scaled = q * 255;
  const double down = std::floor(scaled);
  return static_cast<std::uint8_t>(scaled - down >= 0.5 ? down + 1 : down);
}

enum class PartialAlpha { ByProgress, Fixed };

GridCells buildGrid(const HabitView& habit, const DayIndex& days, Day today, int weeks,
                    WeekStart weekStart, PartialAlpha alphaRule) {
  GridCells grid;
  grid.weeks = std::clamp(weeks, 1, kMaxGridWeeks);
  const int cells = grid.weeks * 7;
  grid.start = addDays(startOfDisplayWeek(today, weekStart), -7 * (grid.weeks - 1));
  grid.todayIndex = diffDays(today, grid.start);
  grid.states.assign(static_cast<std::size_t>(cells), static_cast<std::uint8_t>(DayState::Empty));
  grid.alpha.assign(static_cast<std::size_t>(cells), 0);
  for (int i = grid.todayIndex + 1; i < cells; ++i) {
    grid.states[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(DayState::Future);
  }
  if (habit.goalType == GoalType::Weekdays) {
    // Days not due are dimmed unless they hold something.
    for (int i = 0; i <= grid.todayIndex && i < cells; ++i) {
      if (!isDue(habit, addDays(grid.start, i))) {
        grid.states[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(DayState::Rest);
      }
    }
  }
  const auto [begin, end] = days.range(grid.start, today);
  for (const DayRecord* record = begin; record != end; ++record) {
    const auto cell = static_cast<std::size_t>(diffDays(record->day, grid.start));
    const DayState state = dayStateOn(habit, record, record->day);
    grid.states[cell] = static_cast<std::uint8_t>(state);
    if (state == DayState::Partial) {
      grid.alpha[cell] =
          alphaRule == PartialAlpha::Fixed ? kShareGridPartialAlpha : partialAlpha(habit, *record);
    }
  }
  return grid;
}

}  // namespace

GridCells gridCells(const HabitView& habit, const DayIndex& days, Day today, int weeks,
                    WeekStart weekStart) {
  return buildGrid(habit, days, today, weeks, weekStart, PartialAlpha::ByProgress);
}

GridCells shareGridCells(const HabitView& habit, const DayIndex& days, Day today,
                         WeekStart weekStart) {
  return buildGrid(habit, days, today, kShareGridWeeks, weekStart, PartialAlpha::Fixed);
}

}  // namespace vorenta
