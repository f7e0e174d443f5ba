#include "vorenta/demo.hpp"

#include <functional>
#include <string_view>

#include "vorenta/json.hpp"
#include "vorenta/model.hpp"
#include "vorenta/store.hpp"

namespace vorenta {

namespace {

struct DemoHabit {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view icon;
  std::string_view color;
  std::string_view type;
  std::string_view goalType;
  int goalTimes;
  int targetValue;
  std::string_view unit;
  std::string_view category;
  std::initializer_list<std::string_view> reminders;
  int order;
  int createdDaysAgo;
};

struct DemoHistory {
  int days;            ///< entries are drawn from this many days ago up to today
  double probability;  ///< chance that a day has an entry
  std::function<int(Random&)> drawValue;
  int skipFrom = -1;  ///< days ago, inclusive; -1 for no skip range
  int skipTo = -1;
  int noteDaysAgo = -1;
  std::string_view note = {};
};

const DemoHabit kHabits[] = {
    {"demo-water",
     "Пить воду",
     "8 стаканов в день",
     "💧",
     "sky",
     "build",
     "daily",
     1,
     8,
     "стаканов",
     "Здоровье",
     {"10:00", "16:00"},
     0,
     120},
    {"demo-sport",
     "Зарядка",
     "10 минут утром",
     "🏃",
     "green",
     "build",
     "daily",
     1,
     1,
     "",
     "Спорт",
     {"07:30"},
     1,
     120},
    {"demo-read",
     "Читать",
     "30 минут перед сном",
     "📚",
     "violet",
     "build",
     "daily",
     1,
     30,
     "минут",
     "Учёба",
     {},
     2,
     110},
    {"demo-nosugar",
     "Без сладкого",
     "Держусь!",
     "🍬",
     "red",
     "quit",
     "daily",
     1,
     1,
     "",
     "Здоровье",
     {},
     3,
     90},
    {"demo-gym",
     "Спортзал",
     "3 раза в неделю",
     "🏋️",
     "orange",
     "build",
     "weekly",
     3,
     1,
     "",
     "Спорт",
     {},
     4,
     100},
    {"demo-meditate",
     "Медитация",
     "",
     "🧘",
     "teal",
     "build",
     "daily",
     1,
     1,
     "",
     "Здоровье",
     {},
     5,
     75},
};

const DemoHistory& historyOf(std::string_view id) {
  static const auto one = [](Random&) { return 1; };
  static const DemoHistory water{
      120, 0.85, [](Random& r) { return r.uniform() < 0.8 ? 8 : r.uniformInt(3, 6); }};
  static const DemoHistory sport{120, 0.75, one, 40, 34, 2, "Сегодня даже две тренировки!"};
  static const DemoHistory read{
      110, 0.65, [](Random& r) { return r.uniform() < 0.7 ? 30 : r.uniformInt(10, 24); }};
  static const DemoHistory nosugar{
      60, 0.95, one, -1, -1, 10, "Было тяжело на дне рождения, но выстоял"};
  static const DemoHistory gym{100, 0.42, one};
  static const DemoHistory meditate{75, 0.7, one};
  if (id == "demo-water") return water;
  if (id == "demo-sport") return sport;
  if (id == "demo-read") return read;
  if (id == "demo-nosugar") return nosugar;
  if (id == "demo-gym") return gym;
  return meditate;
}

JsonValue habitRecord(const DemoHabit& demo, Day today, JsonAllocator& allocator) {
  JsonValue habit(rapidjson::kObjectType);
  const auto text = [&](const char* name, std::string_view value) {
    habit.AddMember(rapidjson::StringRef(name), jsonString(value, allocator), allocator);
  };
  text("name", demo.name);
  text("description", demo.description);
  text("icon", demo.icon);
  text("color", demo.color);
  text("type", demo.type);
  text("goalType", demo.goalType);
  habit.AddMember("goalTimes", demo.goalTimes, allocator);
  habit.AddMember("targetValue", demo.targetValue, allocator);
  text("unit", demo.unit);
  text("category", demo.category);
  JsonValue reminders(rapidjson::kArrayType);
  for (const auto time : demo.reminders) reminders.PushBack(jsonString(time, allocator), allocator);
  habit.AddMember("reminders", reminders, allocator);
  text("id", demo.id);
  habit.AddMember("order", demo.order, allocator);
  text("createdAt", toDayKey(addDays(today, -demo.createdDaysAgo)));
  habit.AddMember("archived", false, allocator);
  return habit;
}

JsonValue drawHistory(const DemoHistory& history, Day today, Random& random,
                      JsonAllocator& allocator) {
  JsonValue days(rapidjson::kObjectType);
  for (int daysAgo = history.days; daysAgo >= 0; --daysAgo) {
    JsonValue entry(rapidjson::kObjectType);
    if (daysAgo <= history.skipFrom && daysAgo >= history.skipTo) {
      entry.AddMember("value", 0, allocator);
      entry.AddMember("skip", true, allocator);
    } else if (random.uniform() < history.probability) {
      entry.AddMember("value", history.drawValue(random), allocator);
      if (daysAgo == history.noteDaysAgo) {
        entry.AddMember("note", jsonString(history.note, allocator), allocator);
      }
    } else {
      continue;
    }
    days.AddMember(jsonString(toDayKey(addDays(today, -daysAgo)), allocator), entry, allocator);
  }
  return days;
}

void fixToday(JsonValue& days, Day today, std::optional<int> value, JsonAllocator& allocator) {
  const std::string key = toDayKey(today);
  if (auto it = days.FindMember(JsonValue(rapidjson::StringRef(key.data(), key.size())));
      it != days.MemberEnd()) {
    days.EraseMember(it);
  }
  if (value) {
    JsonValue entry(rapidjson::kObjectType);
    entry.AddMember("value", *value, allocator);
    days.AddMember(jsonString(key, allocator), entry, allocator);
  }
}

}  // namespace

std::string demoDocumentJson(Day today, Random& random) {
  JsonDocument document(rapidjson::kObjectType);
  auto& allocator = document.GetAllocator();
  JsonValue habits(rapidjson::kArrayType);
  JsonValue entries(rapidjson::kObjectType);
  for (const DemoHabit& demo : kHabits) {
    habits.PushBack(habitRecord(demo, today, allocator), allocator);
    JsonValue days = drawHistory(historyOf(demo.id), today, random, allocator);
    if (demo.id == "demo-water") fixToday(days, today, 5, allocator);
    if (demo.id == "demo-sport") fixToday(days, today, 1, allocator);
    if (demo.id == "demo-read") fixToday(days, today, std::nullopt, allocator);
    entries.AddMember(jsonString(demo.id, allocator), days, allocator);
  }
  document.AddMember("version", 1, allocator);
  document.AddMember("habits", habits, allocator);
  document.AddMember("entries", entries, allocator);
  document.AddMember("settings", defaultSettings(allocator), allocator);
  return writeJson(document);
}

bool loadDemoData(HabitStore& store, Day today) {
  const JsonValue* habits = findMember(store.document(), "habits");
  if (habits && habits->IsArray() && !habits->Empty()) return false;
  return store.importJson(demoDocumentJson(today, store.random()));
}

}  // namespace vorenta
