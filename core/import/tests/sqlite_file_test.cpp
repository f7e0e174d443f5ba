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
  EXPECT_TRUE(std::holds_alternative<std::monostate>(first.values[4]));  // older than the column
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

}  // namespace
}  // namespace vorenta
