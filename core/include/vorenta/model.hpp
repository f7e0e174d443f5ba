// The document model: typed, read-only views of the stored JSON records.
//
// The document itself stays JSON (so unknown members survive every change and the export);
// the rules read these views. A member that is missing or of the wrong type reads as its
// default, a malformed day key is left out of the day index, and a value that is not a number
// counts as 0. Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorenta/days.hpp"
#include "vorenta/json.hpp"

namespace vorenta {

/// Weekdays: done on chosen days of the week (the habit's `weekdays`, ISO numbers 1 = Monday to
/// 7 = Sunday); the other days are not due. Other: any type this version does not know.
enum class GoalType { Daily, Weekly, Monthly, Interval, Weekdays, Other };

/// Every day of the week as a mask of `HabitView::dueWeekdays` (bit 0 Monday ... bit 6 Sunday).
inline constexpr std::uint8_t kEveryWeekday = 0x7F;

GoalType goalTypeFromText(std::string_view text);

/// A habit record with every member present, read from its JSON object.
struct HabitView {
  std::string id;
  std::string name;
  std::string description;
  std::string icon = "💧";
  std::string color = "teal";
  std::string type = "build";
  std::string goalTypeText = "daily";
  GoalType goalType = GoalType::Daily;
  double goalTimes = 1;
  /// The chosen days as stored, ISO numbers 1 (Monday) to 7 (Sunday), sorted, each once; other
  /// values are left out. Written back only when there are some or the goal type is Weekdays.
  std::vector<int> weekdays;
  /// The days a Weekdays habit is due, bit 0 Monday to bit 6 Sunday: `weekdays`, or every day
  /// when none are chosen. Every day for the other goal types.
  std::uint8_t dueWeekdays = kEveryWeekday;
  double targetValue = 1;
  std::string unit;
  std::string category;
  std::vector<std::string> reminders;
  double gridWeeks = 0;
  std::string gridCell = "m";
  double order = 0;
  std::string createdAtText;
  std::optional<Day> createdAt;  ///< none when the stored key is malformed
  bool archived = false;
};

/// Reads a habit record; none when it is not an object or has no text id (such records stay in
/// the document but cannot be addressed, shown or given entries).
std::optional<HabitView> readHabit(const JsonValue& record, double positionInHabits);

/// Writes the view with every member, in the order new records use.
void appendHabitJson(std::string& out, const HabitView& habit);

/// One day of a habit as the rules see it.
struct DayRecord {
  Day day = 0;
  double value = 0;   ///< 0 for a missing or non-numeric value
  bool skip = false;  ///< only a boolean true counts
  bool hasNote = false;
};

/// Reads one stored entry (anything that is not an object reads as empty).
DayRecord readDayRecord(Day day, const JsonValue& entry);

/// A habit's day map as a sorted array of well-formed days; malformed keys are left out.
///
/// It also keeps a running count of skip days, so that the skips inside any span of days are
/// counted with two binary searches instead of a walk over the span: a streak over ten years of
/// history costs little more than one over a single year.
class DayIndex {
 public:
  DayIndex() = default;
  explicit DayIndex(const JsonValue* dayMap);
  /// From records in any order; a later record of the same day replaces an earlier one.
  explicit DayIndex(std::vector<DayRecord> records);

  const std::vector<DayRecord>& records() const { return records_; }
  /// The record of a day, or null when the day has no entry.
  const DayRecord* find(Day day) const;
  /// Records with first <= day <= last, as a half-open range of the sorted array.
  std::pair<const DayRecord*, const DayRecord*> range(Day first, Day last) const;
  /// Position of the first record on or after `day`.
  std::size_t lowerBound(Day day) const;
  /// Skip days among records [0, position).
  std::uint32_t skipsBefore(std::size_t position) const { return skipPrefix_[position]; }
  /// Skip days with first <= day <= last (0 when last < first).
  std::uint32_t skipCount(Day first, Day last) const;
  /// A copy in which `record` replaces (or adds) the entry of its day.
  DayIndex withRecord(const DayRecord& record) const;

 private:
  void finish();

  std::vector<DayRecord> records_;
  std::vector<std::uint32_t> skipPrefix_ = {0};  ///< size records_.size() + 1
};

/// A normalised entry for the interface: numeric value, note only when non-empty text,
/// skip only when true.
struct EntryView {
  double value = 0;
  std::string note;
  bool skip = false;
};
EntryView readEntry(const JsonValue& entry);
void appendEntryJson(std::string& out, const EntryView& entry);

/// True when an entry carries something worth storing: a positive value, a non-empty note or a
/// true skip mark.
bool entryCarriesSomething(const JsonValue& entry);

/// The settings object with every default, in their documented order.
JsonValue defaultSettings(JsonAllocator& allocator);
/// {...defaultSettings, ...stored} when `stored` is an object; the defaults otherwise.
JsonValue mergedSettings(const JsonValue* stored, JsonAllocator& allocator);
/// Version 1, no habits, no entries, the default settings.
JsonDocument emptyDocument();

/// The four conditions a document must meet to be loaded, imported or synchronised.
bool isAcceptableDocument(const JsonValue& document);

}  // namespace vorenta
