// Rewards derived from the document, never stored: the whale's eight levels, six achievements
// per habit, the weekly quest over the active habits and the motivational phrases.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorenta/days.hpp"
#include "vorenta/model.hpp"
#include "vorenta/random.hpp"
#include "vorenta/stats.hpp"

namespace vorenta {

struct WhaleLevel {
  std::string_view nameRu;
  std::string_view nameEn;
  double at;  ///< the completion total from which the level holds
};

/// The eight levels in ascending order of threshold.
const std::array<WhaleLevel, 8>& whaleLevels();

struct WhaleLevelInfo {
  int level = 0;  ///< 0 to 7; screens show level + 1
  std::string_view name;
  double current = 0;
  std::optional<double> nextAt;  ///< none at the last level
  double progress = 0;           ///< 0 to 1 towards the next level; 1 at the last
};

WhaleLevelInfo levelForTotal(double total, Language language);

/// The level a check-in announces when it brought the total of completions to `total`: the level
/// of `total` when it is above the level of total − 1, none otherwise.
std::optional<WhaleLevelInfo> levelUpAt(double total, Language language);

struct Achievement {
  std::string_view key;  ///< translation key of the label
  std::string_view icon;
  bool earned = false;
};

/// The six achievements of a habit, in the order the detail shows them.
std::array<Achievement, 6> habitAchievements(const HabitStats& stats);

struct WeeklyQuest {
  int progress = 0;  ///< done (day, habit) pairs from this rule week's Monday through today
  int target = 0;    ///< max(5, 70 % of the week's habit-days)
  bool reached() const { return progress >= target; }
};

/// The target for n active habits: max(5, round(n × 7 × 0.7)) in binary double precision,
/// left to right, halves up; 25 habits give 122, since 175 × 0.7 is just below 122.5.
int weeklyQuestTarget(std::size_t activeHabits);

/// `active` holds the non-archived habits with their days; creation dates play no part.
WeeklyQuest weeklyQuest(const std::vector<std::pair<const HabitView*, const DayIndex*>>& active,
                        Day today);

const std::array<std::string_view, 10>& generalPhrases(Language language);
/// Each holds "{n}", replaced by the streak and its unit.
const std::array<std::string_view, 3>& streakPhrases(Language language);

/// The phrase after a check-in completed a day: from a streak of 3 on, half of the time a streak
/// phrase with "{n}" replaced by the streak, a space and `unitText`; otherwise a general phrase.
std::string motivationPhrase(Language language, int streak, std::string_view unitText,
                             Random& random);

}  // namespace vorenta
