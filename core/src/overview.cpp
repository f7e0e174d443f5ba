#include "vorenta/overview.hpp"

#include <algorithm>

#include "vorenta/rules.hpp"

namespace vorenta {

namespace {

bool served(const HabitView& habit, const DayRecord* record) {
  return isSkip(record) || isDone(habit, record);
}

}  // namespace

std::optional<double> dayShare(const std::vector<ActiveHabit>& active, Day day, Day today) {
  int existing = 0;
  int count = 0;
  for (const ActiveHabit& item : active) {
    // A habit counts on the days it existed and was due on.
    if (creationDay(*item.habit, *item.days, today) > day || !isDue(*item.habit, day)) continue;
    ++existing;
    if (served(*item.habit, item.days->find(day))) ++count;
  }
  if (existing == 0) return std::nullopt;
  return static_cast<double>(count) / existing;
}

OverviewStats overviewStats(const std::vector<ActiveHabit>& active, Day today,
                            WeekStart weekStart) {
  OverviewStats out;
  out.activeCount = static_cast<int>(active.size());
  for (std::size_t i = 0; i < active.size(); ++i) {
    const HabitStats& stats = active[i].stats;
    out.overviewTotal += stats.totalCompletions;
    const int kept = out.bestCurrent ? active[*out.bestCurrent].stats.currentStreak : 0;
    if (stats.currentStreak > kept) out.bestCurrent = i;
    if (stats.currentStreak > 0) out.leaders.push_back(i);
  }
  std::stable_sort(out.leaders.begin(), out.leaders.end(), [&](std::size_t a, std::size_t b) {
    return active[a].stats.currentStreak > active[b].stats.currentStreak;
  });
  if (out.leaders.size() > 5) out.leaders.resize(5);

  // Heat map and the last 30 days in one pass per habit: each habit adds itself to the days it
  // existed on and to the days it was served on, visiting only its records in the window.
  out.yearStart = addDays(startOfDisplayWeek(today, weekStart), -7 * (kYearColumns - 1));
  out.todayIndex = diffDays(today, out.yearStart);
  const Day first = std::min(out.yearStart, addDays(today, -29));
  const std::size_t length = static_cast<std::size_t>(diffDays(today, first)) + 1;
  std::vector<int> existingFrom(length + 1, 0);  // difference array of existing habits
  std::vector<int> servedOn(length, 0);
  std::vector<int> notDueOn(length, 0);  // habits that existed but were not due
  for (const ActiveHabit& item : active) {
    const Day created = creationDay(*item.habit, *item.days, today);
    if (created > today) continue;
    const Day from = std::max(created, first);
    ++existingFrom[static_cast<std::size_t>(diffDays(from, first))];
    if (item.habit->goalType == GoalType::Weekdays) {
      for (Day day = from; day <= today; ++day) {
        if (!isDue(*item.habit, day)) ++notDueOn[static_cast<std::size_t>(diffDays(day, first))];
      }
    }
    const auto [begin, end] = item.days->range(from, today);
    for (const DayRecord* record = begin; record != end; ++record) {
      if (served(*item.habit, record) && isDue(*item.habit, record->day)) {
        ++servedOn[static_cast<std::size_t>(diffDays(record->day, first))];
      }
    }
  }
  std::vector<int> existing(length, 0);
  int running = 0;
  for (std::size_t i = 0; i < length; ++i) existing[i] = (running += existingFrom[i]) - notDueOn[i];
  const auto shareAt = [&](Day day) -> std::optional<double> {
    if (day > today || day < first) return std::nullopt;
    const auto i = static_cast<std::size_t>(diffDays(day, first));
    if (existing[i] == 0) return std::nullopt;
    return static_cast<double>(servedOn[i]) / existing[i];
  };

  for (Day day = addDays(today, -29); day <= today; ++day) {
    const auto share = shareAt(day);
    if (share && *share >= 1) ++out.perfectDays30;
  }
  out.shares.resize(static_cast<std::size_t>(kYearColumns) * 7);
  for (std::size_t i = 0; i < out.shares.size(); ++i) {
    out.shares[i] = shareAt(addDays(out.yearStart, static_cast<int>(i)));
  }
  return out;
}

}  // namespace vorenta
