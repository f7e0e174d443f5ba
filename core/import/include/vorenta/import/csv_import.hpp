// Check-ins from another tracker's spreadsheet: a CSV with a date, a habit and (optionally) a
// value per row, read into an import's plan (import_plan.hpp) with each row that could not be
// carried over and its reason.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorenta/import/import_plan.hpp"

namespace vorenta {

/// Rows of fields as written, quotes removed (RFC 4180). The separator is the one of ',', ';'
/// and tab that the first line holds most of.
struct CsvTable {
  char separator = ',';
  std::vector<std::vector<std::string>> rows;
};

/// Tables larger than this are refused rather than read for minutes.
inline constexpr std::size_t kMaxCsvRows = 200'000;

/// None for text that is not a table: empty, not UTF-8, a NUL byte, an unclosed quote, more
/// rows than kMaxCsvRows, or a single column.
std::optional<CsvTable> readCsv(std::string_view text);

/// Which fields hold the date, the habit's name and the value; -1 for none (a value column is
/// optional: a row without one is one check-in).
struct CsvColumns {
  int date = -1;
  int habit = -1;
  int value = -1;
};

/// The columns a header row names ("date", "дата", "habit", "name", "привычка", "value", …),
/// matched without regard to case; the first two columns when the header names none.
CsvColumns guessCsvColumns(const std::vector<std::string>& header);

/// Reads every row after the header. The date format is the one of ISO, DD.MM.YYYY,
/// DD/MM/YYYY, MM/DD/YYYY and YYYY/MM/DD that reads the most dates; rows in another format are
/// skipped, as are negative or unreadable values. Values of 0 (or "no") are not check-ins.
ImportPlan planCsvImport(const CsvTable& table, const CsvColumns& columns);

}  // namespace vorenta
