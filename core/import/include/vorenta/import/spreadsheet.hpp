// Every day entry of every habit as a table a spreadsheet opens: one row per habit and day with
// the date, the habit's name, the value, the target, whether the day counts as done or skipped,
// and the note.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vorenta/store.hpp"

namespace vorenta {

struct SpreadsheetLayout {
  /// ',' for most spreadsheets; ';' for locales whose decimal separator is the comma (as in
  /// Russian), where numbers are then written with a decimal comma too.
  char separator = ',';
  /// Column titles in the user's language: date, habit, value, target, done, skipped, note.
  std::array<std::string, 7> header;
};

/// Whether a spreadsheet would read a cell of this text as a formula (or, after a tab or a
/// carriage return, may do so): it begins with '=', '+', '-', '@', a tab or a carriage return.
/// The export writes such a text cell with an apostrophe in front, so it stays text; the CSV
/// import drops that apostrophe again.
bool startsLikeFormula(std::string_view text);

/// UTF-8 text with CRLF line ends. Habits in document order, days in date order; archived
/// habits included. No byte-order mark: the file writer adds it (a text decoder on the way
/// would drop it).
std::string exportSpreadsheet(HabitStore& store, const SpreadsheetLayout& layout);

}  // namespace vorenta
