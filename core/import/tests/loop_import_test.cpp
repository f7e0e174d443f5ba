// Reading Loop Habit Tracker's CSV export: habits with their goals, colours and types, each
// habit's check-ins, days off and notes, the all-habits file as a fallback, and what is
// carried over only approximately.
#include "vorenta/import/loop_import.hpp"

#include <gtest/gtest.h>

#include "vorenta/rules.hpp"
#include "vorenta/store.hpp"

namespace vorenta {
namespace {

// Dereferences the parse result unchecked, so pass only keys that name a real calendar day.
Day day(const char* key) {
  return *parseDayKey(key);
}

// Row order matters: the tests index the planned habits by it, and the folders in the sample
// export start with the same position numbers. The last name holds a comma inside quotes, so a
// reader that split on every comma would shift the rest of that row.
const char* const kHabitsCsv =
    "Position,Name,Type,Question,Description,FrequencyNumerator,FrequencyDenominator,Color,"
    "Unit,Target Type,Target Value,Archived?\n"
    "001,Зарядка,YES_NO,Did you exercise?,,1,1,#D32F2F,,,,false\n"
    "002,Read,YES_NO,,Twenty pages,3,7,#303F9F,,,,false\n"
    "003,Water,NUMERICAL,,,1,1,#0288D1,glasses,AT_LEAST,8.0,false\n"
    "004,Old,YES_NO,,,2,5,#757575,,,,true\n"
    "005,\"Sugar, less\",NUMERICAL,,,1,7,#F57C00,grams,AT_MOST,70.0,false\n";

// The first folder spells its name in Latin letters while the habit list has it in Cyrillic, so
// its check-ins can't be found by comparing names exactly. "Old" has only a column in the
// all-habits file, and "Sugar, less" has no check-ins anywhere. The scores file must not add days.
std::vector<NamedFile> sampleExport() {
  return {
      {"Habits.csv", kHabitsCsv},
      {"001 Zaryadka/Checkmarks.csv",
       "Date,Value,Notes\n"
       "2025-06-03,YES_MANUAL,\"felt good, ran\"\n"
       "2025-06-02,SKIP,\n"
       "2025-06-01,NO,\n"
       "2025-05-31,YES_AUTO,\n"
       "2025-05-30,YES_MANUAL,\n"},
      {"001 Zaryadka/Scores.csv", "Date,Score\n2025-06-03,0.5000\n"},
      {"002 Read/Checkmarks.csv", "Date,Value\n2025-06-03,2\n2025-06-02,-1\n2025-06-01,3\n"},
      {"003 Water/Checkmarks.csv",
       "Date,Value,Notes\n2025-06-03,8000,\n2025-06-02,2500,\n2025-06-01,0,\n"},
      // No folder of its own: read from the all-habits file, newest first, trailing comma.
      {"Checkmarks.csv",
       "Date,Зарядка,Read,Water,Old,\n"
       "2025-06-03,YES_MANUAL,YES_MANUAL,8000,YES_MANUAL,\n"
       "2025-06-02,SKIP,UNKNOWN,2500,NO,\n"},
  };
}

TEST(LoopImport, ReadsEachHabitWithItsGoalColourAndDays) {
  const auto plan = planLoopImport(sampleExport());
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->habits.size(), 5U);

  const ImportedHabit& exercise = plan->habits[0];
  EXPECT_EQ(exercise.name, "Зарядка");
  EXPECT_EQ(exercise.description, "Did you exercise?");  // the question when no description
  EXPECT_EQ(exercise.color, "red");
  EXPECT_EQ(exercise.goalType, "daily");
  // Expected oldest first although the file lists newest first. The NO row leaves no entry at all,
  // not one with a value of 0.
  const std::vector<std::pair<Day, double>> exerciseDays = {{day("2025-05-30"), 1},
                                                            {day("2025-06-03"), 1}};
  EXPECT_EQ(exercise.days, exerciseDays);  // filled-in YES_AUTO days are the rules' to work out
  EXPECT_EQ(exercise.skipDays, std::vector<Day>{day("2025-06-02")});
  ASSERT_EQ(exercise.notes.size(), 1U);
  EXPECT_EQ(exercise.notes[0].second, "felt good, ran");

  const ImportedHabit& read = plan->habits[1];
  EXPECT_EQ(read.description, "Twenty pages");
  EXPECT_EQ(read.goalType, "weekly");
  EXPECT_EQ(read.goalTimes, 3);
  // The -1 row must land in neither the days nor the days off.
  EXPECT_EQ(read.days.size(), 1U);  // older exports: 2 done, -1 unknown, 3 a day off
  EXPECT_EQ(read.skipDays, std::vector<Day>{day("2025-06-01")});

  const ImportedHabit& water = plan->habits[2];
  EXPECT_EQ(water.unit, "glasses");
  EXPECT_EQ(water.targetValue, 8);
  // 8000 becomes 8 and 2500 becomes 2.5, while the 0 on 2025-06-01 yields no entry. The target of
  // 8.0 in the habit list is already in whole units and is not divided.
  const std::vector<std::pair<Day, double>> waterDays = {{day("2025-06-02"), 2.5},
                                                         {day("2025-06-03"), 8}};
  EXPECT_EQ(water.days, waterDays);  // thousandths of the unit

  const ImportedHabit& old = plan->habits[3];
  EXPECT_TRUE(old.archived);
  // 2 * 7 / 5 = 2.8, rounded to 3; the rounding is why a frequency notice is expected below.
  EXPECT_EQ(old.goalType, "weekly");  // 2 in 5 days comes to about 3 a week
  EXPECT_EQ(old.goalTimes, 3);
  // Its column holds YES_MANUAL on 2025-06-03 and NO on 2025-06-02, so one day counts.
  EXPECT_EQ(old.days.size(), 1U);  // from the all-habits file

  const ImportedHabit& sugar = plan->habits[4];
  EXPECT_EQ(sugar.name, "Sugar, less");
  // The frequency is 1 in 7 days, so 70 / 7 = 10.
  EXPECT_EQ(sugar.targetValue, 10);  // 70 a week as a daily amount

  // Flattened to pairs so that one comparison checks content, count and order: notices follow
  // habit order, and within a habit the frequency comes before the target type.
  std::vector<std::pair<std::string, std::string>> notices;
  for (const auto& notice : plan->notices) notices.emplace_back(notice.habit, notice.reason);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Old", "frequency"}, {"Sugar, less", "frequency"}, {"Sugar, less", "atMost"}};
  EXPECT_EQ(notices, expected);
}

TEST(LoopImport, MapsFrequenciesToTheNearestGoal) {
  // What goalTimes counts depends on goalType: 1 in 3 days is an interval of 3 days, while 5 in 7
  // is 5 times a week. Intervals stop at 30, so 1 in 45 is inexact. 13 in 14 days is 6.5 a week
  // and becomes daily; 3 in 2 days is more than daily can hold and becomes once a day.
  struct Case {
    int times, days;
    const char* goalType;
    double goalTimes;
    // False where the goal only approximates the frequency, in which case the plan must carry a
    // notice.
    bool exact;
  } const kCases[] = {
      {1, 1, "daily", 1, true},    {5, 7, "weekly", 5, true},      {10, 30, "monthly", 10, true},
      {1, 3, "interval", 3, true}, {1, 45, "interval", 30, false}, {6, 7, "weekly", 6, true},
      {3, 2, "daily", 1, false},   {13, 14, "daily", 1, false},    {2, 14, "weekly", 1, false},
  };
  for (const auto& c : kCases) {
    // Only four columns are given, so this also shows that type, colour and target may be absent.
    // For 5 in 7 the row reads "001,H,5,7".
    const std::string habits = std::string("Position,Name,FrequencyNumerator,") +
                               "FrequencyDenominator\n001,H," + std::to_string(c.times) + "," +
                               std::to_string(c.days) + "\n";
    const auto plan = planLoopImport({{"Habits.csv", habits}});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->habits.size(), 1U);
    EXPECT_EQ(plan->habits[0].goalType, c.goalType) << c.times << "/" << c.days;
    EXPECT_EQ(plan->habits[0].goalTimes, c.goalTimes) << c.times << "/" << c.days;
    EXPECT_EQ(plan->notices.empty(), c.exact) << c.times << "/" << c.days;
  }
}

TEST(LoopImport, OlderHabitListsAndColoursOutsideThePalette) {
  // The oldest exports: "NumRepetitions" and "Interval", no type, no archive column.
  const auto plan = planLoopImport(
      {{"Loop Habits CSV 2019-01-01/Habits.csv",
        "Position,Name,Description,NumRepetitions,Interval,Color\n001,Run,,1,2,#388E3C\n"
        "002,,,1,1,#000000\n003,Walk,,1,1,green\n"},
       {"Loop Habits CSV 2019-01-01/001 Run/Checkmarks.csv", "Date,Value\n2019-01-01,2\n"}});
  ASSERT_TRUE(plan);
  // Asserted, not just expected, because the checks below index both habits.
  ASSERT_EQ(plan->habits.size(), 2U);  // the nameless row is left behind
  EXPECT_EQ(plan->skippedCount, 1U);
  // 1 repetition in an interval of 2 days, read from the old column names. Both paths sit under a
  // dated top folder, which must not hinder finding them.
  EXPECT_EQ(plan->habits[0].goalType, "interval");
  EXPECT_EQ(plan->habits[0].color, "green");
  EXPECT_EQ(plan->habits[0].days.size(), 1U);
  EXPECT_EQ(plan->habits[1].color, "");  // not a colour: the next one in turn
}

TEST(LoopImport, RefusesWhatIsNoSuchExport) {
  EXPECT_FALSE(planLoopImport({}));
  // The all-habits file alone is not enough without the habit list.
  EXPECT_FALSE(planLoopImport({{"Checkmarks.csv", "Date,A\n2025-01-01,2\n"}}));
  // The right file name, but no column for the habit's name.
  EXPECT_FALSE(planLoopImport({{"Habits.csv", "Title,Count\nA,1\n"}}));
  // Neither byte can occur in UTF-8 text.
  EXPECT_FALSE(planLoopImport({{"Habits.csv", "\xFF\xFE"}}));
  // Broken rows of a habit's file are listed, the rest is read.
  const auto plan = planLoopImport(
      {{"Habits.csv", "Position,Name\n001,A\n"},
       {"001 A/Checkmarks.csv", "Date,Value\n2025-13-01,2\n2025-01-02,lots\n2025-01-03,2\n"}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->habits[0].days.size(), 1U);
  // One for month 13 and one for the value that is not a number.
  EXPECT_EQ(plan->skippedCount, 2U);
}

TEST(LoopImport, ReadsFilesSentAsJson) {
  // In a raw string the \n stays a JSON escape, so it is the JSON reader that turns it into a line
  // break.
  const auto files = readNamedFiles(R"([{"path":"Habits.csv","text":"Position,Name\n"}])");
  ASSERT_TRUE(files);
  EXPECT_EQ((*files)[0].path, "Habits.csv");
  // In turn: empty text, an object where a list is needed, a path that is not a string, and an
  // entry without text.
  for (const char* bad : {"", "{}", R"([{"path":1,"text":""}])", R"([{"path":"a"}])"}) {
    EXPECT_FALSE(readNamedFiles(bad)) << bad;
  }
}

TEST(LoopImport, AddedHabitsKeepTheirGoalsDaysOffAndNotes) {
  const auto plan = planLoopImport(sampleExport());
  ASSERT_TRUE(plan);
  HabitStore store;
  store.load(std::nullopt);
  // The count is asserted first because the lines below index the stored habits in plan order.
  ASSERT_EQ(store.addImportedHabits(plan->habits, true, day("2025-06-11"), 1749632400000), 5U);
  const auto habits = store.habits();
  ASSERT_EQ(habits.size(), 5U);
  EXPECT_EQ(habits[0].color, "red");
  // The day of the earliest check-in, not the 2025-06-11 passed in.
  EXPECT_EQ(habits[0].createdAtText, "2025-05-30");
  EXPECT_EQ(habits[1].goalType, GoalType::Weekly);
  EXPECT_EQ(habits[2].unit, "glasses");
  EXPECT_TRUE(habits[3].archived);
  const std::string days(store.dayMapText(habits[0].id));
  // A day off without a check-in is stored with value 0 and the skip flag.
  EXPECT_NE(days.find(R"("2025-06-02":{"value":0,"skip":true})"), std::string::npos) << days;
  // The plan keeps check-ins and notes in separate lists; here both for 2025-06-03 must end up in
  // a single entry.
  EXPECT_NE(days.find(R"("2025-06-03":{"value":1,"note":"felt good, ran"})"), std::string::npos)
      << days;
}

}  // namespace
}  // namespace vorenta
