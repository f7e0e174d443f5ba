// The derived figures of the store's habits, cached: a habit's statistics and grids are kept by
// its revision (which every change of its record or its day map bumps) and `today`, the overview
// and the quest by the document revision. Views ask on every render; a render after one
// check-in recomputes one habit and takes the others from here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorenta/grid.hpp"
#include "vorenta/overview.hpp"
#include "vorenta/rewards.hpp"
#include "vorenta/stats.hpp"
#include "vorenta/store.hpp"

namespace vorenta {

class RuleQueries {
 public:
  explicit RuleQueries(HabitStore& store) : store_(store) {}

  /// Null when no habit has this id. Valid until the next call.
  const HabitStats* habitStats(std::string_view id, Day today);
  const GridCells* gridCells(std::string_view id, Day today, int weeks, WeekStart weekStart);
  const GridCells* shareGridCells(std::string_view id, Day today, WeekStart weekStart);
  std::optional<std::array<MonthRate, 12>> monthlyDynamics(std::string_view id, Day today);
  std::optional<std::array<Achievement, 6>> habitAchievements(std::string_view id, Day today);

  struct Overview {
    OverviewStats figures;
    std::vector<const HabitView*> active;  ///< the habits the positions in `figures` refer to
    std::vector<HabitStats> stats;         ///< their statistics, by the same positions
  };
  const Overview& overviewStats(Day today, WeekStart weekStart);
  WeeklyQuest weeklyQuest(Day today);

 private:
  struct HabitCache {
    std::optional<std::uint64_t> revision;  ///< none until first filled
    Day today = 0;
    std::optional<HabitStats> stats;
    std::optional<GridCells> grid;
    WeekStart gridWeekStart = WeekStart::Monday;
    std::optional<GridCells> shareGrid;
    WeekStart shareWeekStart = WeekStart::Monday;
  };
  /// The habit's cache entry, emptied when the habit or today changed; null for an unknown id.
  HabitCache* entryFor(std::string_view id, Day today, const HabitView** habit);
  void pruneRemovedHabits();

  HabitStore& store_;
  std::unordered_map<std::string, HabitCache> cache_;
  std::uint64_t prunedAt_ = 0;

  std::optional<Overview> overview_;
  std::uint64_t overviewRevision_ = 0;
  Day overviewToday_ = 0;
  WeekStart overviewWeekStart_ = WeekStart::Monday;
};

}  // namespace vorenta
