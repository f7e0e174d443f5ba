#include "vorenta/demo.hpp"

#include <gtest/gtest.h>

#include "vorenta/store.hpp"

namespace vorenta {
namespace {

const Day kToday = *parseDayKey("2025-06-11");

TEST(Demo, FillsAnEmptyStoreWithSixHabits) {
  HabitStore store(3);
  store.load(std::nullopt);
  ASSERT_TRUE(loadDemoData(store, kToday));
  const auto& habits = store.habits();
  ASSERT_EQ(habits.size(), 6u);
  EXPECT_EQ(habits[0].id, "demo-water");
  EXPECT_EQ(habits[0].createdAtText, "2025-02-11");  // 120 days ago
  EXPECT_EQ(habits[4].goalTypeText, "weekly");
  EXPECT_EQ(habits[4].goalTimes, 3);
  EXPECT_EQ(habits[3].type, "quit");

  // Today's entries are fixed.
  EXPECT_EQ(store.getEntry("demo-water", "2025-06-11")->value, 5);
  EXPECT_EQ(store.getEntry("demo-sport", "2025-06-11")->value, 1);
  EXPECT_FALSE(store.getEntry("demo-read", "2025-06-11"));
  // The sport habit's skip range, 40 down to 34 days ago.
  for (int daysAgo = 34; daysAgo <= 40; ++daysAgo) {
    const auto entry = store.getEntry("demo-sport", toDayKey(addDays(kToday, -daysAgo)));
    ASSERT_TRUE(entry) << daysAgo;
    EXPECT_TRUE(entry->skip);
  }
  // No entry is older than its habit's history.
  for (const auto& habit : habits) {
    const auto& records = store.dayIndex(habit.id).records();
    ASSERT_FALSE(records.empty()) << habit.id;
    EXPECT_GE(records.front().day, addDays(kToday, -120));
    EXPECT_LE(records.back().day, kToday);
  }
  EXPECT_LE(store.dayIndex("demo-nosugar").records().front().day, kToday);
  EXPECT_GE(store.dayIndex("demo-nosugar").records().front().day, addDays(kToday, -60));
}

TEST(Demo, LeavesAStoreWithHabitsAlone) {
  HabitStore store(3);
  store.load(R"({"version":1,"habits":[{"id":"x","archived":true}],"entries":{}})");
  const std::string before(store.documentText());
  EXPECT_FALSE(loadDemoData(store, kToday));
  EXPECT_EQ(store.documentText(), before);
}

TEST(Demo, IsRepeatableForOneSeed) {
  Random a(9);
  Random b(9);
  EXPECT_EQ(demoDocumentJson(kToday, a), demoDocumentJson(kToday, b));
}

}  // namespace
}  // namespace vorenta
