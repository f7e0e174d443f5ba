/*
 * Turns a JSON array of habits, each carrying its own list of day records, into an import plan.
 * planTableHabitImport refuses the whole document if one element has the wrong shape; after that
 * check, unreadable parts become skips or notices and the rest is still imported. For each habit
 * it reads name, colour and goal through small field readers that give none for a malformed value,
 * then gathers its days in maps. The maps give the plan's day and note lists in date order with
 * one entry per day.
 */
#include "vorenta/import/table_habit_import.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "vorenta/import/loop_import.hpp"
#include "vorenta/json.hpp"

namespace vorenta {
namespace {

constexpr std::size_t kMaxHabits = 500;
constexpr std::size_t kMaxNameBytes = 240;  // 60 code points of up to four bytes
constexpr std::size_t kMaxDescriptionBytes = 1000;
constexpr std::size_t kMaxNoteBytes = 4000;
constexpr std::size_t kSkippedListed = 20;

constexpr int kNegative = 2;
constexpr int kInTheBin = 2;
constexpr int kArchived = 3;
constexpr int kDone = 1;
constexpr int kSkipped = 2;
constexpr int kWeekly = 1;
constexpr int kMonthly = 2;
constexpr int kCustom = 3;

/// The tracker's ten habit colours, by their number.
constexpr std::array<std::string_view, 10> kColors = {"#6750a4", "#f44336", "#9c27b0", "#3f51b5",
                                                      "#009688", "#4caf50", "#ffc107", "#ff9800",
                                                      "#8bc34a", "#673ab7"};

// planTableHabitImport later dereferences the records member without a check, which holds only
// because each element has passed this test first.
bool isHabitObject(const JsonValue& habit) {
  const JsonValue* records = findMember(habit, "records");
  return habit.IsObject() && records && records->IsArray();
}

/// A whole number member within [low, high], or none.
std::optional<double> wholeMember(const JsonValue& object, std::string_view name, double low,
                                  double high) {
  const JsonValue* value = findMember(object, name);
  if (!value || !value->IsNumber()) return std::nullopt;
  const double number = value->GetDouble();
  // NaN fails the comparison with its own floor, and infinities fall outside the bounds, so
  // callers may cast the result to an integer.
  if (number != std::floor(number) || number < low || number > high) return std::nullopt;
  return number;
}

/// The day of a record, counted from 1970; none outside the years 1970 to 9999.
std::optional<Day> dayOf(const JsonValue& record) {
  // Day 0 is 1970-01-01, so a record_date of 20240 gives 2025-06-01, while -1 or 20240.5 gives
  // none.
  static const double kLast = dayFromCivil({9999, 12, 31});
  const auto number = wholeMember(record, "record_date", 0, kLast);
  if (!number) return std::nullopt;
  return static_cast<Day>(*number);
}

/// Sets the goal nearest to the habit's frequency; false (with the frequency as written) when it
/// fits only approximately.
bool setGoal(ImportedHabit& habit, const JsonValue& record, std::string& written) {
  const auto type = wholeMember(record, "freq_type", 0, 3);
  // freq_custom is a string that itself holds a JSON list, so it needs a parse of its own.
  const auto counts = parseJson(stringMember(record, "freq_custom"));
  if (!type || !counts || !counts->IsArray() || counts->Empty()) return true;  // daily
  const auto count = [&](rapidjson::SizeType i) {
    const auto& list = *counts;
    return i < list.Size() && list[i].IsNumber() ? std::round(list[i].GetDouble()) : 0.0;
  };
  double times = count(0);
  double days = 0;
  // A weekly "[3]" becomes 3/7 and a monthly one 3/30; a custom "[2,5]" brings its own period and
  // becomes 2/5. A missing or non-numeric count reads as 0 and fails the range check below.
  if (*type == kWeekly) days = 7;
  if (*type == kMonthly) days = 30;
  if (*type == kCustom) days = count(1);
  written = std::to_string(static_cast<long long>(times)) + "/" +
            std::to_string(static_cast<long long>(days));
  if (times < 1 || times > 366 || days < 1 || days > 366) return false;
  // More times than days are capped at once a day: 9 in 7 days is passed on as 7 in 7, while the
  // written text keeps 9/7.
  return setNearestGoal(habit, std::min(times, days), days);
}

}  // namespace

std::optional<CsvImportPlan> planTableHabitImport(std::string_view json) {
  const auto document = parseJson(json);
  if (!document || !document->IsArray() || document->Empty() ||
      !std::all_of(document->Begin(), document->End(), isHabitObject)) {
    return std::nullopt;
  }

  CsvImportPlan plan;
  plan.dateFormat = "YYYY-MM-DD";
  std::size_t line = 0;
  // The list stops growing at kSkippedListed entries, but the count goes on, so the total stays
  // right.
  const auto skip = [&plan](std::size_t at, const char* reason) {
    if (plan.skipped.size() < kSkippedListed) plan.skipped.push_back({at, reason});
    ++plan.skippedCount;
  };
  for (const JsonValue& record : document->GetArray()) {
    // Counts binned habits too, so the number is the habit's place in the file's array, from 1.
    // Skipped day records report this same number.
    ++line;
    const auto status = wholeMember(record, "status", 0, 3);
    // An absent or malformed status is an empty optional, which equals no number, so such a habit
    // is imported as an active one. Binned habits leave no skip behind.
    if (status == kInTheBin) continue;
    ImportedHabit habit;
    habit.name = trimmedText(stringMember(record, "name"), kMaxNameBytes);
    if (habit.name.empty() || plan.habits.size() == kMaxHabits) {
      skip(line, "habit");
      continue;
    }
    habit.archived = status == kArchived;
    habit.description = trimmedText(stringMember(record, "desc"), kMaxDescriptionBytes);
    habit.unit = trimmedText(stringMember(record, "daily_goal_unit"), kMaxNameBytes);
    // Colours are numbered from 1 and the array from 0; the range check keeps the index within the
    // ten entries. Without a valid number the habit keeps its default colour.
    if (const auto color = wholeMember(record, "color", 1, 10)) {
      habit.color = nearestPaletteColor(kColors[static_cast<std::size_t>(*color) - 1]);
    }
    std::string frequency;
    if (!setGoal(habit, record, frequency)) {
      plan.notices.push_back({habit.name, "frequency", frequency});
    }
    // A daily amount: the rules count whole amounts of at least one.
    const double goal = numberMember(record, "daily_goal", 1);
    // A goal of 2.5 becomes 3 and 0.2 becomes 1, each with a notice; 8 stays 8 without one.
    habit.targetValue = std::isfinite(goal) ? std::clamp(std::round(goal), 1.0, 1e6) : 1.0;
    if (habit.targetValue != goal) {
      std::string written;
      appendJsNumber(written, goal);
      plan.notices.push_back({habit.name, "target", written});
    }
    if (wholeMember(record, "type", 0, 2) == kNegative) {
      plan.notices.push_back({habit.name, "atMost", ""});
    }

    std::map<Day, double> values;
    std::map<Day, std::string> notes;
    std::vector<Day> skips;
    for (const JsonValue& day : findMember(record, "records")->GetArray()) {
      const auto key = day.IsObject() ? dayOf(day) : std::nullopt;
      if (!key) {
        skip(line, "date");
        continue;
      }
      const auto type = wholeMember(day, "record_type", 0, 2);
      if (type == kSkipped) {
        skips.push_back(*key);
      } else if (type == kDone) {
        // A done record without a value counts as the full target, so the day is complete.
        const double value = numberMember(day, "record_value", habit.targetValue);
        if (!std::isfinite(value) || value < 0) {
          skip(line, "value");
          // Leaves the whole record out, its note included.
          continue;
        }
        // A zero adds no entry; for a repeated day the last positive value wins. The note below is
        // read in either case, and for skipped or undone days as well.
        if (value > 0) values[*key] = value;
      }
      const std::string note = trimmedText(stringMember(day, "reason"), kMaxNoteBytes);
      if (!note.empty()) notes[*key] = note;
    }
    for (const auto& [day, value] : values) habit.days.emplace_back(day, value);
    // unique drops only neighbouring duplicates, so the days must be sorted first.
    std::sort(skips.begin(), skips.end());
    skips.erase(std::unique(skips.begin(), skips.end()), skips.end());
    // A day with a value is not a day off.
    std::erase_if(skips, [&values](Day day) { return values.contains(day); });
    habit.skipDays = std::move(skips);
    for (auto& [day, note] : notes) habit.notes.emplace_back(day, std::move(note));
    plan.habits.push_back(std::move(habit));
  }
  return plan;
}

}  // namespace vorenta
