// Marking a vacation over many days at once, and taking every entry out as a spreadsheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorenta/import/csv_import.hpp"
#include "vorenta/import/spreadsheet.hpp"
#include "vorenta/json.hpp"
#include "vorenta/store.hpp"

namespace vorenta {
namespace {

// The parsed result is dereferenced unchecked, so each key given here must be a valid day in the
// form 2025-06-01.
Day day(const char* key) {
  return *parseDayKey(key);
}

// "water" was created on 06-01 and has a value on 06-03, a note on 06-04 and a skip on 06-05;
// "read" was created on 06-04.
constexpr const char* kDocument = R"({
  "version": 1,
  "habits": [
    {"name": "Вода", "targetValue": 8, "id": "water", "order": 0, "createdAt": "2025-06-01",
     "archived": false},
    {"name": "Read; \"daily\"", "targetValue": 1, "id": "read", "order": 1,
     "createdAt": "2025-06-04", "archived": true}
  ],
  "entries": {
    "water": {"2025-06-03": {"value": 2.5, "mood": "good"}, "2025-06-04": {"value": 0, "note": "n"},
              "2025-06-05": {"value": 8, "skip": true}}
  },
  "settings": {}
})";

// appendJsonString writes the surrounding quotes as well as the escapes, so the callers below
// splice the result into JSON with no quotes of their own.
std::string jsonQuoted(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

// Each call parses the document afresh, so what one case marks never reaches the next.
HabitStore loaded() {
  HabitStore store(3);
  store.load(kDocument);
  return store;
}

// The last argument of markSkipDays decides between counting and writing: false returns how many
// days would be marked, true marks them and returns the same number. Every case runs both ways on
// separate stores, so the two counts can't drift apart.
TEST(MarkSkipDays, CountsAndMarksOnlyTheDaysItShould) {
  struct Case {
    const char* what;
    std::vector<std::string> ids;
    const char* first;
    const char* last;
    // When false, a day with a nonzero value is left alone. A day holding only a note still counts
    // as free: 06-01, 06-02, 06-04 and 06-06 make the 4 of the first case, and 06-03 makes it 5
    // when this is true.
    bool alsoValued;
    std::size_t expected;
  } const kCases[] = {
      // 06-01…06-06 of water: 06-05 is already skipped, 06-03 has a value.
      {"days without a value", {"water"}, "2025-06-01", "2025-06-06", false, 4},
      {"also days with a value", {"water"}, "2025-06-01", "2025-06-06", true, 5},
      // read counts from 06-04, its creation: 06-04…06-06.
      {"not before a habit existed", {"water", "read"}, "2025-05-20", "2025-06-06", false, 7},
      {"future days too", {"read"}, "2030-01-01", "2030-01-10", false, 10},
      {"an unknown habit, and one listed twice",
       {"ghost", "read", "read"},
       "2025-06-04",
       "2025-06-04",
       false,
       1},
      {"an empty or reversed span", {"water"}, "2025-06-06", "2025-06-05", false, 0},
      {"a span over a year", {"water"}, "2025-06-01", "2026-06-02", false, 0},
      {"a year exactly", {"read"}, "2026-01-01", "2027-01-01", false, 366},
  };
  // The longest span taken is 366 days with both ends included. 2026-01-01 to 2027-01-01 is
  // exactly that, while 2025-06-01 to 2026-06-02 is 367 days and marks nothing at all instead of
  // being cut short. An archived habit such as "read" is marked like the others.
  for (const auto& c : kCases) {
    HabitStore preview = loaded();
    // Taken as a copy, so that the comparison holds the text as it was before the call.
    const std::string before(preview.documentText());
    EXPECT_EQ(preview.markSkipDays(c.ids, day(c.first), day(c.last), c.alsoValued, false),
              c.expected)
        << c.what;
    EXPECT_EQ(preview.documentText(), before) << c.what << ": a preview changes nothing";

    HabitStore applied = loaded();
    EXPECT_EQ(applied.markSkipDays(c.ids, day(c.first), day(c.last), c.alsoValued, true),
              c.expected)
        << c.what;
    // A second run finds nothing left to mark.
    EXPECT_EQ(applied.markSkipDays(c.ids, day(c.first), day(c.last), c.alsoValued, false), 0U)
        << c.what;
  }
}

// Marking sets the skip flag on an entry and leaves its value, note and unknown members in place.
TEST(MarkSkipDays, KeepsWhatAnEntryHeldAndChangesTheFigures) {
  HabitStore store = loaded();
  const auto revision = store.revision("water");
  // The three days cover the three starting points: 06-02 has no entry, 06-03 has a value and
  // 06-04 has only a note.
  ASSERT_EQ(store.markSkipDays({"water"}, day("2025-06-02"), day("2025-06-04"), true, true), 3U);
  EXPECT_GT(store.revision("water"), revision);
  const auto valued = store.getEntry("water", "2025-06-03");
  ASSERT_TRUE(valued);
  EXPECT_EQ(valued->value, 2.5);
  EXPECT_TRUE(valued->skip);
  const auto noted = store.getEntry("water", "2025-06-04");
  ASSERT_TRUE(noted);
  EXPECT_EQ(noted->note, "n");
  EXPECT_TRUE(noted->skip);
  // No entry existed for this day, so marking had to create one.
  EXPECT_TRUE(store.getEntry("water", "2025-06-02")->skip);
  // Members this version does not know stay.
  EXPECT_NE(std::string(store.documentText()).find(R"("mood":"good")"), std::string::npos);
  // The three days just marked plus 06-05, skipped from the start. The index has to follow the
  // change, or the figures would still show 1.
  EXPECT_EQ(store.dayIndex("water").skipCount(day("2025-06-01"), day("2025-06-30")), 4U);
}

TEST(Spreadsheet, WritesOneRowPerHabitAndDayReadableInEitherLocale) {
  HabitStore store = loaded();
  // Gives the archived habit its only entry, with a line break and quotes in the note to exercise
  // quoting.
  store.setEntry("read", "2025-06-04", R"({"value": 1, "note": "line one\nline \"two\""})");
  SpreadsheetLayout layout;
  layout.header = {"Date", "Habit", "Value", "Target", "Done", "Skipped", "Note"};

  // Rows go habit by habit, then by day, which is why 06-04 of "read" comes after 06-05 of
  // "water". Done needs the target reached on a day not skipped: 06-05 holds 8 of 8 but gets 0.
  // Rows end in CRLF, while a line break inside a note stays a bare LF within its quotes.
  EXPECT_EQ(exportSpreadsheet(store, layout),
            "Date,Habit,Value,Target,Done,Skipped,Note\r\n"
            "2025-06-03,Вода,2.5,8,0,0,\r\n"
            "2025-06-04,Вода,0,8,0,0,n\r\n"
            "2025-06-05,Вода,8,8,0,1,\r\n"
            "2025-06-04,\"Read; \"\"daily\"\"\",1,1,1,0,\"line one\nline \"\"two\"\"\"\r\n");

  // With a semicolon between cells the decimal sign becomes a comma, so 2.5 is written as 2,5 and
  // needs no quotes.
  layout.separator = ';';
  layout.header = {"Дата", "Привычка", "Значение", "Цель", "Выполнено", "Пропуск", "Заметка"};
  const std::string russian = exportSpreadsheet(store, layout);
  EXPECT_NE(russian.find("Дата;Привычка;Значение;Цель;Выполнено;Пропуск;Заметка\r\n"),
            std::string::npos);
  EXPECT_NE(russian.find("2025-06-03;Вода;2,5;8;0;0;\r\n"), std::string::npos);
  EXPECT_NE(russian.find("2025-06-04;\"Read; \"\"daily\"\"\";1;1;1;0;"), std::string::npos);
}

TEST(Spreadsheet, ReadsBackThroughTheCsvImportWithEveryCheckIn) {
  HabitStore store = loaded();
  SpreadsheetLayout layout;
  layout.separator = ';';
  layout.header = {"Дата", "Привычка", "Значение", "Цель", "Выполнено", "Пропуск", "Заметка"};
  // The export carries no byte order mark, so one is put in front here. The reader must drop it,
  // or it would stick to the first header cell and hide the date column's name.
  const auto table = readCsv("\xEF\xBB\xBF" + exportSpreadsheet(store, layout));
  ASSERT_TRUE(table);
  const CsvImportPlan plan = planCsvImport(*table, guessCsvColumns(table->rows.front()));
  // The row with value 0 yields no check-in, yet it isn't counted as skipped either.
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
  // Only the first character matters: "a=b" is left as it is. The apostrophe goes in before
  // quoting, so it ends up inside the quotes. A name that already starts with an apostrophe gets
  // no second one and must keep its own on import, so the reader can't strip every leading
  // apostrophe.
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
    // The habit is created under a plain name and then renamed, so the awkward text enters through
    // updateHabit.
    ASSERT_TRUE(store.updateHabit(*id, std::string(R"({"name": )") + jsonQuoted(name) + "}"))
        << name;
    store.setEntry(*id, "2025-06-02",
                   std::string(R"({"value": 1.5, "note": )") + jsonQuoted(name) + "}");
    SpreadsheetLayout layout;
    layout.header = {"Date", "Habit", "Value", "Target", "Done", "Skipped", "Note"};
    const std::string text = exportSpreadsheet(store, layout);
    // The line ends on both sides pin the whole row. The same text stands as name and as note, so
    // both columns are checked, and 1.5 stays a bare number.
    EXPECT_NE(text.find("\r\n2025-06-02," + std::string(cell) + ",1.5,2,0,0," + cell + "\r\n"),
              std::string::npos)
        << name << ": " << text;

    const auto table = readCsv(text);
    ASSERT_TRUE(table) << name;
    const CsvImportPlan plan = planCsvImport(*table, guessCsvColumns(table->rows.front()));
    ASSERT_EQ(plan.habits.size(), 1U) << name;
    EXPECT_EQ(plan.habits[0].name, name);
  }
}

TEST(Spreadsheet, AnEmptyDocumentGivesTheHeaderAlone) {
  HabitStore store(1);
  store.load(std::nullopt);
  SpreadsheetLayout layout;
  // Header labels follow the same quoting rule as other cells, so the one containing the separator
  // is quoted.
  layout.header = {"a", "b", "c", "d", "e", "f", "g,h"};
  EXPECT_EQ(exportSpreadsheet(store, layout), "a,b,c,d,e,f,\"g,h\"\r\n");
}

}  // namespace
}  // namespace vorenta
