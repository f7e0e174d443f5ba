// The importers' one entry point: a picked file told apart by its content and read by the
// importer it belongs to, the preview the interface shows, and the plan applied to a store.
#include "vorenta/import/import.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <variant>

#include "vorenta/store.hpp"

namespace vorenta {
namespace {

// Accepts well-formed day keys only, as the result is dereferenced unchecked.
Day day(const char* key) {
  return *parseDayKey(key);
}

using Read = std::variant<ImportPreview, ImportRefusal>;

// Reduces a result to its refusal number, or to its source and habit count, so that two results
// compare as text and a failure prints readably. Differences inside the habits do not show here;
// the later tests look at those.
std::string describe(const Read& read) {
  if (const auto* refusal = std::get_if<ImportRefusal>(&read)) {
    return "refused " + std::to_string(static_cast<int>(*refusal));
  }
  const auto& preview = std::get<ImportPreview>(read);
  return "source " + std::to_string(static_cast<int>(preview.source)) + ", " +
         std::to_string(preview.plan.habits.size()) + " habits";
}

TEST(PreviewImport, TellsAFileApartByItsContent) {
  const std::string beaver =
      R"({"habits": [{"id": "x", "name": "Read", "records": [{"day": "2025-06-01", "done": true}]}]})";
  const std::string tableHabit = R"([{"name": "Walk", "records": []}])";
  // An unpacked archive is handed over as a JSON list of paths and texts. The folder 001 Run
  // repeats the position and name from the row in Habits.csv.
  const std::string archive =
      R"([{"path": "Habits.csv", "text": "Position,Name\n001,Run\n"},)"
      R"( {"path": "001 Run/Checkmarks.csv", "text": "Date,Value\n2025-06-01,YES_MANUAL\n"}])";
  struct Case {
    const char* what;
    std::string bytes;
    // The archive's bytes are a JSON array, just like Table Habit's export, so the caller has to
    // say which it is. With the flag set, even an object such as {} is refused as an archive and
    // not as unknown JSON.
    bool unpackedArchive;
    Read expected;
  };
  // Builds an expected result with blank habits, which is enough because describe reads only their
  // number.
  const auto preview = [](ImportSource source, std::size_t habits) {
    ImportPreview out;
    out.source = source;
    out.plan.habits.resize(habits);
    return Read(out);
  };
  // The byte-order mark stands in a literal of its own because the letters d and a are hex digits
  // and would be drawn into the \xBF escape. The damaged database gives its length, 23, since a
  // string built from the bare literal would stop at the NUL after 15 bytes.
  const Case kCases[] = {
      {"a CSV table", "date,habit\n2025-06-01,Run\n", false, preview(ImportSource::Csv, 1)},
      {"a CSV after a byte-order mark",
       "\xEF\xBB\xBF"
       "date;habit\n2025-06-01;Run\n",
       false, preview(ImportSource::Csv, 1)},
      {"an object: Beaver's export", beaver, false, preview(ImportSource::Beaver, 1)},
      {"an array after blanks: Table Habit's export", "\r\n  " + tableHabit, false,
       preview(ImportSource::TableHabit, 1)},
      {"an unpacked archive", archive, true, preview(ImportSource::LoopArchive, 1)},
      {"this program's own export", R"({"version": 1, "habits": [], "entries": {}})", false,
       ImportRefusal::UnknownJson},
      {"an array of something else", "[1, 2]", false, ImportRefusal::UnknownJson},
      {"JSON that does not parse", "{\"habits\": [", false, ImportRefusal::UnknownJson},
      {"a picture", "\x89PNG\r\n\x1a\n\xff", false, ImportRefusal::NotTable},
      {"text of one column", "just\nwords\n", false, ImportRefusal::NotTable},
      {"nothing", "", false, ImportRefusal::NotTable},
      {"a damaged database", std::string("SQLite format 3\0garbage", 23), false,
       ImportRefusal::UnknownDatabase},
      {"an archive without the export's list of habits",
       R"([{"path": "notes.csv", "text": "a,b\n"}])", true, ImportRefusal::UnknownArchive},
      {"an archive that is no list of files", "{}", true, ImportRefusal::UnknownArchive},
  };
  for (const Case& c : kCases) {
    ImportInput input;
    input.bytes = c.bytes;
    input.unpackedArchive = c.unpackedArchive;
    EXPECT_EQ(describe(previewImport(input)), describe(c.expected)) << c.what;
  }
}

TEST(PreviewImport, ReadsACsvWithTheColumnsChosen) {
  ImportInput input;
  input.bytes = "Дата;Привычка;Значение\n01.06.2025;Вода;6\n02.06.2025;Вода;8\n";
  // std::get throws if the import was refused, so a refusal fails the test here instead of being
  // read as a plan.
  const auto guessed = std::get<ImportPreview>(previewImport(input));
  EXPECT_EQ(guessed.header, (std::vector<std::string>{"Дата", "Привычка", "Значение"}));
  EXPECT_EQ(guessed.columns.value, 2);
  // The two days hold 6 and 8; with an even number of days the upper of the middle two becomes the
  // target.
  EXPECT_EQ(guessed.plan.habits.at(0).targetValue, 8);

  // Without the value column each row is one check-in.
  input.columns = csvColumnsFromJson(R"({"date": 0, "habit": 1, "value": -1})");
  // Only the columns differ from the first call, so the change of target from 8 to 1 comes from
  // them alone.
  const auto chosen = std::get<ImportPreview>(previewImport(input));
  EXPECT_EQ(chosen.columns.value, -1);
  EXPECT_EQ(chosen.plan.habits.at(0).targetValue, 1);
}

// A bad position costs only its own column: the string "0" and the number -7 both become -1. Text
// that is not a JSON object gives no choice at all, which differs from a choice with columns
// missing.
TEST(PreviewImport, ColumnsReadFromJson) {
  struct Case {
    const char* json;
    bool given;
    int date, habit, value;
  } const kCases[] = {
      {R"({"date": 2, "habit": 0, "value": 1})", true, 2, 0, 1},
      {R"({"date": 1, "habit": "0", "value": -7})", true, 1, -1, -1},  // malformed: no column
      {"null", false, 0, 0, 0},
      {"[0, 1]", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    const auto columns = csvColumnsFromJson(c.json);
    ASSERT_EQ(columns.has_value(), c.given) << c.json;
    // For the cases without columns the expected numbers are mere fillers, and there is nothing to
    // dereference.
    if (!columns) continue;
    EXPECT_EQ(std::tie(columns->date, columns->habit, columns->value),
              std::tie(c.date, c.habit, c.value))
        << c.json;
  }
}

TEST(PreviewImport, GivesTheInterfaceThePlanOrWhyNot) {
  ImportInput input;
  input.bytes = "date,habit\n2025-06-01,Run\nsoon,Run\n";
  EXPECT_EQ(importPreviewJson(previewImport(input)),
            R"({"ok":true,"source":"csv","header":["date","habit"],)"
            R"("columns":{"date":0,"habit":1,"value":-1},"plan":{"dateFormat":"YYYY-MM-DD",)"
            R"("habits":[{"name":"Run","targetValue":1,"checkIns":1,"first":"2025-06-01",)"
            R"("last":"2025-06-01","goalType":"daily","goalTimes":1,"weekdays":[],)"
            R"("archived":false,"skips":0}],"skipped":[{"line":3,"reason":"date"}],)"
            R"("skippedCount":1,"notices":[],"schemaVersion":0}})");
  // Valid JSON with a version but no habits belongs to none of the importers, and a refusal
  // carries only its reason, without a plan.
  input.bytes = R"({"version": 1})";
  EXPECT_EQ(importPreviewJson(previewImport(input)), R"({"ok":false,"refusal":"unknownJson"})");
}

// What the plan hands the store: each habit with what the file said of it, counted from its
// first day of any kind, and its days with value, note and day-off mark together.
TEST(ApplyImport, AddsEachHabitFromItsFirstDayWithEveryMark) {
  ImportPlan plan;
  ImportedHabit run;
  run.name = "Run";
  run.description = "Morning";
  run.color = "blue";
  run.goalType = "weekly";
  run.goalTimes = 3;
  // The three lists overlap on purpose: 1 June has only a note, 2 June only a day-off mark, and 3
  // June a value and a note. The store must merge them into three entries, one per day.
  run.days = {{day("2025-06-03"), 1}};
  run.skipDays = {day("2025-06-02")};
  run.notes = {{day("2025-06-01"), "rain"}, {day("2025-06-03"), "easy"}};
  plan.habits.push_back(run);
  ImportedHabit empty;
  empty.name = "Nothing yet";
  plan.habits.push_back(empty);

  HabitStore store(4);
  // The habit already stored takes index 0, so the two imported ones are expected at 1 and 2, in
  // the plan's order.
  store.load(R"({"version": 1, "habits": [{"id": "old", "name": "Old"}], "entries": {}})");
  // The habit without days is counted as added too.
  ASSERT_EQ(applyImport(store, plan, false, day("2025-06-11"), 1749632400000), 2U);
  const auto& habits = store.habits();
  ASSERT_EQ(habits.size(), 3U);
  const HabitView& added = habits[1];
  EXPECT_EQ(added.name, "Run");
  EXPECT_EQ(added.description, "Morning");
  // The plan sets no icon, so this one is filled in on the way into the store.
  EXPECT_EQ(added.icon, "✅");
  EXPECT_EQ(added.color, "blue");
  EXPECT_EQ(added.goalType, GoalType::Weekly);
  EXPECT_EQ(added.goalTimes, 3);
  EXPECT_EQ(added.createdAtText, "2025-06-01");  // the note's day, before any check-in
  // Days with only a note or a day-off mark are stored with value 0, so they do not pass for
  // check-ins.
  EXPECT_EQ(store.dayMapText(added.id),
            R"({"2025-06-01":{"value":0,"note":"rain"},"2025-06-02":{"value":0,"skip":true},)"
            R"("2025-06-03":{"value":1,"note":"easy"}})");
  // A habit without a day counts from today, in the palette's next colour.
  EXPECT_EQ(habits[2].createdAtText, "2025-06-11");
  // The turn equals the habit's index: the old habit and Run come before it, and Run counts even
  // though it brought its own colour.
  EXPECT_EQ(habits[2].color, std::string(paletteColorInTurn(2)));
  EXPECT_EQ(store.dayMapText(habits[2].id), "{}");
}

}  // namespace
}  // namespace vorenta
