#include "vorenta/days.hpp"

#include <cstdio>

namespace vorenta {

// Civil-date conversions after Howard Hinnant's public-domain algorithms: eras of 400 years,
// years starting in March so that the leap day falls at the end.
Day dayFromCivil(CivilDate date) {
  // Normalise the month first so that month 0 or 13 carry into the year.
  long long year = date.year;
  long long month = date.month - 1;
  year += month >= 0 ? month / 12 : (month - 11) / 12;
  month = ((month % 12) + 12) % 12 + 1;
  year -= month <= 2 ? 1 : 0;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const long long monthFromMarch = month > 2 ? month - 3 : month + 9;
  const long long dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<Day>(era * 146097 + dayOfEra - 719468);
}

CivilDate civilFromDay(Day day) {
  const long long z = static_cast<long long>(day) + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long dayOfEra = z - era * 146097;
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int dayOfMonth = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, dayOfMonth};
}

std::string toDayKey(Day day) {
  const CivilDate date = civilFromDay(day);
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buffer;
}

namespace {

bool readDigits(std::string_view text, int& out) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::optional<Day> parseDayKey(std::string_view key) {
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
  int year = 0;
  int month = 0;
  int day = 0;
  if (!readDigits(key.substr(0, 4), year) || !readDigits(key.substr(5, 2), month) ||
      !readDigits(key.substr(8, 2), day)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month - 1)) {
    return std::nullopt;
  }
  return dayFromCivil({year, month, day});
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month0) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int month = ((month0 % 12) + 12) % 12;
  return month == 1 && isLeapYear(year) ? 29 : kDays[month];
}

Language languageFromCode(std::string_view code) {
  return code == "en" ? Language::En : Language::Ru;
}

}  // namespace vorenta
