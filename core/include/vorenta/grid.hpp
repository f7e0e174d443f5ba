// Grid colours: the state of every cell of a habit's day grids, so that views only paint.
//
// A grid is `weeks` columns of seven days, oldest column first, each column one displayed week
// (Monday or Sunday first by the setting); the last column is the current week, days after today
// included. Cells are therefore consecutive days from `start`: cell i is day start + i, column
// i ÷ 7, row i mod 7. A habit on chosen days of the week has its other days, when they hold
// nothing, as Rest cells, which views dim.
#pragma once

#include <cstdint>
#include <vector>

#include "vorenta/days.hpp"
#include "vorenta/model.hpp"
#include "vorenta/rules.hpp"

namespace vorenta {

struct GridCells {
  Day start = 0;       ///< first day of the oldest column
  int todayIndex = 0;  ///< cell of today (outlined); cells after it are future
  int weeks = 0;
  std::vector<std::uint8_t> states;  ///< DayState per cell
  /// Alpha byte of a partial cell's accent colour (0 for every other state): the view appends
  /// it as two lower-case hexadecimal digits to the six-digit accent colour.
  std::vector<std::uint8_t> alpha;
};

/// Largest number of weeks a grid is built for; more is cut to this.
inline constexpr int kMaxGridWeeks = 520;

/// The period grid of a card or the detail: partial cells take alpha
/// round(min(0.85, 0.25 + 0.6 × value ÷ target) × 255). Weeks are brought into 1..kMaxGridWeeks.
GridCells gridCells(const HabitView& habit, const DayIndex& days, Day today, int weeks,
                    WeekStart weekStart);

/// The share picture's 26-week grid: partial cells take the fixed alpha 0x66 (40 per cent).
inline constexpr int kShareGridWeeks = 26;
inline constexpr std::uint8_t kShareGridPartialAlpha = 0x66;
GridCells shareGridCells(const HabitView& habit, const DayIndex& days, Day today,
                         WeekStart weekStart);

}  // namespace vorenta
