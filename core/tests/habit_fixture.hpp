// Small builders for rule tests: a habit and its days written as day keys.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "vorenta/days.hpp"
#include "vorenta/model.hpp"

namespace vorenta::testing {

inline Day day(std::string_view key) {
  return *parseDayKey(key);
}

/// Wednesday 11 June 2025, the day every worked example is set on.
inline const Day kToday = day("2025-06-11");

struct HabitFixture {
  HabitView habit;
  std::vector<DayRecord> records;

  HabitFixture() {
    habit.id = "h";
    habit.createdAt = kToday;
  }
  HabitFixture& created(std::string_view key) {
    habit.createdAt = day(key);
    return *this;
  }
  HabitFixture& goal(GoalType type, double times = 1) {
    habit.goalType = type;
    habit.goalTimes = times;
    return *this;
  }
  /// A habit done on chosen days of the week, ISO numbers (1 = Monday): as readHabit gives it.
  HabitFixture& onWeekdays(std::initializer_list<int> isoDays) {
    habit.goalType = GoalType::Weekdays;
    habit.goalTimes = static_cast<double>(isoDays.size());
    habit.weekdays.assign(isoDays);
    habit.dueWeekdays = 0;
    for (const int iso : isoDays) habit.dueWeekdays |= static_cast<std::uint8_t>(1U << (iso - 1));
    if (habit.dueWeekdays == 0) habit.dueWeekdays = kEveryWeekday;
    return *this;
  }
  HabitFixture& target(double value) {
    habit.targetValue = value;
    return *this;
  }
  HabitFixture& quit() {
    habit.type = "quit";
    return *this;
  }
  HabitFixture& value(std::string_view key, double v, bool skip = false) {
    records.push_back({day(key), v, skip, false});
    return *this;
  }
  /// Done days from `first` to `last`, both included, at the habit's target.
  HabitFixture& done(std::string_view first, std::string_view last = {}) {
    for (Day d = day(first); d <= day(last.empty() ? first : last); ++d) {
      records.push_back({d, habit.targetValue, false, false});
    }
    return *this;
  }
  HabitFixture& skip(std::string_view first, std::string_view last = {}) {
    for (Day d = day(first); d <= day(last.empty() ? first : last); ++d) {
      records.push_back({d, 0, true, false});
    }
    return *this;
  }
  DayIndex index() const { return DayIndex(records); }
};

}  // namespace vorenta::testing
