// Habits and check-ins from Loop Habit Tracker's CSV export: a zip holding "Habits.csv" (one row
// per habit with its frequency, colour, type and target), one folder per habit named by its
// position ("001 Name/Checkmarks.csv": date, value, notes), and an all-habits "Checkmarks.csv".
// The interface unpacks the zip; this reads the files into the same plan a CSV import gives,
// with what could not be carried over exactly listed as notices. Its SQLite backup is read too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorenta/import/csv_import.hpp"

namespace vorenta {

struct NamedFile {
  std::string path;  ///< as stored in the archive, folders separated by "/"
  std::string text;
};

/// Files sent as JSON, [{"path": …, "text": …}, …]; none for anything else.
std::optional<std::vector<NamedFile>> readNamedFiles(std::string_view json);

/// None when the files are not such an export (no "Habits.csv" with a "Name" column).
std::optional<CsvImportPlan> planLoopImport(const std::vector<NamedFile>& files);

/// The same from the tracker's SQLite backup (its "Habits" and "Repetitions" tables); none when
/// the bytes are not such a database.
std::optional<CsvImportPlan> planLoopDatabase(std::string_view bytes);

/// The palette key whose colour is nearest to "#rrggbb"; empty when the text is no such colour.
std::string nearestPaletteColor(std::string_view hex);

}  // namespace vorenta
