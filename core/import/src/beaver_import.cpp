/*
 * Turns a JSON object with a "habits" array into an import plan. The shape of all habits is
 * checked before anything is read, so the later loops can use each one's "records" without testing
 * it again. Habits are then sorted by the export's "order" list, and each becomes one
 * ImportedHabit with its goal, done days and notes. Unreadable entries are recorded as skipped,
 * and a frequency setNearestGoal can't match exactly leaves a notice.
 */
#include "vorenta/import/beaver_import.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "vorenta/json.hpp"

namespace vorenta {
namespace {

constexpr std::size_t kMaxHabits = 500;
constexpr std::size_t kMaxNameBytes = 240;  // 60 code points of up to four bytes
constexpr std::size_t kMaxNoteBytes = 4000;

/// The period's length in days: D, W, M (30) or Y (365) times its count.
std::optional<double> periodDays(std::string_view type, double count) {
  // "W" with a count of 2 gives 14 days. An unknown letter gives none, which the caller reports as
  // a frequency notice.
  if (type == "D") return count;
  if (type == "W") return 7 * count;
  if (type == "M") return 30 * count;
  if (type == "Y") return 365 * count;
  return std::nullopt;
}

bool isHabitObject(const JsonValue& habit) {
  const JsonValue* records = findMember(habit, "records");
  return habit.IsObject() && records && records->IsArray();
}

}  // namespace

std::optional<CsvImportPlan> planBeaverImport(std::string_view json) {
  const auto document = parseJson(json);
  if (!document || !document->IsObject()) return std::nullopt;
  const JsonValue* list = findMember(*document, "habits");
  if (!list || !list->IsArray() || list->Empty() ||
      !std::all_of(list->Begin(), list->End(), isHabitObject)) {
    return std::nullopt;
  }

  // The user's order when the export has one; habits it does not name keep the file's order.
  std::vector<const JsonValue*> habits;
  for (const JsonValue& habit : list->GetArray()) habits.push_back(&habit);
  if (const JsonValue* order = findMember(*document, "order"); order && order->IsArray()) {
    std::map<std::string, std::size_t> rank;
    for (const JsonValue& id : order->GetArray()) {
      // A repeated id keeps its first rank and uses up no number: "a", "b", "a", "c" rank 0, 1, 0,
      // 2.
      if (id.IsString()) rank.emplace(id.GetString(), rank.size());
    }
    const auto rankOf = [&rank](const JsonValue* habit) {
      // An id missing from the list gets rank.size(), one above the highest rank, so such habits
      // go last, and the stable sort leaves them in file order.
      const auto found = rank.find(std::string(stringMember(*habit, "id")));
      return found == rank.end() ? rank.size() : found->second;
    };
    std::stable_sort(habits.begin(), habits.end(),
                     [&](const JsonValue* a, const JsonValue* b) { return rankOf(a) < rankOf(b); });
  }

  CsvImportPlan plan;
  plan.dateFormat = "YYYY-MM-DD";
  std::size_t line = 0;
  for (const JsonValue* record : habits) {
    // Counted before the bin check, so habits in the bin take a number too.
    ++line;
    const std::string_view status = stringMember(*record, "status");
    if (status == "soft_delete") continue;  // in the other tracker's bin
    ImportedHabit habit;
    habit.name = trimmedText(stringMember(*record, "name"), kMaxNameBytes);
    if (habit.name.empty() || plan.habits.size() == kMaxHabits) {
      plan.skipped.push_back({line, "habit"});
      ++plan.skippedCount;
      continue;
    }
    habit.archived = status == "archive";
    if (const JsonValue* period = findMember(*record, "period"); period && period->IsObject()) {
      const double count = numberMember(*period, "period_count", 1);
      const double target = numberMember(*period, "target_count", 1);
      const auto days = periodDays(stringMember(*period, "period_type"), count);
      // setNearestGoal runs only on a sensible frequency; otherwise the habit keeps the goal it
      // was created with. "W" with count 2 and target 3 is 3 times in 14 days: it becomes 2 days a
      // week, with the notice "W 2/3".
      const bool sensible = days && *days >= 1 && *days <= 366 && target >= 1 && target <= 366;
      if (!sensible || !setNearestGoal(habit, std::round(target), std::round(*days))) {
        plan.notices.push_back({habit.name, "frequency",
                                std::string(stringMember(*period, "period_type")) + " " +
                                    std::to_string(static_cast<long long>(count)) + "/" +
                                    std::to_string(static_cast<long long>(target))});
      }
    }
    std::map<Day, std::string> notes;
    std::vector<Day> done;
    for (const JsonValue& day : findMember(*record, "records")->GetArray()) {
      const auto key = parseDayKey(stringMember(day, "day"));
      if (!key) {
        if (plan.skipped.size() < 20) plan.skipped.push_back({line, "date"});
        ++plan.skippedCount;
        continue;
      }
      const JsonValue* isDone = findMember(day, "done");
      if (isDone && isDone->IsBool() && isDone->GetBool()) done.push_back(*key);
      const std::string note = trimmedText(stringMember(day, "text"), kMaxNoteBytes);
      // The last note of a day wins, and a day that was not done still keeps its note.
      if (!note.empty()) notes[*key] = note;
    }
    // The plan's JSON takes a habit's first and last day from the ends of this list, so it must be
    // in day order, with no day twice.
    std::sort(done.begin(), done.end());
    done.erase(std::unique(done.begin(), done.end()), done.end());
    for (const Day day : done) habit.days.emplace_back(day, 1.0);
    for (auto& [day, note] : notes) habit.notes.emplace_back(day, std::move(note));
    plan.habits.push_back(std::move(habit));
  }
  return plan;
}

}  // namespace vorenta
