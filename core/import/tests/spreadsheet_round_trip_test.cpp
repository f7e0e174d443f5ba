// The spreadsheet export read back by the CSV import: every check-in comes back, and a name a
// spreadsheet would run as a formula is written guarded and read back as it was.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vorenta/import/csv_import.hpp"
#include "vorenta/json.hpp"
#include "vorenta/spreadsheet.hpp"
#include "vorenta/store.hpp"

namespace vorenta {
namespace {

Day day(const char* key) {
  return *parseDayKey(key);
}

std::string jsonQuoted(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

// A counted habit with a value, a note-only day and a valued day off; a habit with no day yet.
constexpr const char* kTwoHabits = R"({"version": 1, "habits": [
  {"name": "Вода", "targetValue": 8, "id": "water", "order": 0, "createdAt": "2025-06-01"},
  {"name": "Read", "id": "read", "order": 1, "createdAt": "2025-06-04"}],
  "entries": {"water": {"2025-06-03": {"value": 2.5}, "2025-06-04": {"value": 0, "note": "n"},
                        "2025-06-05": {"value": 8, "skip": true}}}})";

TEST(Spreadsheet, ReadsBackThroughTheCsvImportWithEveryCheckIn) {
  HabitStore store(3);
  store.load(kTwoHabits);
  SpreadsheetLayout layout;
  layout.separator = ';';
  layout.header = {"Дата", "Привычка", "Значение", "Цель", "Выполнено", "Пропуск", "Заметка"};
  const auto table = readCsv("\xEF\xBB\xBF" + exportSpreadsheet(store, layout));
  ASSERT_TRUE(table);
  const ImportPlan plan = planCsvImport(*table, guessCsvColumns(table->rows.front()));
  EXPECT_EQ(plan.skippedCount, 0U);
  ASSERT_EQ(plan.habits.size(), 1U);  // the other habit has no day yet
  EXPECT_EQ(plan.habits[0].name, "Вода");
  // Days with a value come back with it (a decimal comma included); a day of 0 is no check-in.
  EXPECT_EQ(plan.habits[0].days, (std::vector<std::pair<Day, double>>{{day("2025-06-03"), 2.5},
                                                                      {day("2025-06-05"), 8}}));
}

// A cell a spreadsheet would run as a formula gets an apostrophe in front (the usual advice
// against CSV injection); numbers stay numbers, and the CSV import reads the name back as it was.
TEST(Spreadsheet, NoTextCellStartsAFormula) {
  const std::pair<const char*, const char*> kCases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "'+1"},
      {"-2 кг", "'-2 кг"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTab", "'\tTab"},
      {"\rCR", "\"'\rCR\""},
      {"a=b", "a=b"},
      {"'quoted", "'quoted"},
  };
  for (const auto& [name, cell] : kCases) {
    HabitStore store(1);
    store.load(std::nullopt);
    const auto id = store.createHabit(
        R"({"name": "x", "targetValue": 2, "createdAt": "2025-06-01"})", day("2025-06-01"), 1);
    ASSERT_TRUE(id);
    ASSERT_TRUE(store.updateHabit(*id, std::string(R"({"name": )") + jsonQuoted(name) + "}"))
        << name;
    store.setEntry(*id, "2025-06-02",
                   std::string(R"({"value": 1.5, "note": )") + jsonQuoted(name) + "}");
    SpreadsheetLayout layout;
    layout.header = {"Date", "Habit", "Value", "Target", "Done", "Skipped", "Note"};
    const std::string text = exportSpreadsheet(store, layout);
    EXPECT_NE(text.find("\r\n2025-06-02," + std::string(cell) + ",1.5,2,0,0," + cell + "\r\n"),
              std::string::npos)
        << name << ": " << text;

    const auto table = readCsv(text);
    ASSERT_TRUE(table) << name;
    const ImportPlan plan = planCsvImport(*table, guessCsvColumns(table->rows.front()));
    ASSERT_EQ(plan.habits.size(), 1U) << name;
    EXPECT_EQ(plan.habits[0].name, name);
  }
}

}  // namespace
}  // namespace vorenta
