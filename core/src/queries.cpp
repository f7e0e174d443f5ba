#include "vorenta/queries.hpp"

#include <algorithm>
#include <unordered_set>

namespace vorenta {

RuleQueries::HabitCache* RuleQueries::entryFor(std::string_view id, Day today,
                                               const HabitView** habit) {
  *habit = store_.findHabit(id);
  if (!*habit) return nullptr;
  const std::uint64_t revision = store_.revision(id);
  auto it = cache_.find(std::string(id));
  if (it == cache_.end()) {
    pruneRemovedHabits();
    it = cache_.emplace(std::string(id), HabitCache{}).first;
  }
  HabitCache& entry = it->second;
  if (entry.revision != revision || entry.today != today) {
    entry = HabitCache{};
    entry.revision = revision;
    entry.today = today;
  }
  return &entry;
}

void RuleQueries::pruneRemovedHabits() {
  // Removed habits leave their entries behind; drop them once per document change at most.
  if (prunedAt_ == store_.documentRevision() || cache_.empty()) return;
  prunedAt_ = store_.documentRevision();
  std::unordered_set<std::string_view> ids;
  for (const auto& habit : store_.habits()) ids.insert(habit.id);
  std::erase_if(cache_, [&](const auto& item) { return !ids.contains(item.first); });
}

const HabitStats* RuleQueries::habitStats(std::string_view id, Day today) {
  const HabitView* habit = nullptr;
  HabitCache* entry = entryFor(id, today, &habit);
  if (!entry) return nullptr;
  if (!entry->stats) entry->stats = vorenta::habitStats(*habit, store_.dayIndex(id), today);
  return &*entry->stats;
}

const GridCells* RuleQueries::gridCells(std::string_view id, Day today, int weeks,
                                        WeekStart weekStart) {
  const HabitView* habit = nullptr;
  HabitCache* entry = entryFor(id, today, &habit);
  if (!entry) return nullptr;
  if (!entry->grid || entry->grid->weeks != std::clamp(weeks, 1, kMaxGridWeeks) ||
      entry->gridWeekStart != weekStart) {
    entry->grid = vorenta::gridCells(*habit, store_.dayIndex(id), today, weeks, weekStart);
    entry->gridWeekStart = weekStart;
  }
  return &*entry->grid;
}

const GridCells* RuleQueries::shareGridCells(std::string_view id, Day today, WeekStart weekStart) {
  const HabitView* habit = nullptr;
  HabitCache* entry = entryFor(id, today, &habit);
  if (!entry) return nullptr;
  if (!entry->shareGrid || entry->shareWeekStart != weekStart) {
    entry->shareGrid = vorenta::shareGridCells(*habit, store_.dayIndex(id), today, weekStart);
    entry->shareWeekStart = weekStart;
  }
  return &*entry->shareGrid;
}

std::optional<std::array<MonthRate, 12>> RuleQueries::monthlyDynamics(std::string_view id,
                                                                      Day today) {
  const HabitView* habit = store_.findHabit(id);
  if (!habit) return std::nullopt;
  return vorenta::monthlyDynamics(*habit, store_.dayIndex(id), today);
}

std::optional<std::array<Achievement, 6>> RuleQueries::habitAchievements(std::string_view id,
                                                                         Day today) {
  const HabitStats* stats = habitStats(id, today);
  if (!stats) return std::nullopt;
  return vorenta::habitAchievements(*stats);
}

const RuleQueries::Overview& RuleQueries::overviewStats(Day today, WeekStart weekStart) {
  if (overview_ && overviewRevision_ == store_.documentRevision() && overviewToday_ == today &&
      overviewWeekStart_ == weekStart) {
    return *overview_;
  }
  std::vector<ActiveHabit> active;
  Overview result;
  for (const HabitView& habit : store_.habits()) {
    if (habit.archived) continue;
    result.active.push_back(&habit);
  }
  for (const HabitView* habit : result.active) {
    const DayIndex& days = store_.dayIndex(habit->id);
    // Two records sharing an id (hand-made input) share the day map but not the goal, so only
    // the one the id finds may use the cache.
    const HabitStats* cached =
        store_.findHabit(habit->id) == habit ? habitStats(habit->id, today) : nullptr;
    active.push_back({habit, &days, cached ? *cached : vorenta::habitStats(*habit, days, today)});
  }
  for (const ActiveHabit& item : active) result.stats.push_back(item.stats);
  result.figures = vorenta::overviewStats(active, today, weekStart);
  overview_ = std::move(result);
  overviewRevision_ = store_.documentRevision();
  overviewToday_ = today;
  overviewWeekStart_ = weekStart;
  return *overview_;
}

WeeklyQuest RuleQueries::weeklyQuest(Day today) {
  std::vector<std::pair<const HabitView*, const DayIndex*>> active;
  for (const HabitView& habit : store_.habits()) {
    if (!habit.archived) active.emplace_back(&habit, &store_.dayIndex(habit.id));
  }
  return vorenta::weeklyQuest(active, today);
}

}  // namespace vorenta
