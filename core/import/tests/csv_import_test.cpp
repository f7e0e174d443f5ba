// Reading another tracker's CSV: the table, the columns, the dates in the format the file
// uses, the values, and the rows that cannot be carried over; then adding the result.
#include "vorenta/import/csv_import.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vorenta/rules.hpp"
#include "vorenta/store.hpp"

namespace vorenta {
namespace {

// The result is dereferenced unchecked, so keys must be well-formed days.
Day day(const char* key) {
  return *parseDayKey(key);
}

// Runs the path without user choices: the columns are guessed from the first row. When the text is
// no table, the expectation records the failure and an empty plan lets the caller go on instead of
// dereferencing nothing.
CsvImportPlan planOf(std::string_view text) {
  const auto table = readCsv(text);
  EXPECT_TRUE(table) << text;
  return table ? planCsvImport(*table, guessCsvColumns(table->rows.front())) : CsvImportPlan{};
}

// One input mixes a byte-order mark, CRLF and LF endings, a blank line, doubled quotes and a line
// break inside quotes. The comma in 2,5 must not split a field, because the header line has
// settled on semicolons.
TEST(ReadCsv, SplitsQuotedFieldsAtTheSeparatorTheFirstLineUses) {
  const auto table = readCsv(
      "\xEF\xBB\xBF"
      "Дата;Привычка;Значение\r\n"
      "01.06.2025;\"Вода; \"\"холодная\"\"\";2,5\r\n\r\n"
      "02.06.2025;\"две\nстроки\";1\n");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->separator, ';');
  // The header and two records: the blank line makes no row, and the quoted line break does not
  // start one.
  ASSERT_EQ(table->rows.size(), 3U);
  EXPECT_EQ(table->rows[1][1], "Вода; \"холодная\"");
  EXPECT_EQ(table->rows[2][1], "две\nстроки");
}

TEST(ReadCsv, RefusesWhatIsNoTable) {
  // In turn: nothing, a single column, a quote left open, bytes that are not UTF-8, and a NUL
  // byte. The last needs its length of 8 spelled out, since a view built from the bare literal
  // would end before the NUL.
  for (const std::string_view text :
       {std::string_view(""), std::string_view("one column only\nsecond"),
        std::string_view("a,b\n\"unclosed,1"), std::string_view("a,b\n\xFF\xFE,1"),
        std::string_view("a,b\n1\0,2", 8)}) {
    EXPECT_FALSE(readCsv(text)) << text;
  }
}

// Positions count from 0 and -1 means no such column. Names match in any letter case, as DAY
// shows, and the unrelated note column in the second header is passed over.
TEST(CsvColumns, FoundByTheirNamesInEitherLanguage) {
  struct Case {
    std::vector<std::string> header;
    int date, habit, value;
  } const kCases[] = {
      {{"Date", "Habit", "Value"}, 0, 1, 2},
      {{"Привычка", "Заметка", "Дата", "Значение"}, 2, 0, 3},
      {{"name", "DAY"}, 1, 0, -1},
      {{"when", "what"}, 0, 1, -1},  // no names known: the first two columns
  };
  for (const auto& c : kCases) {
    const CsvColumns columns = guessCsvColumns(c.header);
    EXPECT_EQ(columns.date, c.date) << c.header[0];
    EXPECT_EQ(columns.habit, c.habit) << c.header[0];
    EXPECT_EQ(columns.value, c.value) << c.header[0];
  }
}

// One format must fit the whole file. 13/06 can only be day first, as there is no month 13, and
// this settles the ambiguous 01/06 as 1 June; 06/13 settles it the other way round.
TEST(CsvImportPlan, ReadsDatesInTheFormatTheFileUses) {
  struct Case {
    const char* rows;
    const char* format;
    const char* first;
  } const kCases[] = {
      {"2025-06-01,a\n2025-06-02T08:00:00,a\n", "YYYY-MM-DD", "2025-06-01"},
      {"1.6.2025,a\n02.06.2025 10:00,a\n", "DD.MM.YYYY", "2025-06-01"},
      {"2025/06/01,a\n", "YYYY/MM/DD", "2025-06-01"},
      {"13/06/2025,a\n01/06/2025,a\n", "DD/MM/YYYY", "2025-06-01"},
      {"06/13/2025,a\n06/01/2025,a\n", "MM/DD/YYYY", "2025-06-01"},
  };
  for (const auto& c : kCases) {
    const auto plan = planOf(std::string("date,habit\n") + c.rows);
    EXPECT_EQ(plan.dateFormat, c.format) << c.rows;
    ASSERT_EQ(plan.habits.size(), 1U) << c.rows;
    // The front is the earliest day, not the first row: in the 13/06 case the file starts with the
    // later date.
    EXPECT_EQ(toDayKey(plan.habits[0].days.front().first), c.first) << c.rows;
    EXPECT_EQ(plan.skippedCount, 0U) << c.rows;
  }
}

TEST(CsvImportPlan, SkipsWhatItCannotCarryOverAndSaysWhy) {
  const auto plan = planOf(
      "date,habit,value\n"
      "2025-06-01,Бег,yes\n"
      "01.06.2025,Бег,1\n"     // another date format than the file's
      "2025-02-30,Бег,1\n"     // no such day
      "2025-06-02,,1\n"        // no habit
      "2025-06-03,Бег,-2\n"    // negative
      "2025-06-04,Бег,lots\n"  // unreadable
      "2025-06-05,Бег,no\n");  // read, but not a check-in
  ASSERT_EQ(plan.habits.size(), 1U);
  EXPECT_EQ(plan.habits[0].days.size(), 1U);
  // The rows with yes and no are both read, so five of the seven are skipped, although only the
  // yes leaves a day.
  EXPECT_EQ(plan.skippedCount, 5U);
  std::vector<std::string> reasons;
  for (const auto& row : plan.skipped) reasons.push_back(std::to_string(row.line) + row.reason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"3date", "4date", "5habit", "6value", "7value"}));
}

TEST(CsvImportPlan, TellsYesNoHabitsFromCountedOnes) {
  const auto plan = planOf(
      "Дата;Привычка;Значение\n"
      "01.06.2025;Вода;6\n02.06.2025;Вода;8\n02.06.2025;Вода;1\n03.06.2025;Вода;2,5\n"
      "01.06.2025;Чтение;да\n01.06.2025;Чтение;да\n");
  ASSERT_EQ(plan.habits.size(), 2U);
  const ImportedHabit& water = plan.habits[0];
  EXPECT_EQ(water.name, "Вода");
  // A day's rows are summed; the target is the median day.
  EXPECT_EQ(water.days,
            (std::vector<std::pair<Day, double>>{
                {day("2025-06-01"), 6}, {day("2025-06-02"), 9}, {day("2025-06-03"), 2.5}}));
  // The days hold 6, 8 + 1 = 9 and 2.5; sorted as 2.5, 6, 9, their middle is 6. Taking the median
  // of single rows would give another target.
  EXPECT_EQ(water.targetValue, 6);
  // Two yeses on one day are still one done day.
  EXPECT_EQ(plan.habits[1].targetValue, 1);
  EXPECT_EQ(plan.habits[1].days, (std::vector<std::pair<Day, double>>{{day("2025-06-01"), 1}}));
}

// Each mode starts from a fresh store loaded with the same document, so the second run does not
// see the habit added by the first.
TEST(CsvImport, AddsOrReplacesHabitsCountedFromTheirFirstDay) {
  const auto plan = planOf("date,habit\n2025-06-01,Run\n2025-06-03,Run\n");
  const char* stored =
      R"({"version":1,"habits":[{"name":"Old","id":"old","order":0,"createdAt":"2025-01-01"}],)"
      R"("entries":{"old":{"2025-01-02":{"value":1}}},"settings":{"lang":"en"}})";
  for (const bool replace : {false, true}) {
    HabitStore store(5);
    store.load(stored);
    EXPECT_EQ(store.addImportedHabits(plan.habits, replace, day("2025-06-11"), 1749632400000), 1U);
    const auto& habits = store.habits();
    ASSERT_EQ(habits.size(), replace ? 1U : 2U);
    const HabitView& run = habits.back();
    EXPECT_EQ(run.name, "Run");
    // The day passed as today is 2025-06-11, yet the habit starts at its first check-in; otherwise
    // the imported days would lie before its creation.
    EXPECT_EQ(run.createdAtText, "2025-06-01");
    // Old holds order 0, so an added habit follows with 1; after a replacement the numbering
    // starts again at 0.
    EXPECT_EQ(run.order, replace ? 0 : 1);
    EXPECT_TRUE(isDone(run, store.dayIndex(run.id).find(day("2025-06-03"))));
    // Replacing removes the old habit's entries along with the habit, while the settings checked
    // below survive both modes.
    EXPECT_EQ(store.getEntry("old", "2025-01-02").has_value(), !replace);
    EXPECT_NE(std::string(store.documentText()).find(R"("lang":"en")"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorenta
