#include "rule_values.hpp"

#include <emscripten/bind.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vorenta/json.hpp"
#include "vorenta/model.hpp"
#include "vorenta/random.hpp"
#include "vorenta/rules.hpp"
#include "vorenta/store.hpp"

namespace vorenta::bindings {

using emscripten::val;

namespace {

val uint8Copy(const std::vector<std::uint8_t>& bytes) {
  // new Uint8Array(view) copies: the view would go stale when wasm memory grows.
  static const val kUint8Array = val::global("Uint8Array");
  return kUint8Array.new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

val optionalNumber(const std::optional<double>& number) {
  return number ? val(*number) : val::null();
}

/// A habit record from its JSON text; a record without an id is still judged (module functions
/// take habits that were never stored). Anything that is not an object reads as the defaults.
HabitView habitFromJson(const std::string& text) {
  auto document = parseJson(text);
  if (!document || !document->IsObject()) {
    HabitView habit;
    habit.id = "habit";
    return habit;
  }
  const JsonValue* id = findMember(*document, "id");
  if (!id || !id->IsString() || id->GetStringLength() == 0) {
    setMember(*document, "id", JsonValue("habit"), document->GetAllocator());
  }
  return *readHabit(*document, 0);
}

DayIndex daysFromJson(const std::string& text) {
  const auto document = parseJson(text);
  return document ? DayIndex(&*document) : DayIndex();
}

std::optional<DayRecord> entryFromJson(const std::string& text) {
  const auto document = parseJson(text);
  if (!document || document->IsNull()) return std::nullopt;
  return readDayRecord(0, *document);
}

/// A store holding only the given habits and day maps, for the document-level rules.
struct TemporaryStore {
  HabitStore store;
  RuleQueries queries{store};
  explicit TemporaryStore(const std::string& habitsJson, const std::string& entriesJson) {
    store.load("{\"version\":1,\"habits\":" + habitsJson + ",\"entries\":" + entriesJson + "}");
  }
};

WeekStart weekStartOf(bool weekStartsMonday) {
  return weekStartsMonday ? WeekStart::Monday : WeekStart::Sunday;
}

// Module functions. A malformed day key gives null (or false for the yes/no rules).

bool isDoneRule(const std::string& habitJson, const std::string& entryJson) {
  const auto entry = entryFromJson(entryJson);
  return isDone(habitFromJson(habitJson), entry ? &*entry : nullptr);
}
double partialProgressRule(const std::string& habitJson, const std::string& entryJson) {
  const auto entry = entryFromJson(entryJson);
  return partialProgress(habitFromJson(habitJson), entry ? &*entry : nullptr);
}
bool isSkipRule(const std::string& entryJson) {
  const auto entry = entryFromJson(entryJson);
  return isSkip(entry ? &*entry : nullptr);
}
double requiredCountRule(double goal, double length, double skips) {
  const auto whole = [](double x) {
    return std::isfinite(x) ? static_cast<std::int64_t>(std::clamp(x, -1e9, 1e9)) : 0;
  };
  return static_cast<double>(requiredCount(whole(std::ceil(goal)), whole(length), whole(skips)));
}
bool weekStatusRule(const std::string& habitJson, const std::string& daysJson,
                    const std::string& mondayKey) {
  const auto monday = parseDayKey(mondayKey);
  return monday && weekStatus(habitFromJson(habitJson), daysFromJson(daysJson), *monday);
}
bool isMonthDoneRule(const std::string& habitJson, const std::string& daysJson, int year,
                     int month0) {
  return isMonthDone(habitFromJson(habitJson), daysFromJson(daysJson), year, month0);
}
val habitStatsRule(const std::string& habitJson, const std::string& daysJson,
                   const std::string& todayKey) {
  const auto today = parseDayKey(todayKey);
  if (!today) return val::null();
  return statsValue(habitStats(habitFromJson(habitJson), daysFromJson(daysJson), *today));
}
val monthlyDynamicsRule(const std::string& habitJson, const std::string& daysJson,
                        const std::string& todayKey) {
  const auto today = parseDayKey(todayKey);
  if (!today) return val::null();
  return monthsValue(monthlyDynamics(habitFromJson(habitJson), daysFromJson(daysJson), *today));
}
val habitAchievementsRule(const std::string& habitJson, const std::string& daysJson,
                          const std::string& todayKey) {
  const auto today = parseDayKey(todayKey);
  if (!today) return val::null();
  return achievementsValue(
      habitAchievements(habitStats(habitFromJson(habitJson), daysFromJson(daysJson), *today)));
}
val gridCellsRule(const std::string& habitJson, const std::string& daysJson,
                  const std::string& todayKey, int weeks, bool weekStartsMonday) {
  const auto today = parseDayKey(todayKey);
  if (!today) return val::null();
  return gridValue(gridCells(habitFromJson(habitJson), daysFromJson(daysJson), *today, weeks,
                             weekStartOf(weekStartsMonday)));
}
val shareGridCellsRule(const std::string& habitJson, const std::string& daysJson,
                       const std::string& todayKey, bool weekStartsMonday) {
  const auto today = parseDayKey(todayKey);
  if (!today) return val::null();
  return gridValue(shareGridCells(habitFromJson(habitJson), daysFromJson(daysJson), *today,
                                  weekStartOf(weekStartsMonday)));
}
val streakUnitKeyRule(const std::string& habitJson, const std::string& place) {
  const auto where = unitPlaceFromText(place);
  if (!where) return val::null();
  return val(std::string(streakUnitKey(habitFromJson(habitJson), *where)));
}
val dayShareRule(const std::string& habitsJson, const std::string& entriesJson,
                 const std::string& dayKey, const std::string& todayKey) {
  const auto day = parseDayKey(dayKey);
  const auto today = parseDayKey(todayKey);
  if (!day || !today) return val::null();
  TemporaryStore temporary(habitsJson, entriesJson);
  std::vector<ActiveHabit> active;
  for (const HabitView& habit : temporary.store.habits()) {
    if (!habit.archived) active.push_back({&habit, &temporary.store.dayIndex(habit.id), {}});
  }
  return optionalNumber(dayShare(active, *day, *today));
}
val overviewStatsRule(const std::string& habitsJson, const std::string& entriesJson,
                      const std::string& todayKey, bool weekStartsMonday) {
  const auto today = parseDayKey(todayKey);
  if (!today) return val::null();
  TemporaryStore temporary(habitsJson, entriesJson);
  return overviewValue(temporary.queries.overviewStats(*today, weekStartOf(weekStartsMonday)));
}
val weeklyQuestRule(const std::string& habitsJson, const std::string& entriesJson,
                    const std::string& todayKey) {
  const auto today = parseDayKey(todayKey);
  if (!today) return val::null();
  TemporaryStore temporary(habitsJson, entriesJson);
  return questValue(temporary.queries.weeklyQuest(*today));
}
val phraseList(const std::string& lang, bool streak) {
  const Language language = languageFromCode(lang);
  val out = val::array();
  if (streak) {
    for (const auto phrase : streakPhrases(language)) out.call<void>("push", std::string(phrase));
  } else {
    for (const auto phrase : generalPhrases(language)) out.call<void>("push", std::string(phrase));
  }
  return out;
}
val generalPhrasesRule(const std::string& lang) {
  return phraseList(lang, false);
}
val streakPhrasesRule(const std::string& lang) {
  return phraseList(lang, true);
}
std::string motivationPhraseRule(const std::string& lang, int streak, const std::string& unit,
                                 double seed) {
  Random random(static_cast<std::uint64_t>(seed));
  return motivationPhrase(languageFromCode(lang), streak, unit, random);
}
val levelUpRule(double total, const std::string& lang) {
  const auto level = levelUpAt(total, languageFromCode(lang));
  return level ? levelValue(*level) : val::null();
}
int wholePercentRule(double rate) {
  return wholePercent(rate);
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
  val nextAt = val::null();
  double progress = 0;
};

struct QuestObject {
  int progress = 0;
  int target = 0;
  bool reached = false;
};

val statsValue(const HabitStats& stats) {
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
    val record = val::object();
    record.set("label", monthLabel(month));
    record.set("rate", month.rate);
    out.call<void>("push", record);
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
  return val(QuestObject{quest.progress, quest.target, quest.reached()});
}

val levelValue(const WhaleLevelInfo& info) {
  return val(LevelObject{info.level, std::string(info.name), info.current,
                         info.nextAt ? val(*info.nextAt) : val::null(), info.progress});
}

val overviewValue(const RuleQueries::Overview& overview) {
  const OverviewStats& figures = overview.figures;
  const auto habitWithStats = [&](std::size_t position) {
    val item = val::object();
    item.set("habitId", overview.active[position]->id);
    item.set("stats", statsValue(overview.stats[position]));
    return item;
  };
  val out = val::object();
  out.set("overviewTotal", figures.overviewTotal);
  out.set("activeCount", figures.activeCount);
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
      days.call<void>("push", toDayKey(addDays(figures.yearStart, column * 7 + row)));
    }
    columns.call<void>("push", days);
  }
  out.set("yearColumns", columns);
  // NaN marks a day without a share (before every habit, or in the future).
  std::vector<double> shares(figures.shares.size());
  for (std::size_t i = 0; i < shares.size(); ++i) {
    shares[i] = figures.shares[i].value_or(std::numeric_limits<double>::quiet_NaN());
  }
  static const val kFloat64Array = val::global("Float64Array");
  out.set("shares",
          kFloat64Array.new_(emscripten::typed_memory_view(shares.size(), shares.data())));
  return out;
}

std::optional<UnitPlace> unitPlaceFromText(const std::string& place) {
  if (place == "card") return UnitPlace::Card;
  if (place == "detail") return UnitPlace::Detail;
  return std::nullopt;
}

void bindRuleFunctions() {
  using emscripten::function;
  using emscripten::value_object;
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
  function("isDoneJson", &isDoneRule);
  function("isSkipJson", &isSkipRule);
  function("partialProgressJson", &partialProgressRule);
  function("requiredCount", &requiredCountRule);
  function("weekStatusJson", &weekStatusRule);
  function("isMonthDoneJson", &isMonthDoneRule);
  function("habitStatsJson", &habitStatsRule);
  function("monthlyDynamicsJson", &monthlyDynamicsRule);
  function("habitAchievementsJson", &habitAchievementsRule);
  function("gridCellsJson", &gridCellsRule);
  function("shareGridCellsJson", &shareGridCellsRule);
  function("streakUnitKeyJson", &streakUnitKeyRule);
  function("dayShareJson", &dayShareRule);
  function("overviewStatsJson", &overviewStatsRule);
  function("weeklyQuestJson", &weeklyQuestRule);
  function("generalPhrases", &generalPhrasesRule);
  function("streakPhrases", &streakPhrasesRule);
  function("motivationPhrase", &motivationPhraseRule);
  function("levelUp", &levelUpRule);
  function("wholePercent", &wholePercentRule);
}

}  // namespace vorenta::bindings
