// What an import would bring, before anything changes: the habits found with their days, the
// rows that could not be carried over and why, and what was carried over only approximately.
// Every importer reads its file into this one plan; the interface shows it as a preview, and
// applying it adds its habits to a store (import.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorenta/days.hpp"
#include "vorenta/model.hpp"

namespace vorenta {

struct ImportedHabit {
  std::string name;
  /// 1 for yes/no habits; the median day's value for counted ones
  double targetValue = kHabitDefaults.targetValue;
  std::vector<std::pair<Day, double>> days;  ///< sorted, one per day (values of a day summed)
  // What trackers that keep more than check-ins carry over; the rest is a new habit's default.
  std::string description;
  std::string unit;
  std::string color;  ///< a palette key; empty: the palette's colours in turn
  std::string goalType{kHabitDefaults.goalType};
  double goalTimes = kHabitDefaults.goalTimes;
  std::vector<int> weekdays;  ///< a "weekdays" goal's days, ISO numbers (1 = Monday), sorted
  bool archived = false;
  std::vector<Day> skipDays;                       ///< sorted; days off, never with a value
  std::vector<std::pair<Day, std::string>> notes;  ///< sorted, one per day
};

/// Something of a habit that was carried over only in part, for the preview: the habit's name,
/// what ("frequency", "atMost", "target"), and the original setting as written.
struct ImportNotice {
  std::string habit;
  std::string reason;
  std::string detail;
};

/// A row that is not carried over: its line number (1-based, the header is line 1) and why.
struct SkippedRow {
  std::size_t line = 0;
  std::string reason;  ///< "date", "value" or "habit"
};

struct ImportPlan {
  std::vector<ImportedHabit> habits;  ///< in order of first appearance
  std::vector<SkippedRow> skipped;    ///< the first few only
  std::size_t skippedCount = 0;
  std::string dateFormat;  ///< the format the dates were read in, e.g. "DD.MM.YYYY"
  std::vector<ImportNotice> notices;
  /// The schema version a tracker's database backup names (Loop's), so the preview can say
  /// which layout was read; 0 for other files.
  int schemaVersion = 0;
};

/// `text` without the blanks and line breaks around it, cut at a character boundary to at most
/// `maxBytes` (the other trackers' names and notes).
std::string trimmedText(std::string_view text, std::size_t maxBytes);

/// Sets the goal the rules know that is nearest to "`times` in `days` days" (daily, n days a
/// week, n days a month, every n days, or as many days a week as it comes to); says whether it
/// is exact.
bool setNearestGoal(ImportedHabit& habit, double times, double days);

/// The plan as JSON for the preview: {"dateFormat", "habits": [{"name", "targetValue",
/// "checkIns", "first", "last", "goalType", "goalTimes", "weekdays", "archived", "skips"}],
/// "skipped": [{"line", "reason"}], "skippedCount", "notices": [{"habit", "reason", "detail"}],
/// "schemaVersion"}.
std::string importPlanJson(const ImportPlan& plan);

/// The plan's habits as HabitStore::addHabits takes them: each with what the file said of it,
/// the import's icon, its first day (of a check-in, a day off or a note) as its creation, and
/// one entry per day holding its value, note and skip mark together.
std::string importedHabitsJson(const ImportPlan& plan);

}  // namespace vorenta
