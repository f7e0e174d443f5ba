// The engine's reader of SQLite database files, on files SQLite itself writes: values of every
// storage class, rows spread over many pages and overflow pages, columns added later; then
// truncated and damaged files, which must be refused without a crash. And the tracker backup
// read through it.
#include "vorenta/import/sqlite_file.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "vorenta/import/loop_import.hpp"
#include "vorenta/store.hpp"

namespace vorenta {
namespace {

/// The bytes of an in-memory database after running `sql`.
std::string databaseFrom(const std::string& sql, int pageSize = 4096) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
  const std::string setup = "PRAGMA page_size=" + std::to_string(pageSize) + ";" + sql;
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(raw, setup.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(raw, "main", &size, 0);
  std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  sqlite3_free(bytes);
  return out;
}

const std::string kManyRows =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n, r REAL);"
    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000)"
    " INSERT INTO t SELECT i, 'row ' || i, i * 1000 - 1500000, i / 4.0 FROM k;"
    "INSERT INTO t VALUES (5000, printf('%.*c', 20000, 'x'), NULL, -0.5);"
    "ALTER TABLE t ADD COLUMN later TEXT DEFAULT 'new';"
    "INSERT INTO t VALUES (5001, 'Привычка', 9223372036854775807, 1e300, 'set');";

TEST(SqliteFile, ReadsEveryRowAcrossPagesAndOverflow) {
  const std::string bytes = databaseFrom(kManyRows, 1024);
  const auto file = SqliteFile::open(bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file->columns("T"), (std::vector<std::string>{"id", "name", "n", "r", "later"}));
  const auto rows = file->rows("t");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3002U);
  const SqliteRow& first = rows->front();
  EXPECT_EQ(std::get<std::int64_t>(first.values[0]), 1);  // the rowid stands in for the key
  EXPECT_EQ(std::get<std::string>(first.values[1]), "row 1");
  EXPECT_EQ(std::get<std::int64_t>(first.values[2]), -1499000);
  EXPECT_EQ(std::get<double>(first.values[3]), 0.25);
  // Stored before the column was added: its default, as SQLite itself answers.
  EXPECT_EQ(std::get<std::string>(first.values[4]), "new");
  const SqliteRow& wide = (*rows)[3000];
  EXPECT_EQ(std::get<std::string>(wide.values[1]).size(), 20000U);  // through overflow pages
  EXPECT_TRUE(std::holds_alternative<std::monostate>(wide.values[2]));
  const SqliteRow& last = rows->back();
  EXPECT_EQ(std::get<std::string>(last.values[1]), "Привычка");
  EXPECT_EQ(std::get<std::int64_t>(last.values[2]), INT64_MAX);
  EXPECT_EQ(std::get<std::string>(last.values[4]), "set");
  EXPECT_FALSE(file->rows("missing"));
}

TEST(SqliteFile, RefusesTruncatedAndDamagedFilesWithoutCrashing) {
  // Small enough to spoil at many places, large enough for interior and overflow pages.
  const std::string bytes = databaseFrom(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 200)"
      " INSERT INTO t SELECT i, 'row ' || i FROM k;"
      "INSERT INTO t VALUES (500, printf('%.*c', 3000, 'x'));",
      512);
  EXPECT_FALSE(SqliteFile::open(bytes.substr(0, 99)));
  EXPECT_FALSE(SqliteFile::open("SQLite format 2" + bytes.substr(15)));
  std::string oddPage = bytes;
  oddPage[16] = 3;  // a page size that is no power of two
  EXPECT_FALSE(SqliteFile::open(oddPage));

  // Cut anywhere, or any byte spoilt: an answer or a refusal, never a crash or a hang.
  for (std::size_t length = 100; length < bytes.size(); length += 37) {
    if (const auto file = SqliteFile::open(bytes.substr(0, length))) (void)file->rows("t");
  }
  for (std::size_t at = 100; at < bytes.size(); at += 7) {
    for (const char spoilt : {'\x00', '\x05', '\xFF'}) {
      std::string damaged = bytes;
      damaged[at] = spoilt;
      if (const auto file = SqliteFile::open(damaged)) (void)file->rows("t");
    }
  }
}

TEST(LoopDatabase, ReadsHabitsAndRepetitionsOfTheBackup) {
  // The tables as the tracker keeps them; days are the milliseconds of their UTC midnight.
  const std::string bytes = databaseFrom(
      "CREATE TABLE Habits (id integer primary key autoincrement, archived integer, color "
      "integer, description text, freq_den integer, freq_num integer, highlight integer, name "
      "text, position integer, reminder_hour integer, reminder_min integer, reminder_days "
      "integer not null default 127, type integer not null default 0, target_type integer not "
      "null default 0, target_value real not null default 0, unit text not null default '', "
      "question text, uuid text);"
      "CREATE TABLE Repetitions (id integer primary key autoincrement, habit integer not null "
      "references habits(id), timestamp integer not null, value integer not null, notes text);"
      "INSERT INTO Habits (id, archived, color, description, freq_den, freq_num, name, "
      "position, type, target_type, target_value, unit, question) VALUES "
      "(7, 0, 0, '', 7, 3, 'Бег', 1, 0, 0, 0, '', 'Ran today?'),"
      "(3, 1, 7, 'Glasses', 1, 1, 'Water', 0, 1, 0, 8, 'glasses', '');"
      "INSERT INTO Repetitions (habit, timestamp, value, notes) VALUES "
      "(7, 1748736000000, 2, 'easy'), (7, 1748822400000, 3, NULL), (7, 1748908800000, 0, ''),"
      "(3, 1748736000000, 2500, NULL), (3, 1748822400000, 3, NULL), (99, 1748736000000, 2, '');");
  const auto plan = planLoopDatabase(bytes);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->habits.size(), 2U);
  const ImportedHabit& water = plan->habits[0];  // by position
  EXPECT_EQ(water.name, "Water");
  EXPECT_EQ(water.color, "green");
  EXPECT_TRUE(water.archived);
  EXPECT_EQ(water.targetValue, 8);
  EXPECT_EQ(water.days, (std::vector<std::pair<Day, double>>{{*parseDayKey("2025-06-01"), 2.5}}));
  EXPECT_EQ(water.skipDays, std::vector<Day>{*parseDayKey("2025-06-02")});
  const ImportedHabit& run = plan->habits[1];
  EXPECT_EQ(run.description, "Ran today?");
  EXPECT_EQ(run.color, "red");
  EXPECT_EQ(run.goalType, "weekly");
  EXPECT_EQ(run.goalTimes, 3);
  EXPECT_EQ(run.days.size(), 1U);
  ASSERT_EQ(run.notes.size(), 1U);
  EXPECT_EQ(run.notes[0].second, "easy");

  EXPECT_FALSE(planLoopDatabase(databaseFrom("CREATE TABLE Other (a);")));
  EXPECT_FALSE(planLoopDatabase("not a database"));
}

/// A backup of schema `version` as the tracker's upgrades leave it: the first layout with `rows`
/// stored in it, then each change of layout in turn, so rows stored before a column was added
/// stay short in the file as they do on a phone.
std::string loopBackup(int version, const std::string& rows) {
  std::string sql =
      "CREATE TABLE Habits (id integer primary key autoincrement, archived integer, color "
      "integer, description text, freq_den integer, freq_num integer, highlight integer, name "
      "text, position integer, reminder_hour integer, reminder_min integer);"
      "CREATE TABLE Checkmarks (id integer primary key autoincrement, habit integer references "
      "habits(id), timestamp integer, value integer);"
      "CREATE TABLE Repetitions (id integer primary key autoincrement, habit integer references "
      "habits(id), timestamp integer);" +
      rows;
  if (version >= 11) {
    sql += "ALTER TABLE Habits ADD COLUMN reminder_days integer not null default 127;";
  }
  if (version >= 16) {
    sql +=
        "ALTER TABLE Habits ADD COLUMN type integer not null default 0;"
        "ALTER TABLE Repetitions ADD COLUMN value integer not null default 2;";
  }
  if (version >= 18) {
    sql +=
        "ALTER TABLE Habits ADD COLUMN target_type integer not null default 0;"
        "ALTER TABLE Habits ADD COLUMN target_value real not null default 0;"
        "ALTER TABLE Habits ADD COLUMN unit text not null default \"\";";
  }
  if (version >= 20) sql += "DROP TABLE Checkmarks;";
  if (version >= 22) {
    // Rebuilt with every column required: the rows are written out in full again.
    sql +=
        "ALTER TABLE Repetitions RENAME TO RepetitionsOld;"
        "CREATE TABLE Repetitions (id integer primary key autoincrement, habit integer not null "
        "references habits(id), timestamp integer not null, value integer not null);"
        "INSERT INTO Repetitions SELECT * FROM RepetitionsOld; DROP TABLE RepetitionsOld;";
  }
  if (version >= 23) sql += "ALTER TABLE Habits ADD COLUMN question text;";
  if (version >= 24) sql += "ALTER TABLE Habits ADD COLUMN uuid text;";
  if (version >= 25) sql += "ALTER TABLE Repetitions ADD COLUMN notes text;";
  return databaseFrom(sql + "PRAGMA user_version=" + std::to_string(version) + ";");
}

TEST(LoopDatabase, EverySchemaKeepsItsCheckInsAndColours) {
  // One habit, "Run", drawn in the violet of every palette the tracker had: as the colour itself
  // (ARGB) before schema 14, index 8 of its first palette before 21, index 13 since. Its three
  // check-ins were stored before the upgrades, so from schema 16 to 21 they are short rows that
  // read the value column's default.
  struct Case {
    int schema;
    const char* colour;
  } const kCases[] = {
      {9, "-10603087"}, {11, "-10603087"}, {13, "-10603087"}, {14, "8"},  {15, "8"},
      {16, "8"},        {17, "8"},         {18, "8"},         {20, "8"},  {21, "13"},
      {22, "13"},       {23, "13"},        {24, "13"},        {25, "13"},
  };
  for (const Case& c : kCases) {
    const auto plan = planLoopDatabase(loopBackup(
        c.schema,
        std::string("INSERT INTO Habits (id, archived, color, description, freq_den, freq_num, "
                    "name, position) VALUES (4, 0, ") +
            c.colour +
            ", 'Around the park', 1, 1, 'Run', 0);"
            "INSERT INTO Repetitions (habit, timestamp) VALUES (4, 1748736000000), "
            "(4, 1748822400000), (4, 1748995200000);"));
    ASSERT_TRUE(plan) << c.schema;
    EXPECT_EQ(plan->schemaVersion, c.schema);
    ASSERT_EQ(plan->habits.size(), 1U) << c.schema;
    const ImportedHabit& run = plan->habits[0];
    EXPECT_EQ(run.days.size(), 3U) << "schema " << c.schema;
    EXPECT_EQ(run.color, "violet") << "schema " << c.schema;
    EXPECT_EQ(run.description, "Around the park") << c.schema;
  }
}

TEST(LoopDatabase, OldColourCodesFindTheNearestPaletteColour) {
  // Indices of the first palette beside those of the present one, and colours of the oldest
  // backups, which were never indices at all.
  struct Case {
    int schema;
    const char* colour;
    const char* key;
  } const kCases[] = {
      {15, "0", "red"},            // the first palette's red is still red
      {15, "6", "sky"},            // its light blue moved to index 9
      {15, "11", "graphite"},      // its dark grey moved to 17
      {22, "6", "green"},          // index 6 of the present palette is a green
      {12, "-16742021", "teal"},   // #00796b as ARGB: no entry of either palette
      {12, "-13070788", "green"},  // #388e3c, a colour both palettes kept
      {0, "-2937041", "red"},      // no schema named: a negative code still reads as ARGB
      {22, "45", ""},              // an index beyond the palette: the next colour in turn
  };
  for (const Case& c : kCases) {
    const auto plan = planLoopDatabase(
        loopBackup(c.schema, std::string("INSERT INTO Habits (name, color, position) VALUES "
                                         "('H', ") +
                                 c.colour + ", 0);"));
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->habits.size(), 1U);
    EXPECT_EQ(plan->habits[0].color, c.key) << c.schema << " " << c.colour;
  }
}

TEST(LoopDatabase, HabitsThatSkipDaysOfTheWeekAreDoneOnTheOthers) {
  // Schemas with the tracker's skip days: a flag and the skipped days (bit 0 Saturday, 1 Sunday,
  // 2 Monday … 6 Friday). Only a daily habit becomes one on chosen days.
  const std::string bytes = databaseFrom(
      "CREATE TABLE Habits (id integer primary key autoincrement, archived integer, color "
      "integer, description text, freq_den integer, freq_num integer, skip_days integer, "
      "skip_days_list integer, name text, position integer);"
      "CREATE TABLE Repetitions (id integer primary key autoincrement, habit integer not null, "
      "timestamp integer not null, value integer not null);"
      "INSERT INTO Habits (name, freq_num, freq_den, skip_days, skip_days_list, position) VALUES"
      " ('Workdays', 1, 1, 1, 3, 0),"      // Saturday and Sunday skipped
      " ('Weekends', 1, 1, 1, 124, 1),"    // Monday to Friday skipped
      " ('Switched off', 1, 1, 0, 3, 2),"  // the list kept, the flag off: every day
      " ('Gym', 3, 7, 1, 3, 3),"           // not daily: stays three days a week
      " ('Never', 1, 1, 1, 127, 4);"       // every day skipped: read as every day
      "PRAGMA user_version=25;");
  const auto plan = planLoopDatabase(bytes);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->habits.size(), 5U);
  const auto goal = [&](std::size_t i) {
    return std::pair(plan->habits[i].goalType, plan->habits[i].weekdays);
  };
  EXPECT_EQ(goal(0), std::pair(std::string("weekdays"), std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(plan->habits[0].goalTimes, 5);
  EXPECT_EQ(goal(1), std::pair(std::string("weekdays"), std::vector<int>{6, 7}));
  EXPECT_EQ(goal(2), std::pair(std::string("daily"), std::vector<int>{}));
  EXPECT_EQ(goal(3), std::pair(std::string("weekly"), std::vector<int>{}));
  EXPECT_EQ(goal(4), std::pair(std::string("daily"), std::vector<int>{}));
  EXPECT_NE(
      csvImportPlanJson(*plan).find(R"("goalType":"weekdays","goalTimes":2,"weekdays":[6,7])"),
      std::string::npos);

  HabitStore store;
  store.load(std::nullopt);
  ASSERT_EQ(store.addImportedHabits(plan->habits, true, *parseDayKey("2025-06-11"), 0), 5U);
  const HabitView& workdays = store.habits()[0];
  EXPECT_EQ(workdays.goalType, GoalType::Weekdays);
  EXPECT_EQ(workdays.dueWeekdays, 0b0011111);
  EXPECT_EQ(std::string(store.documentText()).find(R"("weekdays":[],)"), std::string::npos);
}

}  // namespace
}  // namespace vorenta
