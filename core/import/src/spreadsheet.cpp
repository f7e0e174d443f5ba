/*
 * Writes a store's habits as separated text: the header line, then one line for each day record of
 * each habit, habit after habit. Text cells go through a helper that quotes them where needed and
 * marks leading formula characters, numbers through another that fits the decimal mark to the
 * separator. Lines end in CR LF.
 */
#include "vorenta/import/spreadsheet.hpp"

#include <algorithm>

#include "vorenta/rules.hpp"

namespace vorenta {
namespace {

// A text cell; numbers go through appendNumber and are never prefixed.
void appendField(std::string& out, std::string_view text, char separator) {
  const bool quoted =
      text.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string_view::npos;
  if (!quoted) {
    if (startsLikeFormula(text)) out.push_back('\'');
    out.append(text);
    return;
  }
  // The apostrophe goes inside the quotes and inner quotes are doubled: with a comma as separator,
  // =A1,"x" becomes "'=A1,""x""".
  out.push_back('"');
  if (startsLikeFormula(text)) out.push_back('\'');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendNumber(std::string& out, double number, char separator) {
  std::string text;
  appendJsNumber(text, number);
  // With ';' between cells 1.5 is written 1,5; otherwise the point stays, so a number never holds
  // a comma separator and needs no quotes.
  if (separator == ';') std::replace(text.begin(), text.end(), '.', ',');
  out.append(text);
}

}  // namespace

bool startsLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

std::string exportSpreadsheet(HabitStore& store, const SpreadsheetLayout& layout) {
  const char separator = layout.separator;
  std::string out;
  for (std::size_t i = 0; i < layout.header.size(); ++i) {
    if (i > 0) out.push_back(separator);
    appendField(out, layout.header[i], separator);
  }
  out.append("\r\n");

  // A copy: asking for a habit's days may rebuild the store's list of habits.
  const std::vector<HabitView> habits = store.habits();
  for (const HabitView& habit : habits) {
    for (const DayRecord& record : store.dayIndex(habit.id).records()) {
      const std::string key = toDayKey(record.day);
      const auto entry = store.getEntry(habit.id, key);
      out.append(key);
      out.push_back(separator);
      appendField(out, habit.name, separator);
      out.push_back(separator);
      appendNumber(out, record.value, separator);
      out.push_back(separator);
      appendNumber(out, habit.targetValue, separator);
      out.push_back(separator);
      out.push_back(isDone(habit, &record) ? '1' : '0');
      out.push_back(separator);
      out.push_back(isSkip(&record) ? '1' : '0');
      out.push_back(separator);
      // A day without an entry still gets its empty note cell, which keeps the line at seven
      // cells.
      appendField(out, entry ? std::string_view(entry->note) : std::string_view(), separator);
      out.append("\r\n");
    }
  }
  return out;
}

}  // namespace vorenta
