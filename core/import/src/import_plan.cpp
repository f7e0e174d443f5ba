/*
 * Holds what the importers share once a file has been read: tidying text, fitting a foreign
 * frequency to a goal, and writing the finished plan as JSON. The plan is written in two forms:
 * importPlanJson gives a summary for the preview, with days only counted, while importedHabitsJson
 * gives the full habits with their days, which applyImport passes to the store. Both only read the
 * plan, so a preview can be shown before anything is stored.
 */
#include "vorenta/import/import_plan.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "vorenta/json.hpp"

namespace vorenta {

namespace {

/// The icon habits brought in by an import get, so they stand out until the user picks their own.
constexpr std::string_view kImportedIcon = "✅";

// Writes the numbers as a JSON array; no weekdays give "[]".
void appendWeekdays(std::string& out, const std::vector<int>& weekdays) {
  out.push_back('[');
  for (std::size_t i = 0; i < weekdays.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(std::to_string(weekdays[i]));
  }
  out.push_back(']');
}

}  // namespace

// `maxBytes` counts bytes, not characters, so Cyrillic text reaches it after half as many letters
// as Latin. Trimming comes first, so blanks at the ends don't use up the limit.
std::string trimmedText(std::string_view text, std::size_t maxBytes) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.size() <= maxBytes) return std::string(text);
  // Cut at a character boundary.
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// Tries the exact goals first and approximates last. The daily goal is set at the start, so the
// early returns for "as often as daily" leave a complete goal behind. `days` must be above 0, as
// the weekly share is found by dividing by it.
bool setNearestGoal(ImportedHabit& habit, double times, double days) {
  habit.goalType = "daily";
  habit.goalTimes = 1;
  if (times >= days) return times == days;
  if (days == 7) {
    habit.goalType = "weekly";
    habit.goalTimes = times;
    return true;
  }
  // Both month lengths count as a month, so 10 times in 30 days and 10 times in 31 days give the
  // same monthly goal of 10.
  if (days == 30 || days == 31) {
    habit.goalType = "monthly";
    habit.goalTimes = times;
    return true;
  }
  if (times == 1 && days <= 30) {
    habit.goalType = "interval";
    habit.goalTimes = days;
    return true;
  }
  if (times == 1) {
    habit.goalType = "interval";
    habit.goalTimes = 30;
    return false;
  }
  // As many days a week as the frequency comes to.
  const double perWeek = std::round(7 * times / days);
  if (perWeek >= 7) return false;
  habit.goalType = "weekly";
  habit.goalTimes = std::max(1.0, perWeek);
  return false;
}

std::string importPlanJson(const ImportPlan& plan) {
  std::string out = "{\"dateFormat\":";
  appendJsonString(out, plan.dateFormat);
  out.append(",\"habits\":[");
  for (std::size_t i = 0; i < plan.habits.size(); ++i) {
    const ImportedHabit& habit = plan.habits[i];
    if (i > 0) out.push_back(',');
    out.append("{\"name\":");
    appendJsonString(out, habit.name);
    out.append(",\"targetValue\":");
    appendJsNumber(out, habit.targetValue);
    out.append(",\"checkIns\":");
    appendJsNumber(out, static_cast<double>(habit.days.size()));
    out.append(",\"first\":");
    // Taken from the ends of the list, so an importer must fill `days` in ascending order.
    appendJsonString(out, habit.days.empty() ? "" : toDayKey(habit.days.front().first));
    out.append(",\"last\":");
    appendJsonString(out, habit.days.empty() ? "" : toDayKey(habit.days.back().first));
    out.append(",\"goalType\":");
    appendJsonString(out, habit.goalType);
    out.append(",\"goalTimes\":");
    appendJsNumber(out, habit.goalTimes);
    out.append(",\"weekdays\":");
    appendWeekdays(out, habit.weekdays);
    out.append(habit.archived ? ",\"archived\":true" : ",\"archived\":false");
    out.append(",\"skips\":");
    appendJsNumber(out, static_cast<double>(habit.skipDays.size()));
    out.push_back('}');
  }
  out.append("],\"skipped\":[");
  for (std::size_t i = 0; i < plan.skipped.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append("{\"line\":");
    appendJsNumber(out, static_cast<double>(plan.skipped[i].line));
    out.append(",\"reason\":");
    appendJsonString(out, plan.skipped[i].reason);
    out.push_back('}');
  }
  // This may be larger than the list above, as importers can stop listing skipped entries while
  // they go on counting.
  out.append("],\"skippedCount\":");
  appendJsNumber(out, static_cast<double>(plan.skippedCount));
  out.append(",\"notices\":[");
  for (std::size_t i = 0; i < plan.notices.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append("{\"habit\":");
    appendJsonString(out, plan.notices[i].habit);
    out.append(",\"reason\":");
    appendJsonString(out, plan.notices[i].reason);
    out.append(",\"detail\":");
    appendJsonString(out, plan.notices[i].detail);
    out.push_back('}');
  }
  out.append("],\"schemaVersion\":");
  appendJsNumber(out, plan.schemaVersion);
  out.push_back('}');
  return out;
}

// Writes an array with one object per habit: "habit" holds its settings and "days" its entries,
// keyed by day.
std::string importedHabitsJson(const ImportPlan& plan) {
  std::string out = "[";
  for (const ImportedHabit& habit : plan.habits) {
    // One entry per day: its value, its skip mark and its note together.
    std::map<Day, EntryView> days;
    // Values, skips and notes are stored apart in the plan and meet here under their day. A day
    // with only a note still gets an entry, and if a list names a day twice, the later one wins.
    for (const auto& [day, value] : habit.days) days[day].value = value;
    for (const Day day : habit.skipDays) days[day].skip = true;
    for (const auto& [day, note] : habit.notes) days[day].note = note;

    // `out` holds just the opening bracket before the first habit, so a longer text means a comma
    // is due.
    if (out.size() > 1) out.push_back(',');
    // After the name, each member follows a comma.
    const auto key = [&out](std::string_view name) {
      out.append(",\"").append(name).append("\":");
    };
    out.append("{\"habit\":{\"name\":");
    appendJsonString(out, habit.name);
    key("description");
    appendJsonString(out, habit.description);
    key("icon");
    appendJsonString(out, kImportedIcon);
    // An empty colour is left out rather than written as an empty string; the weekdays below are
    // treated the same way.
    if (!habit.color.empty()) {
      key("color");
      appendJsonString(out, habit.color);
    }
    key("goalType");
    appendJsonString(out, habit.goalType);
    key("goalTimes");
    appendJsNumber(out, habit.goalTimes);
    if (!habit.weekdays.empty()) {
      key("weekdays");
      appendWeekdays(out, habit.weekdays);
    }
    key("targetValue");
    appendJsNumber(out, habit.targetValue);
    key("unit");
    appendJsonString(out, habit.unit);
    key("archived");
    out.append(habit.archived ? "true" : "false");
    // The habit counts as created on its earliest entry, be it a check-in, a skip or a note.
    // Without entries no date is written.
    if (!days.empty()) {
      key("createdAt");
      appendJsonString(out, toDayKey(days.begin()->first));
    }
    out.append("},\"days\":{");
    bool first = true;
    // The map is ordered by day, so the entries come out from the earliest to the latest, each day
    // once.
    for (const auto& [day, entry] : days) {
      if (!first) out.push_back(',');
      first = false;
      appendJsonString(out, toDayKey(day));
      out.push_back(':');
      appendEntryJson(out, entry);
    }
    out.append("}}");
  }
  out.push_back(']');
  return out;
}

}  // namespace vorenta
