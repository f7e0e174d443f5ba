#include "vorenta/model.hpp"

#include <algorithm>
#include <utility>

namespace vorenta {

GoalType goalTypeFromText(std::string_view text) {
  if (text == "daily") return GoalType::Daily;
  if (text == "weekly") return GoalType::Weekly;
  if (text == "monthly") return GoalType::Monthly;
  if (text == "interval") return GoalType::Interval;
  if (text == "weekdays") return GoalType::Weekdays;
  return GoalType::Other;
}

std::optional<HabitView> readHabit(const JsonValue& record, double positionInHabits) {
  if (!record.IsObject()) return std::nullopt;
  const JsonValue* id = findMember(record, "id");
  if (!id || !id->IsString() || id->GetStringLength() == 0) return std::nullopt;

  HabitView habit;
  habit.id = view(*id);
  habit.name = stringMember(record, "name");
  habit.description = stringMember(record, "description");
  habit.icon = stringMember(record, "icon", habit.icon);
  habit.color = stringMember(record, "color", habit.color);
  habit.type = stringMember(record, "type", habit.type);
  habit.goalTypeText = stringMember(record, "goalType", habit.goalTypeText);
  habit.goalType = goalTypeFromText(habit.goalTypeText);
  habit.goalTimes = numberMember(record, "goalTimes", habit.goalTimes);
  if (const JsonValue* weekdays = findMember(record, "weekdays"); weekdays && weekdays->IsArray()) {
    std::uint8_t chosen = 0;
    for (const auto& day : weekdays->GetArray()) {
      if (!day.IsNumber()) continue;
      const double number = day.GetDouble();
      if (number >= 1 && number <= 7 && number == static_cast<int>(number)) {
        chosen |= static_cast<std::uint8_t>(1U << (static_cast<int>(number) - 1));
      }
    }
    for (int number = 1; number <= 7; ++number) {
      if ((chosen >> (number - 1)) & 1U) habit.weekdays.push_back(number);
    }
    if (habit.goalType == GoalType::Weekdays && chosen != 0) habit.dueWeekdays = chosen;
  }
  habit.targetValue = numberMember(record, "targetValue", habit.targetValue);
  habit.unit = stringMember(record, "unit");
  habit.category = stringMember(record, "category");
  if (const JsonValue* reminders = findMember(record, "reminders");
      reminders && reminders->IsArray()) {
    for (const auto& time : reminders->GetArray()) {
      if (time.IsString()) habit.reminders.emplace_back(view(time));
    }
  }
  habit.gridWeeks = numberMember(record, "gridWeeks", habit.gridWeeks);
  habit.gridCell = stringMember(record, "gridCell", habit.gridCell);
  habit.order = numberMember(record, "order", positionInHabits);
  habit.createdAtText = stringMember(record, "createdAt");
  habit.createdAt = parseDayKey(habit.createdAtText);
  habit.archived = boolMember(record, "archived", false);
  return habit;
}

void appendHabitJson(std::string& out, const HabitView& habit) {
  const auto text = [&out](std::string_view name, std::string_view value) {
    appendJsonString(out, name);
    out.push_back(':');
    appendJsonString(out, value);
    out.push_back(',');
  };
  const auto number = [&out](std::string_view name, double value) {
    appendJsonString(out, name);
    out.push_back(':');
    appendJsNumber(out, value);
    out.push_back(',');
  };
  out.push_back('{');
  text("name", habit.name);
  text("description", habit.description);
  text("icon", habit.icon);
  text("color", habit.color);
  text("type", habit.type);
  text("goalType", habit.goalTypeText);
  number("goalTimes", habit.goalTimes);
  if (!habit.weekdays.empty() || habit.goalType == GoalType::Weekdays) {
    out.append("\"weekdays\":[");
    for (std::size_t i = 0; i < habit.weekdays.size(); ++i) {
      if (i > 0) out.push_back(',');
      out.append(std::to_string(habit.weekdays[i]));
    }
    out.append("],");
  }
  number("targetValue", habit.targetValue);
  text("unit", habit.unit);
  text("category", habit.category);
  out.append("\"reminders\":[");
  for (std::size_t i = 0; i < habit.reminders.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendJsonString(out, habit.reminders[i]);
  }
  out.append("],");
  number("gridWeeks", habit.gridWeeks);
  text("gridCell", habit.gridCell);
  text("id", habit.id);
  number("order", habit.order);
  text("createdAt", habit.createdAtText);
  out.append(habit.archived ? "\"archived\":true}" : "\"archived\":false}");
}

DayRecord readDayRecord(Day day, const JsonValue& entry) {
  DayRecord record;
  record.day = day;
  if (!entry.IsObject()) return record;
  record.value = numberMember(entry, "value", 0);
  record.skip = boolMember(entry, "skip", false);
  const JsonValue* note = findMember(entry, "note");
  record.hasNote = note && note->IsString() && note->GetStringLength() > 0;
  return record;
}

DayIndex::DayIndex(const JsonValue* dayMap) {
  if (!dayMap || !dayMap->IsObject()) return;
  records_.reserve(dayMap->MemberCount());
  for (const auto& member : dayMap->GetObject()) {
    if (const auto day = parseDayKey(view(member.name))) {
      records_.push_back(readDayRecord(*day, member.value));
    }
  }
  finish();
}

DayIndex::DayIndex(std::vector<DayRecord> records) : records_(std::move(records)) {
  finish();
}

void DayIndex::finish() {
  // Stored maps are usually in day order already; sort only when they are not. The sort is
  // stable so that of two records of one day the later one wins below, as in a JSON object.
  const auto byDay = [](const DayRecord& a, const DayRecord& b) { return a.day < b.day; };
  if (!std::is_sorted(records_.begin(), records_.end(), byDay)) {
    std::stable_sort(records_.begin(), records_.end(), byDay);
  }
  // Keys are strict, so only the records constructor can bring two records of one day; the
  // later one wins.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (kept > 0 && records_[kept - 1].day == records_[i].day) {
      records_[kept - 1] = records_[i];
    } else {
      records_[kept++] = records_[i];
    }
  }
  records_.resize(kept);
  skipPrefix_.assign(records_.size() + 1, 0);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    skipPrefix_[i + 1] = skipPrefix_[i] + (records_[i].skip ? 1u : 0u);
  }
}

std::size_t DayIndex::lowerBound(Day day) const {
  const auto it = std::lower_bound(records_.begin(), records_.end(), day,
                                   [](const DayRecord& r, Day d) { return r.day < d; });
  return static_cast<std::size_t>(it - records_.begin());
}

std::uint32_t DayIndex::skipCount(Day first, Day last) const {
  if (last < first) return 0;
  return skipPrefix_[lowerBound(last + 1)] - skipPrefix_[lowerBound(first)];
}

DayIndex DayIndex::withRecord(const DayRecord& record) const {
  std::vector<DayRecord> copy;
  copy.reserve(records_.size() + 1);
  const std::size_t at = lowerBound(record.day);
  copy.insert(copy.end(), records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(at));
  copy.push_back(record);
  std::size_t rest = at;
  if (rest < records_.size() && records_[rest].day == record.day) ++rest;
  copy.insert(copy.end(), records_.begin() + static_cast<std::ptrdiff_t>(rest), records_.end());
  return DayIndex(std::move(copy));
}

const DayRecord* DayIndex::find(Day day) const {
  const auto it = std::lower_bound(records_.begin(), records_.end(), day,
                                   [](const DayRecord& r, Day d) { return r.day < d; });
  return it != records_.end() && it->day == day ? &*it : nullptr;
}

std::pair<const DayRecord*, const DayRecord*> DayIndex::range(Day first, Day last) const {
  const auto less = [](const DayRecord& r, Day d) { return r.day < d; };
  const auto begin = std::lower_bound(records_.begin(), records_.end(), first, less);
  const auto end = std::lower_bound(begin, records_.end(), last + 1, less);
  const DayRecord* base = records_.data();
  return {base + (begin - records_.begin()), base + (end - records_.begin())};
}

EntryView readEntry(const JsonValue& entry) {
  EntryView out;
  if (!entry.IsObject()) return out;
  out.value = numberMember(entry, "value", 0);
  out.note = stringMember(entry, "note");
  out.skip = boolMember(entry, "skip", false);
  return out;
}

void appendEntryJson(std::string& out, const EntryView& entry) {
  out.append("{\"value\":");
  appendJsNumber(out, entry.value);
  if (!entry.note.empty()) {
    out.append(",\"note\":");
    appendJsonString(out, entry.note);
  }
  if (entry.skip) out.append(",\"skip\":true");
  out.push_back('}');
}

bool entryCarriesSomething(const JsonValue& entry) {
  const EntryView read = readEntry(entry);
  return read.value > 0 || !read.note.empty() || read.skip;
}

JsonValue defaultSettings(JsonAllocator& allocator) {
  JsonValue settings(rapidjson::kObjectType);
  settings.AddMember("theme", "dark", allocator);
  settings.AddMember("lang", "ru", allocator);
  settings.AddMember("weekStartsMonday", true, allocator);
  settings.AddMember("notificationsEnabled", false, allocator);
  settings.AddMember("motivationEnabled", true, allocator);
  settings.AddMember("showStreaks", true, allocator);
  settings.AddMember("showCardGrid", true, allocator);
  settings.AddMember("gridLabels", true, allocator);
  return settings;
}

JsonValue mergedSettings(const JsonValue* stored, JsonAllocator& allocator) {
  JsonValue settings = defaultSettings(allocator);
  if (stored && stored->IsObject()) assignMembers(settings, *stored, allocator);
  return settings;
}

JsonDocument emptyDocument() {
  JsonDocument document(rapidjson::kObjectType);
  auto& allocator = document.GetAllocator();
  document.AddMember("version", 1, allocator);
  document.AddMember("habits", JsonValue(rapidjson::kArrayType), allocator);
  document.AddMember("entries", JsonValue(rapidjson::kObjectType), allocator);
  document.AddMember("settings", defaultSettings(allocator), allocator);
  return document;
}

bool isAcceptableDocument(const JsonValue& document) {
  if (!document.IsObject()) return false;
  const JsonValue* version = findMember(document, "version");
  const JsonValue* habits = findMember(document, "habits");
  const JsonValue* entries = findMember(document, "entries");
  return version && version->IsNumber() && version->GetDouble() == 1 && habits &&
         habits->IsArray() && entries && entries->IsObject();
}

}  // namespace vorenta
