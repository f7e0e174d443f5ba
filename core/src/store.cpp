#include "vorenta/store.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace vorenta {

namespace {

constexpr std::string_view kBase36 = "0123456789abcdefghijklmnopqrstuvwxyz";

// A pool allocator never frees; once it holds this much more than after the last compaction,
// the document is copied into a fresh one.
constexpr std::size_t kCompactionSlack = 4u << 20;

JsonValue numberValue(double number) {
  JsonValue value;
  if (number == std::trunc(number) && std::abs(number) < 2147483647.0) {
    value.SetInt(static_cast<int>(number));
  } else {
    value.SetDouble(number);
  }
  return value;
}

// The document every operation builds when the stored or given one is replaced:
// {...emptyDocument, ...given, settings: {...defaultSettings, ...given.settings}}.
void reorderAsImported(JsonDocument& given) {
  auto& allocator = given.GetAllocator();
  JsonValue result(rapidjson::kObjectType);
  const auto moveMember = [&](std::string_view name) {
    if (JsonValue* value = findMember(given, name)) {
      result.AddMember(jsonString(name, allocator), std::move(*value), allocator);
    }
  };
  moveMember("version");
  moveMember("habits");
  moveMember("entries");
  result.AddMember("settings", mergedSettings(findMember(given, "settings"), allocator), allocator);
  for (auto& member : given.GetObject()) {
    const std::string_view name = view(member.name);
    if (name == "version" || name == "habits" || name == "entries" || name == "settings") {
      continue;
    }
    result.AddMember(JsonValue(member.name, allocator), std::move(member.value), allocator);
  }
  static_cast<JsonValue&>(given).Swap(result);
}

}  // namespace

std::string newHabitId(std::int64_t nowMs, Random& random) {
  std::string time;
  std::uint64_t rest = nowMs > 0 ? static_cast<std::uint64_t>(nowMs) : 0;
  do {
    time.push_back(kBase36[rest % 36]);
    rest /= 36;
  } while (rest > 0);
  std::reverse(time.begin(), time.end());
  for (int i = 0; i < 6; ++i) time.push_back(kBase36[random.uniformInt(0, 35)]);
  return time;
}

HabitStore::HabitStore(std::uint64_t seed) : document_(emptyDocument()), random_(seed) {
  changedAll();
}

bool HabitStore::load(std::optional<std::string_view> storedText) {
  std::optional<JsonDocument> parsed;
  if (storedText) parsed = parseJson(*storedText);
  if (!parsed || !isAcceptableDocument(*parsed)) {
    adopt(emptyDocument());
    return !storedText;
  }
  // A loaded document keeps its own member order; only its settings are completed.
  auto& allocator = parsed->GetAllocator();
  JsonValue settings = mergedSettings(findMember(*parsed, "settings"), allocator);
  setMember(*parsed, "settings", std::move(settings), allocator);
  adopt(std::move(*parsed));
  return true;
}

void HabitStore::adopt(JsonDocument&& document) {
  document_.Swap(document);
  allocatorSizeAfterCompaction_ = document_.GetAllocator().Size();
  changedAll();
}

void HabitStore::changed(std::string_view id) {
  revisionById_[std::string(id)] = ++revisionCounter_;
  documentRevision_ = ++revisionCounter_;
  habitsStale_ = true;
}

void HabitStore::changedAll() {
  baseRevision_ = ++revisionCounter_;
  documentRevision_ = ++revisionCounter_;
  revisionById_.clear();
  indexCache_.clear();
  dayMapTextCache_.clear();
  habitsStale_ = true;
}

void HabitStore::compactIfBloated() {
  if (document_.GetAllocator().Size() < allocatorSizeAfterCompaction_ * 2 + kCompactionSlack) {
    return;
  }
  JsonDocument fresh;
  fresh.CopyFrom(document_, fresh.GetAllocator());
  document_.Swap(fresh);
  allocatorSizeAfterCompaction_ = document_.GetAllocator().Size();
}

std::uint64_t HabitStore::revision(std::string_view id) const {
  const auto it = revisionById_.find(std::string(id));
  return it == revisionById_.end() ? baseRevision_ : it->second;
}

JsonValue& HabitStore::habitsArray() {
  return *findMember(document_, "habits");
}
JsonValue& HabitStore::entriesObject() {
  return *findMember(document_, "entries");
}

const JsonValue* HabitStore::dayMap(std::string_view id) const {
  return findMember(*findMember(document_, "entries"), id);
}

JsonValue& HabitStore::dayMapFor(std::string_view id) {
  auto& allocator = document_.GetAllocator();
  JsonValue& entries = entriesObject();
  JsonValue* map = findMember(entries, id);
  if (!map) {
    entries.AddMember(jsonString(id, allocator), JsonValue(rapidjson::kObjectType), allocator);
    map = &(entries.MemberEnd() - 1)->value;
  } else if (!map->IsObject()) {
    map->SetObject();  // a malformed day map holds no readable day; start it anew
  }
  return *map;
}

std::string_view HabitStore::dayMapText(std::string_view id) {
  auto& cached = dayMapTextCache_[std::string(id)];
  const std::uint64_t current = revision(id);
  if (cached.revision != current || cached.text.empty()) {
    cached.text.clear();
    const JsonValue* map = dayMap(id);
    if (map) {
      appendJson(cached.text, *map);
    } else {
      cached.text = "{}";
    }
    cached.revision = current;
  }
  return cached.text;
}

std::string_view HabitStore::dayMapParts(std::string_view id) {
  std::string& out = partsBuffer_;
  out.clear();
  const JsonValue* map = dayMap(id);
  if (!map || !map->IsObject() || map->MemberCount() == 0) {
    out.append(dayMapText(id));
    return out;
  }
  std::string_view month;
  for (const auto& member : map->GetObject()) {
    const std::string_view name = view(member.name);
    const std::string_view nameMonth = name.substr(0, 7);  // "YYYY-MM"
    if (out.empty()) {
      out.push_back('{');
    } else if (nameMonth == month) {
      out.push_back(',');
    } else {
      out.append("}");
      out.push_back(kDayMapPlaceholder);
      out.push_back('{');
    }
    month = nameMonth;
    appendJsonString(out, name);
    out.push_back(':');
    appendJson(out, member.value);
  }
  out.push_back('}');
  return out;
}

void HabitStore::writeDocument(DayMapText dayMaps) {
  std::string& out = textBuffer_;
  out.clear();
  out.push_back('{');
  bool first = true;
  for (const auto& member : document_.GetObject()) {
    if (!first) out.push_back(',');
    first = false;
    appendJsonString(out, view(member.name));
    out.push_back(':');
    if (view(member.name) != "entries" || !member.value.IsObject()) {
      appendJson(out, member.value);
      continue;
    }
    out.push_back('{');
    bool firstMap = true;
    for (const auto& map : member.value.GetObject()) {
      if (!firstMap) out.push_back(',');
      firstMap = false;
      appendJsonString(out, view(map.name));
      out.push_back(':');
      if (dayMaps == DayMapText::Included) {
        out.append(dayMapText(view(map.name)));
      } else {
        out.push_back(kDayMapPlaceholder);
      }
    }
    out.push_back('}');
  }
  out.push_back('}');
}

std::string_view HabitStore::documentText() {
  writeDocument(DayMapText::Included);
  return textBuffer_;
}

std::string_view HabitStore::documentFrame() {
  writeDocument(DayMapText::Placeholder);
  return textBuffer_;
}

std::vector<std::pair<std::string, std::uint64_t>> HabitStore::dayMapRevisions() const {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const auto& map : findMember(document_, "entries")->GetObject()) {
    out.emplace_back(view(map.name), revision(view(map.name)));
  }
  return out;
}

std::string_view HabitStore::exportJson() {
  textBuffer_.clear();
  appendJson(textBuffer_, document_, JsonIndent::TwoSpaces);
  return textBuffer_;
}

const std::vector<HabitView>& HabitStore::habits() {
  if (!habitsStale_) return habitViews_;
  habitViews_.clear();
  double position = 0;
  for (const auto& record : habitsArray().GetArray()) {
    if (auto habit = readHabit(record, position)) habitViews_.push_back(std::move(*habit));
    ++position;
  }
  habitsStale_ = false;
  return habitViews_;
}

const HabitView* HabitStore::findHabit(std::string_view id) {
  for (const auto& habit : habits()) {
    if (habit.id == id) return &habit;
  }
  return nullptr;
}

const DayIndex& HabitStore::dayIndex(std::string_view id) {
  auto& cached = indexCache_[std::string(id)];
  const std::uint64_t current = revision(id);
  if (cached.revision != current) {
    cached.index = DayIndex(dayMap(id));
    cached.revision = current;
  }
  return cached.index;
}

std::optional<EntryView> HabitStore::getEntry(std::string_view id, std::string_view dayKey) const {
  const JsonValue* map = dayMap(id);
  if (!map) return std::nullopt;
  const JsonValue* entry = findMember(*map, dayKey);
  if (!entry) return std::nullopt;
  return readEntry(*entry);
}

const JsonValue& HabitStore::settings() const {
  return *findMember(document_, "settings");
}

double HabitStore::totalCompletionsAll() const {
  double total = 0;
  for (const auto& map : findMember(document_, "entries")->GetObject()) {
    if (!map.value.IsObject()) continue;
    for (const auto& day : map.value.GetObject()) {
      const JsonValue& entry = day.value;
      if (!entry.IsObject() || boolMember(entry, "skip", false)) continue;
      total += numberMember(entry, "value", 0);
    }
  }
  return total;
}

std::optional<std::string> HabitStore::createHabit(std::string_view fieldsJson, Day today,
                                                   std::int64_t nowMs) {
  const auto fields = parseJson(fieldsJson);
  if (!fields || !fields->IsObject()) return std::nullopt;
  auto& allocator = document_.GetAllocator();
  JsonValue& habits = habitsArray();
  const std::string id = makeHabitId(nowMs);

  JsonValue record(*fields, allocator);
  setMember(record, "id", jsonString(id, allocator), allocator);
  setMember(record, "order", JsonValue(static_cast<int>(habits.Size())), allocator);
  setMember(record, "createdAt", jsonString(toDayKey(today), allocator), allocator);
  setMember(record, "archived", JsonValue(false), allocator);
  habits.PushBack(std::move(record), allocator);
  changed(id);
  return id;
}

bool HabitStore::updateHabit(std::string_view id, std::string_view changesJson) {
  auto changes = parseJson(changesJson);
  if (!changes || !changes->IsObject()) return false;
  // Identity and the first counted day are fixed once a habit exists.
  changes->RemoveMember("id");
  changes->RemoveMember("createdAt");
  for (auto& record : habitsArray().GetArray()) {
    if (record.IsObject() && stringMember(record, "id") == id) {
      assignMembers(record, *changes, document_.GetAllocator());
    }
  }
  changed(id);
  compactIfBloated();
  return true;
}

std::string HabitStore::removeHabit(std::string_view id) {
  std::string removed = "{\"habits\":[";
  JsonValue& habits = habitsArray();
  std::size_t index = 0;
  bool first = true;
  for (auto it = habits.Begin(); it != habits.End(); ++index) {
    if (it->IsObject() && stringMember(*it, "id") == id) {
      removed.append(first ? "[" : ",[");
      first = false;
      removed.append(std::to_string(index)).push_back(',');
      appendJson(removed, *it);
      removed.push_back(']');
      it = habits.Erase(it);
    } else {
      ++it;
    }
  }
  removed.append("],\"entriesAt\":");
  JsonValue& entries = entriesObject();
  const auto found = entries.FindMember(JsonValue(rapidjson::StringRef(id.data(), id.size())));
  if (found != entries.MemberEnd()) {
    removed.append(std::to_string(found - entries.MemberBegin())).append(",\"days\":");
    appendJson(removed, found->value);
    // EraseMember keeps the order of the members that follow, which restoreHabit relies on.
    entries.EraseMember(found);
  } else {
    removed.append("-1,\"days\":null");
  }
  removed.push_back('}');
  changed(id);
  return removed;
}

bool HabitStore::restoreHabit(std::string_view removedJson) {
  const auto removed = parseJson(removedJson);
  if (!removed || !removed->IsObject()) return false;
  const JsonValue* records = findMember(*removed, "habits");
  const JsonValue* entriesAt = findMember(*removed, "entriesAt");
  const JsonValue* days = findMember(*removed, "days");
  if (!records || !records->IsArray() || records->Empty() || !entriesAt || !entriesAt->IsNumber() ||
      !days) {
    return false;
  }
  // Every record names the same habit, and none by that id exists now.
  std::string id;
  for (const JsonValue& pair : records->GetArray()) {
    if (!pair.IsArray() || pair.Size() != 2 || !pair[0].IsUint() || !pair[1].IsObject()) {
      return false;
    }
    const std::string_view recordId = stringMember(pair[1], "id");
    if (recordId.empty() || (!id.empty() && recordId != id)) return false;
    id = recordId;
  }
  if (findHabit(id) || dayMap(id)) return false;

  auto& allocator = document_.GetAllocator();
  // Ascending indices: each record lands where it stood once the earlier ones are back.
  JsonValue& habits = habitsArray();
  for (const JsonValue& pair : records->GetArray()) {
    habits.PushBack(JsonValue(pair[1], allocator), allocator);
    for (auto at = habits.Size() - 1; at > std::min(pair[0].GetUint(), habits.Size() - 1); --at) {
      habits[at].Swap(habits[at - 1]);
    }
  }
  if (entriesAt->GetDouble() >= 0) {
    JsonValue& entries = entriesObject();
    entries.AddMember(jsonString(id, allocator), JsonValue(*days, allocator), allocator);
    const auto place = static_cast<rapidjson::SizeType>(
        std::clamp(entriesAt->GetDouble(), 0.0, static_cast<double>(entries.MemberCount() - 1)));
    for (auto at = entries.MemberEnd() - 1; at > entries.MemberBegin() + place; --at) {
      at->name.Swap((at - 1)->name);
      at->value.Swap((at - 1)->value);
    }
  }
  changed(id);
  return true;
}

void HabitStore::moveHabit(std::string_view id, MoveDirection direction) {
  // Non-archived habits by order; equal orders keep their position in the array.
  std::vector<const HabitView*> visible;
  for (const auto& habit : habits()) {
    if (!habit.archived) visible.push_back(&habit);
  }
  std::stable_sort(visible.begin(), visible.end(),
                   [](const HabitView* a, const HabitView* b) { return a->order < b->order; });
  const auto it = std::find_if(visible.begin(), visible.end(),
                               [&](const HabitView* habit) { return habit->id == id; });
  if (it != visible.end()) {
    const auto position = it - visible.begin();
    const auto neighbourPosition = position + static_cast<int>(direction);
    if (neighbourPosition >= 0 && neighbourPosition < static_cast<long>(visible.size())) {
      const std::string neighbourId = visible[neighbourPosition]->id;
      const std::string habitId = (*it)->id;
      const double habitOrder = (*it)->order;
      const double neighbourOrder = visible[neighbourPosition]->order;
      auto& allocator = document_.GetAllocator();
      for (auto& record : habitsArray().GetArray()) {
        if (!record.IsObject()) continue;
        const std::string_view recordId = stringMember(record, "id");
        if (recordId == habitId) setMember(record, "order", numberValue(neighbourOrder), allocator);
        if (recordId == neighbourId) setMember(record, "order", numberValue(habitOrder), allocator);
      }
      changed(neighbourId);
    }
  }
  changed(id);
}

void HabitStore::writeEntry(std::string_view id, std::string_view dayKey, JsonValue entry) {
  auto& allocator = document_.GetAllocator();
  JsonValue& map = dayMapFor(id);
  if (entryCarriesSomething(entry)) {
    setMember(map, dayKey, std::move(entry), allocator);
  } else if (auto it =
                 map.FindMember(JsonValue(rapidjson::StringRef(dayKey.data(), dayKey.size())));
             it != map.MemberEnd()) {
    map.EraseMember(it);
  }
  changed(id);
  compactIfBloated();
}

bool HabitStore::setEntry(std::string_view id, std::string_view dayKey,
                          std::optional<std::string_view> entryJson) {
  if (!parseDayKey(dayKey)) return false;
  if (!entryJson) {
    writeEntry(id, dayKey, JsonValue(rapidjson::kNullType));
    return true;
  }
  const auto entry = parseJson(*entryJson);
  if (!entry || !(entry->IsObject() || entry->IsNull())) return false;
  writeEntry(id, dayKey, JsonValue(*entry, document_.GetAllocator()));
  return true;
}

std::size_t HabitStore::markSkipDays(const std::vector<std::string>& ids, Day first, Day last,
                                     bool alsoValued, bool apply) {
  if (last < first || last - first >= kMaxSkipSpanDays) return 0;
  auto& allocator = document_.GetAllocator();
  std::size_t marked = 0;
  std::vector<std::string_view> seen;
  for (const std::string& id : ids) {
    // A habit listed twice is counted once, in a preview too.
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.emplace_back(id);
    const HabitView* habit = findHabit(id);
    if (!habit) continue;
    const Day from = habit->createdAt ? std::max(first, *habit->createdAt) : first;
    std::size_t markedHere = 0;
    // The index as it stood: each day is read once, and the marks below touch other days.
    const DayIndex& index = dayIndex(id);
    for (Day day = from; day <= last; ++day) {
      const DayRecord* record = index.find(day);
      if (record && (record->skip || (record->value != 0 && !alsoValued))) continue;
      ++markedHere;
      if (!apply) continue;
      const std::string key = toDayKey(day);
      const JsonValue* map = dayMap(id);
      const JsonValue* current = record && map ? findMember(*map, key) : nullptr;
      JsonValue entry(rapidjson::kObjectType);
      if (current && current->IsObject()) {
        entry.CopyFrom(*current, allocator);
      } else {
        entry.AddMember("value", 0, allocator);
      }
      setMember(entry, "skip", JsonValue(true), allocator);
      setMember(dayMapFor(id), key, std::move(entry), allocator);
    }
    if (apply && markedHere > 0) changed(id);
    marked += markedHere;
  }
  if (apply && marked > 0) compactIfBloated();
  return marked;
}

std::size_t HabitStore::addImportedHabits(const std::vector<ImportedHabit>& habits, bool replaceAll,
                                          Day today, std::int64_t nowMs) {
  // The palette's colours in turn, so imported habits are told apart at a glance.
  static constexpr std::array<std::string_view, 12> kColors = {
      "teal", "green",  "sky",    "blue", "violet",   "pink",
      "red",  "orange", "yellow", "sand", "graphite", "cocoa"};
  auto& allocator = document_.GetAllocator();
  JsonValue& records = habitsArray();
  JsonValue& entries = entriesObject();
  if (replaceAll) {
    records.Clear();
    entries.RemoveAllMembers();
  }
  std::size_t added = 0;
  for (const ImportedHabit& imported : habits) {
    HabitView habit;
    habit.id = makeHabitId(nowMs);
    habit.name = imported.name;
    habit.icon = "✅";
    habit.color = imported.color.empty() ? std::string(kColors[records.Size() % kColors.size()])
                                         : imported.color;
    habit.description = imported.description;
    habit.unit = imported.unit;
    habit.goalTypeText = imported.goalType;
    habit.goalTimes = imported.goalTimes;
    habit.weekdays = imported.weekdays;
    habit.archived = imported.archived;
    habit.targetValue = imported.targetValue;
    habit.order = records.Size();
    Day first = imported.days.empty() ? today : imported.days.front().first;
    if (!imported.skipDays.empty()) first = std::min(first, imported.skipDays.front());
    if (!imported.notes.empty()) first = std::min(first, imported.notes.front().first);
    habit.createdAtText = toDayKey(first);
    std::string text;
    appendHabitJson(text, habit);
    const auto record = parseJson(text);
    if (!record) continue;
    records.PushBack(JsonValue(*record, allocator), allocator);

    // One entry per day: its value, its skip mark and its note together.
    std::map<Day, EntryView> days;
    for (const auto& [day, value] : imported.days) days[day].value = value;
    for (const Day day : imported.skipDays) days[day].skip = true;
    for (const auto& [day, note] : imported.notes) days[day].note = note;
    JsonValue dayMap(rapidjson::kObjectType);
    for (const auto& [day, view] : days) {
      JsonValue entry(rapidjson::kObjectType);
      entry.AddMember("value", numberValue(view.value), allocator);
      if (!view.note.empty()) entry.AddMember("note", jsonString(view.note, allocator), allocator);
      if (view.skip) entry.AddMember("skip", true, allocator);
      dayMap.AddMember(jsonString(toDayKey(day), allocator), std::move(entry), allocator);
    }
    setMember(entries, habit.id, std::move(dayMap), allocator);
    ++added;
  }
  changedAll();
  compactIfBloated();
  return added;
}

TapResult HabitStore::tapToday(std::string_view id, Day today) {
  const HabitView* habit = findHabit(id);
  if (!habit) return {};
  const double target = habit->targetValue;
  const std::string key = toDayKey(today);
  auto& allocator = document_.GetAllocator();

  JsonValue entry(rapidjson::kObjectType);
  const JsonValue* map = dayMap(id);
  if (const JsonValue* current = map ? findMember(*map, key) : nullptr;
      current && current->IsObject()) {
    entry.CopyFrom(*current, allocator);
  } else {
    entry.AddMember("value", 0, allocator);
  }
  const double currentValue = numberMember(entry, "value", 0);

  TapResult result;
  if (target <= 1) {
    result.value = currentValue >= 1 ? 0 : 1;
    result.completedNow = result.value == 1;
  } else {
    result.value = currentValue + 1;
    result.completedNow = result.value == target;
  }
  setMember(entry, "value", numberValue(result.value), allocator);
  setMember(entry, "skip", JsonValue(false), allocator);
  writeEntry(id, key, std::move(entry));
  return result;
}

double HabitStore::decrementToday(std::string_view id, Day today) {
  const std::string key = toDayKey(today);
  auto& allocator = document_.GetAllocator();
  JsonValue entry(rapidjson::kObjectType);
  const JsonValue* map = dayMap(id);
  if (const JsonValue* current = map ? findMember(*map, key) : nullptr;
      current && current->IsObject()) {
    entry.CopyFrom(*current, allocator);
  } else {
    entry.AddMember("value", 0, allocator);
  }
  const double value = std::max(0.0, numberMember(entry, "value", 0) - 1);
  setMember(entry, "value", numberValue(value), allocator);
  writeEntry(id, key, std::move(entry));
  return value;
}

bool HabitStore::updateSettings(std::string_view changesJson) {
  const auto changes = parseJson(changesJson);
  if (!changes || !changes->IsObject()) return false;
  assignMembers(*findMember(document_, "settings"), *changes, document_.GetAllocator());
  documentRevision_ = ++revisionCounter_;
  compactIfBloated();
  return true;
}

bool HabitStore::importJson(std::string_view text) {
  auto parsed = parseJson(text);
  if (!parsed || !isAcceptableDocument(*parsed)) return false;
  reorderAsImported(*parsed);
  adopt(std::move(*parsed));
  return true;
}

bool HabitStore::replaceFromServer(std::string_view documentJson) {
  return importJson(documentJson);
}

}  // namespace vorenta
