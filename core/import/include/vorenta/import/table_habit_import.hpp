// Habits and check-ins from Table Habit's JSON export: an array of habits, each {"name", "desc",
// "type" (1 build, 2 quit), "status" (1 active, 2 in the bin, 3 archived), "color" (1…10 of its
// palette), "daily_goal", "daily_goal_unit", "freq_type" (1 a week, 2 a month, 3 custom) with
// "freq_custom" (the counts as JSON text: "[n]", or "[times, days]" for custom), "start_date"
// and "records": [{"record_date", "record_type" (1 done, 2 skipped), "record_value",
// "reason"}]}, days counted from 1 January 1970. Read into the same plan as the other imports.
#pragma once

#include <optional>
#include <string_view>

#include "vorenta/import/csv_import.hpp"

namespace vorenta {

/// None when the text is not such an export (a non-empty array of objects with "records").
std::optional<CsvImportPlan> planTableHabitImport(std::string_view json);

}  // namespace vorenta
