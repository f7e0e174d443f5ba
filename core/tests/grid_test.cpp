#include "vorenta/grid.hpp"

#include <gtest/gtest.h>

#include "habit_fixture.hpp"

namespace vorenta {
namespace {

using testing::day;
using testing::HabitFixture;
using testing::kToday;

std::uint8_t state(DayState s) {
  return static_cast<std::uint8_t>(s);
}

TEST(Grid, CellsByStateAndAlpha) {
  const HabitFixture fixture = HabitFixture()
                                   .target(8)
                                   .created("2025-01-01")
                                   .value("2025-06-09", 4)        // partial, q 0.55
                                   .value("2025-06-10", 8)        // done
                                   .value("2025-06-08", 2, true)  // skip
                                   .value("2025-06-07", 0)        // note only: empty
                                   .value("2025-06-06", 7)        // q 0.775
                                   .value("2025-06-05", 0.1)      // q just above 0.25
                                   .value("2025-06-12", 8);       // future, whatever it holds
  const GridCells grid = gridCells(fixture.habit, fixture.index(), kToday, 2, WeekStart::Monday);
  ASSERT_EQ(grid.states.size(), 14u);
  EXPECT_EQ(grid.start, day("2025-06-02"));
  EXPECT_EQ(grid.todayIndex, 9);
  const auto at = [&](const char* key) { return static_cast<std::size_t>(day(key) - grid.start); };
  EXPECT_EQ(grid.states[at("2025-06-09")], state(DayState::Partial));
  EXPECT_EQ(grid.alpha[at("2025-06-09")], 0x8c);
  EXPECT_EQ(grid.states[at("2025-06-10")], state(DayState::Done));
  EXPECT_EQ(grid.states[at("2025-06-08")], state(DayState::Skip));
  EXPECT_EQ(grid.states[at("2025-06-07")], state(DayState::Empty));
  EXPECT_EQ(grid.alpha[at("2025-06-06")], 198);  // round(197.625)
  EXPECT_EQ(grid.alpha[at("2025-06-05")], 66);   // round(0.2575 × 255) = round(65.66…)
  EXPECT_EQ(grid.states[at("2025-06-11")], state(DayState::Empty));
  for (std::size_t i = 10; i < 14; ++i) EXPECT_EQ(grid.states[i], state(DayState::Future)) << i;
}

TEST(Grid, DaysNotDueAreRestUnlessTheyHoldSomething) {
  const HabitFixture fixture = HabitFixture()
                                   .onWeekdays({1, 3, 5})
                                   .created("2025-01-01")
                                   .done("2025-06-05")   // Thursday, not due, yet done
                                   .skip("2025-06-07")   // Saturday, not due, skipped
                                   .done("2025-06-09");  // Monday
  const GridCells grid = gridCells(fixture.habit, fixture.index(), kToday, 2, WeekStart::Monday);
  const std::vector<std::uint8_t> expected = {
      state(DayState::Empty),  state(DayState::Rest),   state(DayState::Empty),  // 2 to 4 June
      state(DayState::Done),   state(DayState::Empty),  state(DayState::Skip),   // 5 to 7
      state(DayState::Rest),   state(DayState::Done),   state(DayState::Rest),   // 8 to 10
      state(DayState::Empty),                                                    // today
      state(DayState::Future), state(DayState::Future), state(DayState::Future),
      state(DayState::Future)};
  EXPECT_EQ(grid.states, expected);
  // The share picture dims them alike.
  EXPECT_EQ(shareGridCells(fixture.habit, fixture.index(), kToday, WeekStart::Monday)
                .states[static_cast<std::size_t>(25 * 7 + 1)],
            state(DayState::Rest));
}

TEST(Grid, WeekStartMovesTheColumns) {
  const HabitFixture fixture = HabitFixture().created("2025-01-01");
  const GridCells sunday = gridCells(fixture.habit, fixture.index(), kToday, 52, WeekStart::Sunday);
  EXPECT_EQ(sunday.start, day("2025-06-08") - 7 * 51);
  EXPECT_EQ(sunday.todayIndex, 51 * 7 + 3);
  const GridCells clamped = gridCells(fixture.habit, fixture.index(), kToday, 0, WeekStart::Monday);
  EXPECT_EQ(clamped.weeks, 1);
  EXPECT_EQ(clamped.states.size(), 7u);
}

TEST(Grid, ShareGridHasFourStatesAndAFixedAlpha) {
  const HabitFixture fixture =
      HabitFixture().target(8).created("2025-01-01").value("2025-06-11", 5);
  const GridCells monday =
      shareGridCells(fixture.habit, fixture.index(), kToday, WeekStart::Monday);
  ASSERT_EQ(monday.states.size(), 26u * 7);
  EXPECT_EQ(monday.todayIndex, 25 * 7 + 2);  // three cells drawn in the last column
  EXPECT_EQ(monday.states[monday.todayIndex], state(DayState::Partial));
  EXPECT_EQ(monday.alpha[monday.todayIndex], 0x66);
  const GridCells sunday =
      shareGridCells(fixture.habit, fixture.index(), kToday, WeekStart::Sunday);
  EXPECT_EQ(sunday.todayIndex, 25 * 7 + 3);  // four cells drawn
}

}  // namespace
}  // namespace vorenta
