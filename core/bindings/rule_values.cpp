/*
 * Exposes the habit rules to JavaScript through embind and turns their C++ results into JavaScript
 * values. Arguments arrive as JSON text, day keys, numbers and flags; small readers turn the text
 * into habits, day indexes and entries, a rule is called on them, and a converter builds the
 * object or array that goes back. Rules about one habit work straight from the parsed pieces,
 * while those over many habits first load a throwaway store. The converters sit outside the
 * anonymous namespace, so other bindings can share them. Between calls, this code keeps only two
 * cached typed-array constructors. JavaScript can reach the rules once bindRuleFunctions has run.
 */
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

// The result owns its bytes on the JavaScript side, so callers may pass a vector that is destroyed
// right after the call.
val uint8Copy(const std::vector<std::uint8_t>& bytes) {
  // new Uint8Array(view) copies: the view would go stale when wasm memory grows.
  static const val kUint8Array = val::global("Uint8Array");
  return kUint8Array.new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

// An absent number becomes null, while a present 0 stays 0, because the test asks the optional and
// not the number inside it.
val optionalNumber(const std::optional<double>& number) {
  return number ? val(*number) : val::null();
}

/// A habit record from its JSON text; a record without an id is still judged (module functions
/// take habits that were never stored). Anything that is not an object reads as the defaults.
HabitView habitFromJson(const std::string& text) {
  auto document = parseJson(text);
  // The parse result is tested before IsObject, since text that fails to parse leaves nothing to
  // ask. Arrays, numbers and null take this branch too.
  if (!document || !document->IsObject()) {
    HabitView habit;
    habit.id = "habit";
    return habit;
  }
  const JsonValue* id = findMember(*document, "id");
  // A missing id, an id of another type such as 7, and an empty string are all replaced by
  // "habit". The pointer `id` leads into the document and is not used after setMember changes it.
  if (!id || !id->IsString() || id->GetStringLength() == 0) {
    setMember(*document, "id", JsonValue("habit"), document->GetAllocator());
  }
  // The result is dereferenced without a test, so the checks above have to stay in front: by here
  // the document is an object with a non-empty string id.
  return *readHabit(*document, 0);
}

DayIndex daysFromJson(const std::string& text) {
  const auto document = parseJson(text);
  // Text that fails to parse gives an empty index, so the rule still runs, as for a habit without
  // entries.
  return document ? DayIndex(&*document) : DayIndex();
}

std::optional<DayRecord> entryFromJson(const std::string& text) {
  const auto document = parseJson(text);
  // Malformed text and a JSON null both mean "no entry"; the callers turn that into a null pointer
  // for the rule.
  if (!document || document->IsNull()) return std::nullopt;
  return readDayRecord(0, *document);
}

/// A store holding only the given habits and day maps, for the document-level rules.
struct TemporaryStore {
  HabitStore store;
  // Declared after `store` because members are initialised in declaration order and this one is
  // built from the store.
  RuleQueries queries{store};
  explicit TemporaryStore(const std::string& habitsJson, const std::string& entriesJson) {
    // Both arguments are spliced in as raw JSON, not quoted or escaped, so each must be a complete
    // JSON value. With "[]" and "{}" the text becomes {"version":1,"habits":[],"entries":{}}.
    store.load("{\"version\":1,\"habits\":" + habitsJson + ",\"entries\":" + entriesJson + "}");
  }
};

WeekStart weekStartOf(bool weekStartsMonday) {
  return weekStartsMonday ? WeekStart::Monday : WeekStart::Sunday;
}

// Module functions. A malformed day key gives null (or false for the yes/no rules).

bool isDoneRule(const std::string& habitJson, const std::string& entryJson) {
  const auto entry = entryFromJson(entryJson);
  // The pointer leads into the local `entry`, which lives until the rule has returned.
  return isDone(habitFromJson(habitJson), entry ? &*entry : nullptr);
}
bool isSkipRule(const std::string& entryJson) {
  const auto entry = entryFromJson(entryJson);
  return isSkip(entry ? &*entry : nullptr);
}
// Takes doubles so that fractions and non-finite numbers from JavaScript reach the rounding below
// instead of being converted on the way in.
double requiredCountRule(double goal, double length, double skips) {
  const auto whole = [](double x) {
    // The clamp comes before the cast because casting a double outside the integer's range is
    // undefined behaviour. NaN and the infinities become 0, and 1e12 becomes 1e9.
    return std::isfinite(x) ? static_cast<std::int64_t>(std::clamp(x, -1e9, 1e9)) : 0;
  };
  // The goal is rounded up while length and skips lose their fraction: a goal of 2.1, length 7.9
  // and skips 1.5 are passed on as 3, 7 and 1.
  return static_cast<double>(requiredCount(whole(std::ceil(goal)), whole(length), whole(skips)));
}
bool weekStatusRule(const std::string& habitJson, const std::string& daysJson,
                    const std::string& mondayKey) {
  const auto monday = parseDayKey(mondayKey);
  // A malformed key stops at the left operand, so no JSON is parsed. The day is not checked to be
  // a Monday; the caller has to pass one.
  return monday && weekStatus(habitFromJson(habitJson), daysFromJson(daysJson), *monday);
}
bool isMonthDoneRule(const std::string& habitJson, const std::string& daysJson, int year,
                     int month0) {
  return isMonthDone(habitFromJson(habitJson), daysFromJson(daysJson), year, month0);
}
val habitStatsRule(const std::string& habitJson, const std::string& daysJson,
                   const std::string& todayKey) {
  const auto today = parseDayKey(todayKey);
  // Tested before the habit and days are parsed, so a bad key costs no JSON work. The other rules
  // that return null for a bad key keep this order.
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
  // An unknown place gives null, so the caller can tell it from a key.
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
    // Archived habits take no part in the share. The list holds addresses, not copies, of the
    // habits and their day indexes, so `temporary` must outlive the dayShare call.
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
  // The cast drops the fraction, so seeds 7.2 and 7.9 start the generator alike.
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

val statsValue(const HabitStats& stats) {
  val out = val::object();
  out.set("currentStreak", stats.currentStreak);
  out.set("bestStreak", stats.bestStreak);
  out.set("streakUnit", std::string(streakUnitText(stats.streakUnit)));
  out.set("totalCompletions", stats.totalCompletions);
  out.set("completedDays", stats.completedDays);
  out.set("completionRate", stats.completionRate);
  out.set("last30Rate", stats.last30Rate);
  out.set("perfectWeeks", stats.perfectWeeks);
  return out;
}

// Copies both byte arrays, so the result stays valid after a temporary grid, as gridCellsRule
// passes, is gone.
val gridValue(const GridCells& grid) {
  val out = val::object();
  out.set("startKey", toDayKey(grid.start));
  out.set("todayIndex", grid.todayIndex);
  out.set("weeks", grid.weeks);
  out.set("states", uint8Copy(grid.states));
  out.set("alpha", uint8Copy(grid.alpha));
  return out;
}

val monthsValue(const std::array<MonthRate, 12>& months) {
  val out = val::array();
  for (const MonthRate& month : months) {
    val record = val::object();
    record.set("label", monthLabel(month));
    record.set("rate", month.rate);
    // push returns the array's new length, which call<void> discards; the months keep the order
    // they have in the C++ array.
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
  val out = val::object();
  out.set("progress", quest.progress);
  out.set("target", quest.target);
  // Calculated here and stored as a plain boolean, since the JavaScript object carries no methods.
  out.set("reached", quest.reached());
  return out;
}

val levelValue(const WhaleLevelInfo& info) {
  val out = val::object();
  out.set("level", info.level);
  out.set("name", std::string(info.name));
  out.set("current", info.current);
  // Null stands for a level with no next threshold. The number is wrapped in val so that both
  // branches of the conditional have the same type.
  out.set("nextAt", info.nextAt ? val(*info.nextAt) : val::null());
  out.set("progress", info.progress);
  return out;
}

val overviewValue(const RuleQueries::Overview& overview) {
  const OverviewStats& figures = overview.figures;
  // A position indexes `active` and `stats` alike, so the two lists must stay in the same order
  // and cover the same habits.
  const auto habitWithStats = [&](std::size_t position) {
    val item = val::object();
    item.set("habitId", overview.active[position]->id);
    item.set("stats", statsValue(overview.stats[position]));
    return item;
  };
  val out = val::object();
  out.set("overviewTotal", figures.overviewTotal);
  out.set("activeCount", figures.activeCount);
  // Without a best current streak the field is null rather than missing, so the object has the
  // same fields either way.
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
      // Columns are runs of seven consecutive days counted from yearStart: column 2, row 3 is 2 *
      // 7 + 3 = 17 days after it.
      days.call<void>("push", toDayKey(addDays(figures.yearStart, column * 7 + row)));
    }
    columns.call<void>("push", days);
  }
  out.set("yearColumns", columns);
  // NaN marks a day without a share (before every habit, or in the future).
  std::vector<double> shares(figures.shares.size());
  for (std::size_t i = 0; i < shares.size(); ++i) {
    // A Float64Array can hold only numbers, so an absent share needs a number to stand for it, and
    // 0 would read as a real share.
    shares[i] = figures.shares[i].value_or(std::numeric_limits<double>::quiet_NaN());
  }
  static const val kFloat64Array = val::global("Float64Array");
  // The constructor copies the view's contents, which is needed because `shares` is a local vector
  // freed on return.
  out.set("shares",
          kFloat64Array.new_(emscripten::typed_memory_view(shares.size(), shares.data())));
  return out;
}

// The match is exact and case-sensitive: "card" is known, "Card" gives none.
std::optional<UnitPlace> unitPlaceFromText(const std::string& place) {
  if (place == "card") return UnitPlace::Card;
  if (place == "detail") return UnitPlace::Detail;
  return std::nullopt;
}

// The quoted names are what JavaScript calls, so renaming one breaks its callers, while the C++
// functions can be renamed freely. Names ending in Json take at least one argument as JSON text;
// the others take plain numbers and strings. Call this once, as embind refuses a second
// registration of the same name with the same number of arguments.
void bindRuleFunctions() {
  using emscripten::function;
  function("isDoneJson", &isDoneRule);
  function("isSkipJson", &isSkipRule);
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
