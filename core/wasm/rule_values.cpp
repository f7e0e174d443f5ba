/*
 * Converts finished rule results into JavaScript values that hold their own copies, so none refers
 * back to C++ memory after the call. Fixed-shape results are copied into small structs, which
 * embind turns into objects through the registrations made in bindValueObjects; those must exist
 * before the first such conversion. Achievements and the year overview are assembled property by
 * property instead, and the overview reuses statsValue for the habits it singles out. Grid bytes
 * and day shares travel as typed arrays. One function goes the other way, from a place's text to
 * an enum value.
 */
#include "rule_values.hpp"

#include <emscripten/bind.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vorenta::bindings {

using emscripten::val;

namespace {

val uint8Copy(const std::vector<std::uint8_t>& bytes) {
  // new Uint8Array(view) copies: the view would go stale when wasm memory grows.
  static const val kUint8Array = val::global("Uint8Array");
  return kUint8Array.new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

}  // namespace

// Results cross as embind value objects: the JavaScript side builds each object in one step from
// the struct's fields, several times faster than setting its members one call at a time.
struct StatsObject {
  int currentStreak = 0;
  int bestStreak = 0;
  std::string streakUnit;
  double totalCompletions = 0;
  int completedDays = 0;
  double completionRate = 0;
  double last30Rate = 0;
  int perfectWeeks = 0;
};

struct GridObject {
  std::string startKey;
  int todayIndex = 0;
  int weeks = 0;
  val states = val::undefined();
  val alpha = val::undefined();
};

struct LevelObject {
  int level = 0;
  std::string name;
  double current = 0;
  // Held as a val rather than a number so that it can also be null when there is no next
  // threshold.
  val nextAt = val::null();
  double progress = 0;
};

struct MonthObject {
  int year = 0;
  int month0 = 0;
  double rate = 0;
};

struct QuestObject {
  int progress = 0;
  int target = 0;
  bool reached = false;
};

val statsValue(const HabitStats& stats) {
  // The struct is filled by position, so this order must match StatsObject's fields; swapping two
  // ints here would still compile and show up under the wrong names.
  return val(StatsObject{stats.currentStreak, stats.bestStreak,
                         std::string(streakUnitText(stats.streakUnit)), stats.totalCompletions,
                         stats.completedDays, stats.completionRate, stats.last30Rate,
                         stats.perfectWeeks});
}

val gridValue(const GridCells& grid) {
  return val(GridObject{toDayKey(grid.start), grid.todayIndex, grid.weeks, uint8Copy(grid.states),
                        uint8Copy(grid.alpha)});
}

val monthsValue(const std::array<MonthRate, 12>& months) {
  val out = val::array();
  for (const MonthRate& month : months) {
    out.call<void>("push", val(MonthObject{month.year, month.month0, month.rate}));
  }
  return out;
}

val achievementsValue(const std::array<Achievement, 6>& tiles) {
  val out = val::array();
  for (const Achievement& tile : tiles) {
    val record = val::object();
    record.set("key", std::string(tile.key));
    record.set("icon", std::string(tile.icon));
    record.set("earned", tile.earned);
    out.call<void>("push", record);
  }
  return out;
}

val questValue(const WeeklyQuest& quest) {
  // A value object carries fields but no methods, so reached() is evaluated here and sent as a
  // plain bool.
  return val(QuestObject{quest.progress, quest.target, quest.reached()});
}

val levelValue(const WhaleLevelInfo& info) {
  return val(LevelObject{info.level, std::string(info.name), info.current,
                         info.nextAt ? val(*info.nextAt) : val::null(), info.progress});
}

val overviewValue(const RuleQueries::Overview& overview) {
  const OverviewStats& figures = overview.figures;
  // One position indexes both overview.active and overview.stats, so the two must stay parallel.
  const auto habitWithStats = [&](std::size_t position) {
    val item = val::object();
    item.set("habitId", overview.active[position]->id);
    item.set("stats", statsValue(overview.stats[position]));
    return item;
  };
  val out = val::object();
  out.set("overviewTotal", figures.overviewTotal);
  out.set("activeCount", figures.activeCount);
  // The test is for presence, not value: position 0 still gives a habit, and only an absent best
  // gives null.
  out.set("bestCurrent", figures.bestCurrent ? habitWithStats(*figures.bestCurrent) : val::null());
  val leaders = val::array();
  for (const std::size_t position : figures.leaders) {
    leaders.call<void>("push", habitWithStats(position));
  }
  out.set("leaders", leaders);
  out.set("perfectDays30", figures.perfectDays30);
  out.set("yearStartKey", toDayKey(figures.yearStart));
  out.set("todayIndex", figures.todayIndex);
  val columns = val::array();
  for (int column = 0; column < kYearColumns; ++column) {
    val days = val::array();
    for (int row = 0; row < 7; ++row) {
      // Days run down each column first: column 2, row 3 is 2 * 7 + 3 = 17 days after yearStart.
      days.call<void>("push", toDayKey(addDays(figures.yearStart, column * 7 + row)));
    }
    columns.call<void>("push", days);
  }
  out.set("yearColumns", columns);
  // NaN marks a day without a share (before every habit, or in the future).
  std::vector<double> shares(figures.shares.size());
  for (std::size_t i = 0; i < shares.size(); ++i) {
    // A Float64Array cannot hold null, so an absent share becomes NaN while a real share of 0
    // stays 0. NaN equals nothing, itself included, so a reader has to test with Number.isNaN.
    shares[i] = figures.shares[i].value_or(std::numeric_limits<double>::quiet_NaN());
  }
  static const val kFloat64Array = val::global("Float64Array");
  // The constructor copies out of the view, which is needed because shares is a local vector and
  // is freed on return.
  out.set("shares",
          kFloat64Array.new_(emscripten::typed_memory_view(shares.size(), shares.data())));
  return out;
}

// The match is exact and case-sensitive; other text gives nullopt, leaving the caller to decide
// what an unknown place means.
std::optional<UnitPlace> unitPlaceFromText(const std::string& place) {
  if (place == "card") return UnitPlace::Card;
  if (place == "detail") return UnitPlace::Detail;
  return std::nullopt;
}

void bindValueObjects() {
  using emscripten::value_object;
  // The quoted field names become the property names JavaScript sees, so renaming one changes the
  // interface even though the C++ still compiles. A struct field without an entry here never
  // reaches the page.
  value_object<StatsObject>("HabitStats")
      .field("currentStreak", &StatsObject::currentStreak)
      .field("bestStreak", &StatsObject::bestStreak)
      .field("streakUnit", &StatsObject::streakUnit)
      .field("totalCompletions", &StatsObject::totalCompletions)
      .field("completedDays", &StatsObject::completedDays)
      .field("completionRate", &StatsObject::completionRate)
      .field("last30Rate", &StatsObject::last30Rate)
      .field("perfectWeeks", &StatsObject::perfectWeeks);
  value_object<GridObject>("GridCells")
      .field("startKey", &GridObject::startKey)
      .field("todayIndex", &GridObject::todayIndex)
      .field("weeks", &GridObject::weeks)
      .field("states", &GridObject::states)
      .field("alpha", &GridObject::alpha);
  value_object<MonthObject>("MonthRate")
      .field("year", &MonthObject::year)
      .field("month0", &MonthObject::month0)
      .field("rate", &MonthObject::rate);
  value_object<LevelObject>("WhaleLevelInfo")
      .field("level", &LevelObject::level)
      .field("name", &LevelObject::name)
      .field("current", &LevelObject::current)
      .field("nextAt", &LevelObject::nextAt)
      .field("progress", &LevelObject::progress);
  value_object<QuestObject>("WeeklyQuest")
      .field("progress", &QuestObject::progress)
      .field("target", &QuestObject::target)
      .field("reached", &QuestObject::reached);
}

}  // namespace vorenta::bindings
