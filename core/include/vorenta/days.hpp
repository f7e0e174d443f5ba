// Local calendar days and day keys.
//
// A day is a civil day number: days since 1970-01-01 in the proleptic Gregorian calendar.
// A day key is its text, "YYYY-MM-DD". All arithmetic is exact integer arithmetic on day
// numbers, so no rule ever meets a time zone or a daylight-saving jump. The only code that
// knows about the local clock lives outside the engine and hands `today` in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorenta {

/// Days since 1970-01-01 (negative before it).
using Day = std::int32_t;

struct CivilDate {
  int year = 1970;
  int month = 1;  ///< 1 to 12
  int day = 1;    ///< 1 to 31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

/// Day number of a civil date; the date need not be normalised (month 13 is January next year).
Day dayFromCivil(CivilDate date);
/// Civil date of a day number.
CivilDate civilFromDay(Day day);

/// The key of a day: four-digit year, two-digit month and day joined by hyphens.
std::string toDayKey(Day day);
/// The day a key names, or none when the key is not exactly "YYYY-MM-DD" naming a real date.
/// Malformed keys can only arrive inside imported or synchronised documents; the rules ignore them.
std::optional<Day> parseDayKey(std::string_view key);

/// `day` shifted by n calendar days.
constexpr Day addDays(Day day, int n) {
  return day + n;
}
/// Whole days from b to a; positive when a is later.
constexpr int diffDays(Day a, Day b) {
  return a - b;
}
/// 0 for Monday ... 6 for Sunday.
constexpr int weekdayIndex(Day day) {
  // 1970-01-01 was a Thursday (index 3).
  const int shifted = (day + 3) % 7;
  return shifted < 0 ? shifted + 7 : shifted;
}
/// The Monday of the day's rule week.
constexpr Day startOfWeek(Day day) {
  return day - weekdayIndex(day);
}

/// Number of days of a month; month counts from 0 (January) to 11 (December).
int daysInMonth(int year, int month0);
bool isLeapYear(int year);

/// How grids and calendars lay out a week: the rules always use Monday-based weeks.
enum class WeekStart { Monday, Sunday };

/// Offset of a day inside its displayed week (0 = first displayed day).
constexpr int displayOffset(Day day, WeekStart start) {
  return start == WeekStart::Monday ? weekdayIndex(day) : (weekdayIndex(day) + 1) % 7;
}
/// First displayed day of the week that contains `day`.
constexpr Day startOfDisplayWeek(Day day, WeekStart start) {
  return day - displayOffset(day, start);
}

enum class Language { Ru, En };

/// "en" selects English; any other value Russian.
Language languageFromCode(std::string_view code);

}  // namespace vorenta
