// Habits and check-ins from Beaver Habit Tracker's JSON export: {"habits": [{"id", "name",
// "records": [{"day": "YYYY-MM-DD", "done": true, "text": …}], "status", "period":
// {"period_type", "period_count", "target_count"}}], "order": [ids]}. Read into the same plan
// as the other imports.
#pragma once

#include <optional>
#include <string_view>

#include "vorenta/import/csv_import.hpp"

namespace vorenta {

/// None when the text is not such an export (a "habits" array of objects with "records").
std::optional<CsvImportPlan> planBeaverImport(std::string_view json);

}  // namespace vorenta
