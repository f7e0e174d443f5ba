// Check-ins from another tracker's spreadsheet: a CSV with a date, a habit and (optionally) a
// value per row. Reading gives a plan first — the habits found, their days, and each row that
// could not be carried over with its reason — which the interface shows before anything
// changes; applying the plan adds its habits to the store (or replaces them).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorenta/days.hpp"

namespace vorenta {

/// Rows of fields as written, quotes removed (RFC 4180). The separator is the one of ',', ';'
/// and tab that the first line holds most of.
struct CsvTable {
  char separator = ',';
  std::vector<std::vector<std::string>> rows;
};

/// Tables larger than this are refused rather than read for minutes.
inline constexpr std::size_t kMaxCsvRows = 200'000;

/// None for text that is not a table: empty, not UTF-8, a NUL byte, an unclosed quote, more
/// rows than kMaxCsvRows, or a single column.
std::optional<CsvTable> readCsv(std::string_view text);

/// Which fields hold the date, the habit's name and the value; -1 for none (a value column is
/// optional: a row without one is one check-in).
struct CsvColumns {
  int date = -1;
  int habit = -1;
  int value = -1;
};

/// The columns a header row names ("date", "дата", "habit", "name", "привычка", "value", …),
/// matched without regard to case; the first two columns when the header names none.
CsvColumns guessCsvColumns(const std::vector<std::string>& header);

struct ImportedHabit {
  std::string name;
  double targetValue = 1;  ///< 1 for yes/no habits; the median day's value for counted ones
  std::vector<std::pair<Day, double>> days;  ///< sorted, one per day (values of a day summed)
  // What trackers that keep more than check-ins carry over; the defaults are a new habit's.
  std::string description;
  std::string unit;
  std::string color;  ///< a palette key; empty: the next colour of the palette in turn
  std::string goalType = "daily";
  double goalTimes = 1;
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

struct CsvImportPlan {
  std::vector<ImportedHabit> habits;  ///< in order of first appearance
  std::vector<SkippedRow> skipped;    ///< the first few only
  std::size_t skippedCount = 0;
  std::string dateFormat;  ///< the format the dates were read in, e.g. "DD.MM.YYYY"
  std::vector<ImportNotice> notices;
  /// The schema version a tracker's database backup names (Loop's), so the preview can say
  /// which layout was read; 0 for other files.
  int schemaVersion = 0;
};

/// Reads every row after the header. The date format is the one of ISO, DD.MM.YYYY,
/// DD/MM/YYYY, MM/DD/YYYY and YYYY/MM/DD that reads the most dates; rows in another format are
/// skipped, as are negative or unreadable values. Values of 0 (or "no") are not check-ins.
CsvImportPlan planCsvImport(const CsvTable& table, const CsvColumns& columns);

/// `text` without the blanks and line breaks around it, cut at a character boundary to at most
/// `maxBytes` (the other trackers' names and notes).
std::string trimmedText(std::string_view text, std::size_t maxBytes);

/// Sets the goal the rules know that is nearest to "`times` in `days` days" (daily, n days a
/// week, n days a month, every n days, or as many days a week as it comes to); says whether it
/// is exact.
bool setNearestGoal(ImportedHabit& habit, double times, double days);

/// The plan as JSON for the preview: {"dateFormat", "habits": [{"name", "targetValue",
/// "checkIns", "first", "last", "goalType", "goalTimes", "weekdays", "archived", "skips"}],
/// "skipped":
/// [{"line", "reason"}], "skippedCount", "notices": [{"habit", "reason", "detail"}],
/// "schemaVersion"}.
std::string csvImportPlanJson(const CsvImportPlan& plan);

}  // namespace vorenta
