/*
 * Reads delimited text into rows and turns those rows into an import plan. readCsv splits the
 * text, guessCsvColumns finds the date, habit and value columns by their header words, and
 * planCsvImport picks the date format that fits the most rows, then gathers the rows into habits
 * by name. Rows that can't be used are counted, and the first of them listed with a reason. The
 * text and goal helpers near the end work on any import's data, and csvImportPlanJson writes a
 * summary of a finished plan.
 */
#include "vorenta/import/csv_import.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>

#include "vorenta/import/spreadsheet.hpp"
#include "vorenta/json.hpp"

namespace vorenta {
namespace {

constexpr std::size_t kMaxHabits = 500;
constexpr std::size_t kMaxNameCodePoints = 60;
constexpr std::size_t kSkippedListed = 20;

// Strips spaces and tabs only; a blank text comes back empty.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Only the first line is counted. The comparison is strict, so on a tie the earlier candidate
// wins, comma first, and 0 means the line holds none of the three. "date;habit;a,b" has two
// semicolons and one comma, so it gives ';'.
char separatorOf(std::string_view text) {
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  char best = 0;
  std::ptrdiff_t most = 0;
  for (const char candidate : {',', ';', '\t'}) {
    const auto count = std::count(firstLine.begin(), firstLine.end(), candidate);
    if (count > most) {
      most = count;
      best = candidate;
    }
  }
  return best;
}

/// ASCII letters lowered; Cyrillic capitals of the header words lowered too.
std::string lowered(std::string_view text) {
  std::string out(trimmed(text));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const std::array<std::pair<std::string_view, std::string_view>, 6> kCapitals = {{
      {"Д", "д"},
      {"П", "п"},
      {"З", "з"},
      {"Н", "н"},
      {"К", "к"},
      {"Ч", "ч"},
  }};
  // Only a capital at the very start is replaced, so "Дата" becomes "дата". After a replacement
  // the text starts with a small letter, and no later pair can match.
  for (const auto& [upper, lower] : kCapitals) {
    if (out.starts_with(upper)) out.replace(0, upper.size(), lower);
  }
  return out;
}

// The leftmost matching column wins, whatever the order of `names`; -1 means no column matched.
// Names must be given in lower case, as the header is lowered before comparing.
int columnNamed(const std::vector<std::string>& header,
                std::initializer_list<std::string_view> names) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = lowered(header[i]);
    if (std::find(names.begin(), names.end(), name) != names.end()) return static_cast<int>(i);
  }
  return -1;
}

// ---- dates ----

std::optional<int> digits(std::string_view text, std::size_t minLength, std::size_t maxLength) {
  // The length limit also keeps `value` from overflowing: callers allow at most four digits. Signs
  // and spaces are refused, and so is an empty part, as callers ask for at least one digit.
  if (text.size() < minLength || text.size() > maxLength) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Takes optionals so that the results of digits() can be passed straight in: one unreadable part
// makes the whole date none.
std::optional<Day> dayOf(std::optional<int> year, std::optional<int> month,
                         std::optional<int> day) {
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    return std::nullopt;
  }
  const CivilDate date{*year, *month, *day};
  const Day number = dayFromCivil(date);
  if (civilFromDay(number) != date) return std::nullopt;  // 31.02 and the like
  return number;
}

/// Three numbers separated by `mark`, a time after a space or 'T' ignored.
std::optional<std::array<std::string_view, 3>> threeParts(std::string_view text, char mark) {
  // Trimming comes first, or a leading space would be taken for the start of the time and leave
  // nothing. "2024-03-05T10:00" is cut to "2024-03-05"; with neither mark found, substr keeps the
  // whole text.
  text = trimmed(text);
  text = text.substr(0, std::min(text.find(' '), text.find('T')));
  const auto first = text.find(mark);
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find(mark, first + 1);
  // Exactly two marks are accepted; a third one makes the text something other than a date.
  if (second == std::string_view::npos || text.find(mark, second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::array<std::string_view, 3>{
      text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
}

// A format's name as shown in the plan, with the function that reads one cell by it, or gives
// none.
struct DateFormat {
  std::string_view name;
  std::function<std::optional<Day>(std::string_view)> read;
};

// The order decides ties in planCsvImport: if a file holds only dates like 03/04/2024, day-first
// and month-first read equally many, and the earlier day-first wins, giving 3 April. The list is
// static, so a pointer to one of its entries stays valid.
const std::vector<DateFormat>& dateFormats() {
  // Year first, then day-first (as most of the world writes), then month-first.
  static const std::vector<DateFormat> kFormats = {
      {"YYYY-MM-DD",
       [](std::string_view text) -> std::optional<Day> {
         const auto parts = threeParts(text, '-');
         if (!parts) return std::nullopt;
         return dayOf(digits((*parts)[0], 4, 4), digits((*parts)[1], 1, 2),
                      digits((*parts)[2], 1, 2));
       }},
      {"DD.MM.YYYY",
       [](std::string_view text) -> std::optional<Day> {
         const auto parts = threeParts(text, '.');
         if (!parts) return std::nullopt;
         return dayOf(digits((*parts)[2], 4, 4), digits((*parts)[1], 1, 2),
                      digits((*parts)[0], 1, 2));
       }},
      {"YYYY/MM/DD",
       [](std::string_view text) -> std::optional<Day> {
         const auto parts = threeParts(text, '/');
         if (!parts) return std::nullopt;
         return dayOf(digits((*parts)[0], 4, 4), digits((*parts)[1], 1, 2),
                      digits((*parts)[2], 1, 2));
       }},
      {"DD/MM/YYYY",
       [](std::string_view text) -> std::optional<Day> {
         const auto parts = threeParts(text, '/');
         if (!parts) return std::nullopt;
         return dayOf(digits((*parts)[2], 4, 4), digits((*parts)[1], 1, 2),
                      digits((*parts)[0], 1, 2));
       }},
      {"MM/DD/YYYY",
       [](std::string_view text) -> std::optional<Day> {
         const auto parts = threeParts(text, '/');
         if (!parts) return std::nullopt;
         return dayOf(digits((*parts)[2], 4, 4), digits((*parts)[0], 1, 2),
                      digits((*parts)[1], 1, 2));
       }},
  };
  return kFormats;
}

// ---- values ----

/// The day's value: a number (a decimal comma allowed), or a yes/no word; none when unreadable
/// or negative.
std::optional<double> valueOf(std::string_view cell) {
  // Words are tried before numbers, so an empty cell and a lone "-" mean 0 and are not unreadable.
  // "Yes" gives 1, and "1,5" is read as 1.5.
  const std::string word = lowered(cell);
  static const std::array<std::string_view, 9> kYes = {"true", "yes", "y", "x",   "да",
                                                       "+",    "✓",   "✔", "done"};
  static const std::array<std::string_view, 6> kNo = {"", "false", "no", "n", "нет", "-"};
  if (std::find(kYes.begin(), kYes.end(), word) != kYes.end()) return 1.0;
  if (std::find(kNo.begin(), kNo.end(), word) != kNo.end()) return 0.0;
  std::string number = word;
  std::replace(number.begin(), number.end(), ',', '.');
  const auto value = readJsonNumber(number);
  if (!value || *value < 0 || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// The apostrophe the spreadsheet export puts before a name a spreadsheet would take for a formula.
std::string_view withoutFormulaGuard(std::string_view name) {
  // The apostrophe goes only when the rest looks like a formula, so a name that has one for
  // another reason keeps it. The size check leaves a lone apostrophe alone.
  if (name.size() > 1 && name.front() == '\'' && startsLikeFormula(name.substr(1))) {
    name.remove_prefix(1);
  }
  return name;
}

std::string shortened(std::string_view name) {
  std::size_t codePoints = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The cut
    // falls where the 61st code point starts, which leaves 60 whole ones and never splits a
    // character.
    if ((byte & 0xC0) != 0x80 && codePoints++ == kMaxNameCodePoints)
      return std::string(name.substr(0, i));
  }
  return std::string(name);
}

// Takes a copy because nth_element reorders it. With an even count the upper of the two middle
// values is returned: 2, 3, 5, 8 gives 5. No values give 1.
double medianOf(std::vector<double> values) {
  if (values.empty()) return 1;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

}  // namespace

// Walks the text once, byte by byte, with `quoted` telling whether separators and line breaks are
// plain text. None is returned for invalid UTF-8, a zero byte, a first line without a separator, a
// quote left open, too many rows or no rows at all.
std::optional<CsvTable> readCsv(std::string_view text) {
  // A byte order mark left in place would become part of the first header name, and columnNamed
  // would not recognise it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.empty() || !isValidUtf8(text) || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  CsvTable table;
  table.separator = separatorOf(text);
  if (table.separator == 0) return std::nullopt;

  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool rowHasText = false;
  const auto endField = [&] {
    // Clearing after the move gives the next field a known empty start.
    row.push_back(std::move(field));
    field.clear();
  };
  // A row with neither visible characters nor quotes is dropped, so blank lines and lines of bare
  // separators disappear. The result is false once more than kMaxCsvRows rows are held, the header
  // included.
  const auto endRow = [&] {
    endField();
    if (rowHasText) table.rows.push_back(std::move(row));
    row.clear();
    rowHasText = false;
    return table.rows.size() <= kMaxCsvRows;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field.push_back(c);
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // A doubled quote inside quotes stands for one quote: "a ""b""" reads as a "b". The extra
        // step of `i` keeps the second from closing the field.
        field.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      // Even an empty quoted field makes the row count as one with text.
      rowHasText = true;
    } else if (c == table.separator) {
      endField();
    } else if (c == '\n') {
      if (!endRow()) return std::nullopt;
    } else if (c != '\r') {
      field.push_back(c);
      if (c != ' ' && c != '\t') rowHasText = true;
    }
  }
  // Ends the last row when the text has no final line break; when it has one, this row is empty
  // and endRow drops it.
  if (quoted || !endRow()) return std::nullopt;
  if (table.rows.empty()) return std::nullopt;
  return table;
}

CsvColumns guessCsvColumns(const std::vector<std::string>& header) {
  CsvColumns columns;
  columns.date = columnNamed(header, {"date", "day", "дата", "день"});
  columns.habit = columnNamed(header, {"habit", "name", "habit name", "привычка", "название"});
  columns.value = columnNamed(header, {"value", "count", "amount", "значение", "количество"});
  // Falls back to the first two columns only when neither name was recognised. If just one was
  // found, the other stays -1 for the user to choose.
  if (columns.date < 0 && columns.habit < 0 && header.size() >= 2) {
    columns.date = 0;
    columns.habit = 1;
  }
  return columns;
}

// Works in three passes: choose the date format, add up the rows by habit and day, then settle
// each habit's target and values. rows[0] is taken as the header and is never read as data.
CsvImportPlan planCsvImport(const CsvTable& table, const CsvColumns& columns) {
  CsvImportPlan plan;
  // A column of -1 or a row shorter than the header gives an empty cell, so the checks below need
  // no bounds test of their own.
  const auto cell = [](const std::vector<std::string>& row, int column) -> std::string_view {
    return column >= 0 && static_cast<std::size_t>(column) < row.size()
               ? std::string_view(row[static_cast<std::size_t>(column)])
               : std::string_view();
  };
  const auto skip = [&plan](std::size_t line, std::string_view reason) {
    // The list stops at kSkippedListed entries while the count goes on, so the total stays right
    // for a file with thousands of bad rows.
    if (plan.skipped.size() < kSkippedListed) plan.skipped.push_back({line, std::string(reason)});
    ++plan.skippedCount;
  };

  // The format that reads the most dates wins; the rest of the rows are skipped.
  const DateFormat* format = nullptr;
  std::size_t best = 0;
  for (const DateFormat& candidate : dateFormats()) {
    std::size_t read = 0;
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
      if (candidate.read(cell(table.rows[r], columns.date))) ++read;
    }
    // Needs strictly more dates to replace the earlier format. If no format reads a single date,
    // `format` stays null and each row is skipped as "date".
    if (read > best) {
      best = read;
      format = &candidate;
    }
  }
  if (format) plan.dateFormat = format->name;

  // Maps a name to its index in plan.habits. `days` and `yesNo` use the same index, so all three
  // must grow together.
  std::unordered_map<std::string, std::size_t> byName;
  std::vector<std::map<Day, double>> days;
  // Whether every row of a habit said yes or no (1 or 0): a yes/no habit, however many rows
  // a day has.
  std::vector<bool> yesNo;
  for (std::size_t r = 1; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    const std::size_t line = r + 1;
    const auto day = format ? format->read(cell(row, columns.date)) : std::nullopt;
    if (!day) {
      skip(line, "date");
      continue;
    }
    const std::string name = shortened(withoutFormulaGuard(trimmed(cell(row, columns.habit))));
    if (name.empty()) {
      skip(line, "habit");
      continue;
    }
    // Without a value column each row counts as one check-in of 1.
    const auto value = columns.value >= 0 ? valueOf(cell(row, columns.value)) : 1.0;
    if (!value) {
      skip(line, "value");
      continue;
    }
    auto found = byName.find(name);
    if (found == byName.end()) {
      // At the limit only new names are refused; rows of habits already in the plan are still
      // added.
      if (plan.habits.size() == kMaxHabits) {
        skip(line, "habit");
        continue;
      }
      found = byName.emplace(name, plan.habits.size()).first;
      ImportedHabit habit;
      habit.name = name;
      plan.habits.push_back(std::move(habit));
      days.emplace_back();
      yesNo.push_back(true);
    }
    // A single value above 1 makes the whole habit a counted one.
    if (*value > 1) yesNo[found->second] = false;
    // Rows of the same day add up: 3 and 2 give 5. A value of 0 stores no day, though the habit
    // itself is already in the plan.
    if (*value > 0) days[found->second][*day] += *value;
  }

  for (std::size_t h = 0; h < plan.habits.size(); ++h) {
    ImportedHabit& habit = plan.habits[h];
    std::vector<double> values;
    for (const auto& [day, value] : days[h]) values.push_back(value);
    // A counted habit aims at its typical day: days of 20, 25 and 40 give a target of 25. The
    // target is never below 1.
    habit.targetValue = yesNo[h] ? 1 : std::max(1.0, std::round(medianOf(values)));
    for (const auto& [day, value] : days[h]) {
      // Two "yes" rows on one day add up to 2, but are stored as 1. The map hands the days over in
      // ascending order, which the summary's first and last day rely on.
      habit.days.emplace_back(day, yesNo[h] ? 1.0 : value);
    }
  }
  return plan;
}

// Unlike trimmed(), this also strips line breaks, and it limits the length in bytes. With a limit
// of 3, "éé" (four bytes) is cut back to the 2 bytes of one "é".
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

// Returns true only when the goal says exactly what "`times` in `days` days" says; false means it
// is an approximation the user should hear about.
bool setNearestGoal(ImportedHabit& habit, double times, double days) {
  habit.goalType = "daily";
  habit.goalTimes = 1;
  // Five times in five days is daily exactly; eight times in seven days also becomes daily, but
  // returns false.
  if (times >= days) return times == days;
  if (days == 7) {
    habit.goalType = "weekly";
    habit.goalTimes = times;
    return true;
  }
  if (days == 30 || days == 31) {
    habit.goalType = "monthly";
    habit.goalTimes = times;
    return true;
  }
  // Once in 10 days is an interval of 10. Once in 30 days never gets here, as the check above
  // already made it monthly.
  if (times == 1 && days <= 30) {
    habit.goalType = "interval";
    habit.goalTimes = days;
    return true;
  }
  // Intervals stop at 30 days, so once in 90 days is brought down to 30.
  if (times == 1) {
    habit.goalType = "interval";
    habit.goalTimes = 30;
    return false;
  }
  // As many days a week as the frequency comes to.
  const double perWeek = std::round(7 * times / days);
  // 13 times in 14 days comes to 6.5 a week and rounds to 7, so the daily goal set at the start
  // stays.
  if (perWeek >= 7) return false;
  habit.goalType = "weekly";
  // 2 times in 60 days rounds to 0 a week, which is raised to 1.
  habit.goalTimes = std::max(1.0, perWeek);
  return false;
}

// Writes a summary, not the data: a habit's days appear only as a count with the first and the
// last, and its skip days only as a count.
std::string csvImportPlanJson(const CsvImportPlan& plan) {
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
    // The ends of `days` are the earliest and latest day only while the list is in day order; a
    // habit without days gets empty strings.
    appendJsonString(out, habit.days.empty() ? "" : toDayKey(habit.days.front().first));
    out.append(",\"last\":");
    appendJsonString(out, habit.days.empty() ? "" : toDayKey(habit.days.back().first));
    out.append(",\"goalType\":");
    appendJsonString(out, habit.goalType);
    out.append(",\"goalTimes\":");
    appendJsNumber(out, habit.goalTimes);
    out.append(",\"weekdays\":[");
    for (std::size_t d = 0; d < habit.weekdays.size(); ++d) {
      if (d > 0) out.push_back(',');
      out.append(std::to_string(habit.weekdays[d]));
    }
    out.push_back(']');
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

}  // namespace vorenta
