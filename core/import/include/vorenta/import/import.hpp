// The importers' one entry point: a file picked for import from another tracker is told apart by
// its content (never by its name) and read by the importer it belongs to, giving the plan the
// interface previews; applying the plan adds its habits to a store.
//
// What is recognised, in this order: an unpacked zip archive (Loop Habit Tracker's CSV export),
// a SQLite database (Loop's backup), JSON (an object: Beaver Habit Tracker's export; an array:
// Table Habit's), and anything else as a CSV table. Zip archives are unpacked by the caller,
// which has inflate at hand (the web page's DecompressionStream); the engine has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorenta/days.hpp"
#include "vorenta/import/csv_import.hpp"
#include "vorenta/import/import_plan.hpp"
#include "vorenta/store.hpp"

namespace vorenta {

enum class ImportSource { Csv, LoopArchive, LoopDatabase, Beaver, TableHabit };

/// Why a file gives no plan.
enum class ImportRefusal {
  NotTable,         ///< not UTF-8 text, or text that is no table with a date and a habit
  UnknownDatabase,  ///< a SQLite database, but not a tracker backup this reads
  UnknownArchive,   ///< an archive without the files of an export this reads
  UnknownJson,      ///< JSON, but not an export this reads (this program's own included)
};

struct ImportInput {
  /// The file's bytes; for a zip archive, its text files as JSON [{"path", "text"}, …].
  std::string_view bytes;
  bool unpackedArchive = false;
  /// A CSV's columns as the user chose them; none: the ones its header names.
  std::optional<CsvColumns> columns;
};

struct ImportPreview {
  ImportSource source = ImportSource::Csv;
  ImportPlan plan;
  /// A CSV's header row and the columns read (the user may choose others); empty otherwise.
  std::vector<std::string> header;
  CsvColumns columns;
};

std::variant<ImportPreview, ImportRefusal> previewImport(const ImportInput& input);

/// Adds the plan's habits with their days, each counted from its first day; with `replaceAll`
/// they take the place of every habit and day (settings stay). Gives how many were added.
std::size_t applyImport(HabitStore& store, const ImportPlan& plan, bool replaceAll, Day today,
                        std::int64_t nowMs);

/// The preview as JSON for the interface: {"ok": true, "source": "csv" | "loopArchive" |
/// "loopDatabase" | "beaver" | "tableHabit", "header": [...], "columns": {"date", "habit",
/// "value"}, "plan": importPlanJson}, or {"ok": false, "refusal": "notTable" |
/// "unknownDatabase" | "unknownArchive" | "unknownJson"}.
std::string importPreviewJson(const std::variant<ImportPreview, ImportRefusal>& preview);

/// Columns from JSON {"date", "habit", "value"} (each a column index, -1 for none); none for
/// anything else, such as "null".
std::optional<CsvColumns> csvColumnsFromJson(std::string_view json);

}  // namespace vorenta
