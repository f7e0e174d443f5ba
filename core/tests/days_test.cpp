#include "vorenta/days.hpp"

#include <gtest/gtest.h>

namespace vorenta {
namespace {

struct KeyCase {
  CivilDate date;
  const char* key;
};

// Round trips through day numbers, with the ends of months, leap days and far years.
constexpr KeyCase kKeyTable[] = {
    {{1970, 1, 1}, "1970-01-01"},   {{2025, 3, 9}, "2025-03-09"},   // zero-padded
    {{2024, 2, 29}, "2024-02-29"},  {{2000, 2, 29}, "2000-02-29"},  // leap by 400
    {{1969, 12, 31}, "1969-12-31"}, {{2025, 12, 31}, "2025-12-31"},
    {{9999, 12, 31}, "9999-12-31"}, {{1, 1, 1}, "0001-01-01"},
};

TEST(DayKeys, RoundTripThroughDayNumbers) {
  for (const auto& row : kKeyTable) {
    const Day day = dayFromCivil(row.date);
    EXPECT_EQ(toDayKey(day), row.key);
    EXPECT_EQ(civilFromDay(day), row.date) << row.key;
    EXPECT_EQ(parseDayKey(row.key), day) << row.key;
  }
  EXPECT_EQ(dayFromCivil({1970, 1, 1}), 0);
  EXPECT_EQ(dayFromCivil({2025, 6, 11}), 20250);
}

TEST(DayKeys, MalformedKeysParseToNone) {
  for (const char* key : {"", "2025-3-09", "2025-03-9", "2025/03/09", "2025-13-01", "2025-00-10",
                          "2025-02-29", "2024-02-30", "2025-04-31", "20a5-01-01", "2025-01-01 ",
                          " 2025-01-01", "+025-01-01", "2025-01-00", "2025-01-011"}) {
    EXPECT_EQ(parseDayKey(key), std::nullopt) << '"' << key << '"';
  }
}

struct ShiftCase {
  const char* from;
  int days;
  const char* to;
};

constexpr ShiftCase kShiftTable[] = {
    {"2025-01-31", 1, "2025-02-01"},    {"2024-02-28", 1, "2024-02-29"},
    {"2025-03-01", -1, "2025-02-28"},   {"2024-12-31", 1, "2025-01-01"},
    {"2025-03-30", 1, "2025-03-31"},  // a daylight-saving change in Europe
    {"2025-11-02", 1, "2025-11-03"},  // and in America
    {"2025-06-11", -365, "2024-06-11"},
};

TEST(DayKeys, AddDaysCarriesOverMonthsAndYears) {
  for (const auto& row : kShiftTable) {
    const Day from = *parseDayKey(row.from);
    EXPECT_EQ(toDayKey(addDays(from, row.days)), row.to) << row.from << " + " << row.days;
    EXPECT_EQ(diffDays(*parseDayKey(row.to), from), row.days);
  }
}

struct WeekCase {
  const char* day;
  int weekdayIndex;
  const char* monday;
  int sundayOffset;
};

constexpr WeekCase kWeekTable[] = {
    {"2025-06-09", 0, "2025-06-09", 1},  // a Monday is its own week start
    {"2025-06-11", 2, "2025-06-09", 3},
    {"2025-06-15", 6, "2025-06-09", 0},  // a Sunday belongs to the Monday six days earlier
    {"1970-01-01", 3, "1969-12-29", 4},  // a week crossing a year end
    {"1969-12-28", 6, "1969-12-22", 0},
};

TEST(DayKeys, WeeksStartOnMondayForRulesAndFollowTheSettingForLayouts) {
  for (const auto& row : kWeekTable) {
    const Day day = *parseDayKey(row.day);
    EXPECT_EQ(weekdayIndex(day), row.weekdayIndex) << row.day;
    EXPECT_EQ(toDayKey(startOfWeek(day)), row.monday) << row.day;
    EXPECT_EQ(displayOffset(day, WeekStart::Monday), row.weekdayIndex) << row.day;
    EXPECT_EQ(displayOffset(day, WeekStart::Sunday), row.sundayOffset) << row.day;
  }
  // With Sunday-first layouts, a column holding a Sunday starts on that Sunday.
  const Day sunday = *parseDayKey("2025-06-15");
  EXPECT_EQ(startOfDisplayWeek(sunday, WeekStart::Sunday), sunday);
  EXPECT_EQ(startOfDisplayWeek(sunday + 3, WeekStart::Sunday), sunday);
}

TEST(DayKeys, DaysInMonth) {
  struct Row {
    int year, month0, days;
  };
  for (const Row row : {Row{2024, 1, 29}, Row{2025, 1, 28}, Row{1900, 1, 28}, Row{2000, 1, 29},
                        Row{2025, 0, 31}, Row{2025, 3, 30}, Row{2025, 11, 31}}) {
    EXPECT_EQ(daysInMonth(row.year, row.month0), row.days) << row.year << "/" << row.month0;
  }
}

TEST(DayKeys, LanguageCodes) {
  EXPECT_EQ(languageFromCode("en"), Language::En);
  EXPECT_EQ(languageFromCode("ru"), Language::Ru);
  EXPECT_EQ(languageFromCode("de"), Language::Ru);
}

}  // namespace
}  // namespace vorenta
