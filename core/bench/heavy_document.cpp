#include "heavy_document.hpp"

#include <string>

#include "vorenta/json.hpp"
#include "vorenta/model.hpp"
#include "vorenta/palette.hpp"
#include "vorenta/random.hpp"

namespace vorenta::bench {

namespace {

constexpr const char* kGoalTypes[] = {"daily", "daily", "daily", "weekly", "monthly", "interval"};
constexpr const char* kNotes[] = {"Было непросто, но справился", "Отличный день!",
                                  "Сделал с утра, пока все спали", "Short note in English"};

}  // namespace

std::string heavyDocumentJson(Day today, std::uint64_t seed) {
  Random random(seed);
  JsonDocument document(rapidjson::kObjectType);
  auto& allocator = document.GetAllocator();
  JsonValue habits(rapidjson::kArrayType);
  JsonValue entries(rapidjson::kObjectType);
  const int historyDays = kHeavyYears * 365 + 1;
  const Day created = addDays(today, -historyDays + 1);

  for (int i = 0; i < kHeavyHabits; ++i) {
    const bool quantity = i % 3 == 0;
    const std::string id = "heavy-" + std::to_string(i);
    const char* goalType = kGoalTypes[i % 6];
    JsonValue habit(rapidjson::kObjectType);
    habit.AddMember("name", jsonString("Привычка номер " + std::to_string(i + 1), allocator),
                    allocator);
    habit.AddMember("description", "Описание привычки для проверки скорости", allocator);
    habit.AddMember("icon", "💧", allocator);
    habit.AddMember("color", jsonString(paletteColorInTurn(static_cast<std::size_t>(i)), allocator),
                    allocator);
    habit.AddMember("type", rapidjson::StringRef(i % 5 == 4 ? "quit" : "build"), allocator);
    habit.AddMember("goalType", rapidjson::StringRef(goalType), allocator);
    habit.AddMember("goalTimes", std::string_view(goalType) == "daily" ? 1 : 3, allocator);
    habit.AddMember("targetValue", quantity ? 8 : 1, allocator);
    habit.AddMember("unit", rapidjson::StringRef(quantity ? "стаканов" : ""), allocator);
    habit.AddMember("category", "Здоровье", allocator);
    JsonValue reminders(rapidjson::kArrayType);
    reminders.PushBack("09:00", allocator);
    habit.AddMember("reminders", reminders, allocator);
    habit.AddMember("gridWeeks", 0, allocator);
    habit.AddMember("gridCell", "m", allocator);
    habit.AddMember("id", jsonString(id, allocator), allocator);
    habit.AddMember("order", i, allocator);
    habit.AddMember("createdAt", jsonString(toDayKey(created), allocator), allocator);
    habit.AddMember("archived", false, allocator);
    habits.PushBack(habit, allocator);

    JsonValue days(rapidjson::kObjectType);
    for (Day day = created; day <= today; ++day) {
      JsonValue entry(rapidjson::kObjectType);
      const double roll = random.uniform();
      if (roll < 0.03) {
        entry.AddMember("value", 0, allocator);
        entry.AddMember("skip", true, allocator);
      } else {
        entry.AddMember("value", quantity ? random.uniformInt(1, 10) : 1, allocator);
      }
      if (random.uniform() < 0.05) {
        entry.AddMember("note", rapidjson::StringRef(kNotes[random.uniformInt(0, 3)]), allocator);
      }
      days.AddMember(jsonString(toDayKey(day), allocator), entry, allocator);
    }
    entries.AddMember(jsonString(id, allocator), days, allocator);
  }
  document.AddMember("version", 1, allocator);
  document.AddMember("habits", habits, allocator);
  document.AddMember("entries", entries, allocator);
  document.AddMember("settings", defaultSettings(allocator), allocator);
  return writeJson(document);
}

}  // namespace vorenta::bench
