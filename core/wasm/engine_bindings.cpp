// The engine's JavaScript surface: one Store class whose methods take and give plain values and
// JSON text, and three pure functions of a number. Coarse on purpose: one call per user action
// or per view, never one per entry. Each operation has the name its C++ counterpart has; the
// large texts cross as UTF-8 bytes. Failures come back as values (false, "", null); nothing
// throws across the boundary. core/wasm/engine.d.ts describes every member.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rule_values.hpp"
#include "vorenta/demo.hpp"
#include "vorenta/import/beaver_import.hpp"
#include "vorenta/import/csv_import.hpp"
#include "vorenta/import/loop_import.hpp"
#include "vorenta/import/spreadsheet.hpp"
#include "vorenta/import/table_habit_import.hpp"
#include "vorenta/merge.hpp"
#include "vorenta/queries.hpp"
#include "vorenta/rewards.hpp"
#include "vorenta/rules.hpp"
#include "vorenta/stats.hpp"
#include "vorenta/store.hpp"

namespace vorenta {
namespace {

// A JavaScript null, undefined or number becomes no value instead of being forced into a string.
std::optional<std::string> optionalText(const emscripten::val& value) {
  if (!value.isString()) return std::nullopt;
  return value.as<std::string>();
}

/// Columns from {"date","habit","value"} (each a column index or -1); the header's guess when
/// the text is not such an object.
CsvColumns csvColumnsOf(const CsvTable& table, const std::string& columnsJson) {
  // The table must have at least one row. The guess comes first so that it can stand in for
  // whatever the given columns leave out.
  CsvColumns columns = guessCsvColumns(table.rows.front());
  const auto given = parseJson(columnsJson);
  if (!given || !given->IsObject()) return columns;
  // Falls back member by member, not for the object as a whole: {"date":2,"habit":-5} takes column
  // 2 for the date but keeps the guesses for habit and value. The value -1 is accepted, as it
  // stands for no column.
  const auto index = [&given](const char* name, int fallback) {
    const JsonValue* value = findMember(*given, name);
    return value && value->IsInt() && value->GetInt() >= -1 ? value->GetInt() : fallback;
  };
  columns.date = index("date", columns.date);
  columns.habit = index("habit", columns.habit);
  columns.value = index("value", columns.value);
  return columns;
}

// Owns one store with the queries over it, and turns JavaScript arguments into the types these
// take. Large inputs arrive in two steps: the page asks for the input buffer, fills it, then calls
// a method with the number of bytes written. Dates come as day keys and are parsed here before
// they reach the store.
class StoreBinding {
 public:
  // JavaScript passes numbers as doubles; the conversion drops any fraction.
  explicit StoreBinding(double seed) : store_(static_cast<std::uint64_t>(seed)) {}

  // Large texts cross the boundary as UTF-8 bytes in wasm memory: the page encodes straight into
  // the input buffer and decodes straight out of the output text, with no per-character copy.
  emscripten::val inputBuffer(std::size_t capacity) {
    // Resizing may move the bytes, so a view handed out earlier must not be written to after this.
    // The returned view also goes dead if wasm memory grows, so the page should fill it before
    // making another call.
    input_.resize(capacity);
    return bytesOf(input_);
  }
  std::string_view input(std::size_t length) const {
    // A length beyond the buffer is cut to its size. The result points into the buffer without
    // copying and holds until the next resize.
    return std::string_view(input_).substr(0, length);
  }

  // Separate from load because a first start is not the same as an empty text: load with length 0
  // is refused and gives false.
  void loadEmpty() { store_.load(std::nullopt); }
  // When the text is refused, load leaves the empty document behind, while importJson keeps the
  // current one.
  bool load(std::size_t length) { return store_.load(input(length)); }
  bool importJson(std::size_t length) { return store_.importJson(input(length)); }
  bool replaceFromServer(std::size_t length) { return store_.replaceFromServer(input(length)); }
  // A CSV in the input buffer, read with the columns given ("null": the ones its header names).
  std::string previewCsvImport(std::size_t length, const std::string& columnsJson) {
    // The preview reads and plans without touching the store. The columns actually used go back
    // with the plan, so the page can show them and send a corrected choice. An example of the
    // start:
    // {"ok":true,"header":["Date","Habit"],"columns":{"date":0,"habit":1,"value":-1},"plan":
    const auto table = readCsv(input(length));
    if (!table) return R"({"ok":false})";
    const CsvColumns columns = csvColumnsOf(*table, columnsJson);
    std::string out = R"({"ok":true,"header":[)";
    const auto& header = table->rows.front();
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (i > 0) out.push_back(',');
      // Header cells are free text from the user's file, and quotes or control characters in them
      // would break the JSON unless escaped.
      appendJsonString(out, header[i]);
    }
    out.append(R"(],"columns":{"date":)" + std::to_string(columns.date) + R"(,"habit":)" +
               std::to_string(columns.habit) + R"(,"value":)" + std::to_string(columns.value) +
               R"(},"plan":)");
    out.append(csvImportPlanJson(planCsvImport(*table, columns)));
    out.push_back('}');
    return out;
  }
  double applyCsvImport(std::size_t length, const std::string& columnsJson, bool replaceAll,
                        const std::string& todayKey, double nowMs) {
    // Reads and plans again from the input buffer, as nothing is kept from the preview. The page
    // has to leave the same bytes there and pass the same columns, or something other than the
    // previewed plan is applied.
    const auto table = readCsv(input(length));
    const auto today = parseDayKey(todayKey);
    // The -1 marks an unreadable table or a malformed day key, and the store is left untouched.
    if (!table || !today) return -1;
    const auto plan = planCsvImport(*table, csvColumnsOf(*table, columnsJson));
    return static_cast<double>(store_.addImportedHabits(plan.habits, replaceAll, *today,
                                                        static_cast<std::int64_t>(nowMs)));
  }
  // Another tracker's export unpacked into files, [{"path","text"}…], in the input buffer.
  std::string previewLoopImport(std::size_t length) {
    const auto files = readNamedFiles(input(length));
    // Two failures end in the same answer: a list of files that cannot be read and files that give
    // no plan.
    const auto plan = files ? planLoopImport(*files) : std::nullopt;
    if (!plan) return R"({"ok":false})";
    return R"({"ok":true,"plan":)" + csvImportPlanJson(*plan) + "}";
  }
  double applyLoopImport(std::size_t length, bool replaceAll, const std::string& todayKey,
                         double nowMs) {
    const auto files = readNamedFiles(input(length));
    return applyPlan(files ? planLoopImport(*files) : std::nullopt, replaceAll, todayKey, nowMs);
  }
  // A SQLite backup's bytes in the input buffer.
  std::string previewLoopDatabase(std::size_t length) {
    // The bytes travel with their length, so zero bytes inside the database do not end the text
    // early.
    const auto plan = planLoopDatabase(input(length));
    if (!plan) return R"({"ok":false})";
    return R"({"ok":true,"plan":)" + csvImportPlanJson(*plan) + "}";
  }
  double applyLoopDatabase(std::size_t length, bool replaceAll, const std::string& todayKey,
                           double nowMs) {
    return applyPlan(planLoopDatabase(input(length)), replaceAll, todayKey, nowMs);
  }
  // Another tracker's JSON export in the input buffer: Beaver Habit Tracker's (an object) or
  // Table Habit's (an array).
  static std::optional<CsvImportPlan> planJsonExport(std::string_view text) {
    // The two formats are tried in turn, and the second reader runs only when the first gives no
    // plan. Preview and apply both go through here, so they cannot disagree about the format.
    auto plan = planBeaverImport(text);
    return plan ? plan : planTableHabitImport(text);
  }
  std::string previewJsonExport(std::size_t length) {
    const auto plan = planJsonExport(input(length));
    if (!plan) return R"({"ok":false})";
    return R"({"ok":true,"plan":)" + csvImportPlanJson(*plan) + "}";
  }
  double applyJsonExport(std::size_t length, bool replaceAll, const std::string& todayKey,
                         double nowMs) {
    return applyPlan(planJsonExport(input(length)), replaceAll, todayKey, nowMs);
  }
  // The common last step of the imports that need no column choice. It takes the plan as an
  // optional so that callers can pass a failed one straight on, and then gives -1 without changing
  // the store. It is not registered for JavaScript.
  double applyPlan(const std::optional<CsvImportPlan>& plan, bool replaceAll,
                   const std::string& todayKey, double nowMs) {
    const auto today = parseDayKey(todayKey);
    if (!plan || !today) return -1;
    return static_cast<double>(store_.addImportedHabits(plan->habits, replaceAll, *today,
                                                        static_cast<std::int64_t>(nowMs)));
  }
  emscripten::val documentText() { return bytesOf(store_.documentText()); }
  emscripten::val exportJson() { return bytesOf(store_.exportJson()); }
  emscripten::val documentFrame() { return bytesOf(store_.documentFrame()); }
  emscripten::val dayMapText(const std::string& id) { return bytesOf(store_.dayMapText(id)); }
  emscripten::val dayMapParts(const std::string& id) { return bytesOf(store_.dayMapParts(id)); }
  // Gives pairs such as [["water",12],["old",9]], in the sequence of the placeholders in the
  // document frame. The page needs that sequence to know which day map fills which place.
  std::string dayMapRevisions() const {
    std::string out = "[";
    for (const auto& [id, revision] : store_.dayMapRevisions()) {
      // The text holds just the opening bracket before the first pair, so a size above 1 means
      // that a comma is due.
      if (out.size() > 1) out.push_back(',');
      out.push_back('[');
      appendJsonString(out, id);
      out.push_back(',');
      appendJsNumber(out, static_cast<double>(revision));
      out.push_back(']');
    }
    out.push_back(']');
    return out;
  }

  std::string habitsJson() {
    std::string out = "[";
    for (const auto& habit : store_.habits()) {
      if (out.size() > 1) out.push_back(',');
      appendHabitJson(out, habit);
    }
    out.push_back(']');
    return out;
  }
  std::string settingsJson() const { return writeJson(store_.settings()); }

  // Gives the days as readEntry understands them, under well-formed keys only. For the text as
  // stored, with unknown members and odd keys, there is dayMapText. An unknown id, or a map that
  // is not an object, gives {}.
  std::string dayMapJson(const std::string& id) const {
    std::string out = "{";
    const JsonValue* map = store_.dayMap(id);
    if (map && map->IsObject()) {
      for (const auto& day : map->GetObject()) {
        if (!parseDayKey(view(day.name))) continue;
        // The size is tested rather than a loop position because skipped keys write nothing: with
        // junk as the first key, a position would put a comma before the first real day.
        if (out.size() > 1) out.push_back(',');
        appendJsonString(out, view(day.name));
        out.push_back(':');
        appendEntryJson(out, readEntry(day.value));
      }
    }
    out.push_back('}');
    return out;
  }
  std::string entryJson(const std::string& id, const std::string& dayKey) const {
    const auto entry = store_.getEntry(id, dayKey);
    // This is the JSON text null, a string of four letters, so the page can parse the result the
    // same way in both cases.
    if (!entry) return "null";
    std::string out;
    appendEntryJson(out, *entry);
    return out;
  }

  // A double holds whole numbers exactly up to 2 to the power 53, which bounds the revisions that
  // can be told apart on the page.
  double revision(const std::string& id) const { return static_cast<double>(store_.revision(id)); }
  double documentRevision() const { return static_cast<double>(store_.documentRevision()); }
  double totalCompletionsAll() const { return store_.totalCompletionsAll(); }

  // The empty string covers both a malformed day key and fields that the store refuses.
  std::string createHabit(const std::string& fields, const std::string& todayKey, double nowMs) {
    const auto today = parseDayKey(todayKey);
    if (!today) return "";
    return store_.createHabit(fields, *today, static_cast<std::int64_t>(nowMs)).value_or("");
  }
  bool updateHabit(const std::string& id, const std::string& changes) {
    return store_.updateHabit(id, changes);
  }
  // The returned text is the undo record. The page keeps it as it is and hands it to restoreHabit,
  // which puts the habit and its days back in their old places.
  std::string removeHabit(const std::string& id) { return store_.removeHabit(id); }
  bool restoreHabit(const std::string& removed) { return store_.restoreHabit(removed); }
  void moveHabit(const std::string& id, int direction) {
    // The sign alone counts: anything below zero moves up, and zero moves down like a positive
    // number.
    store_.moveHabit(id, direction < 0 ? MoveDirection::Up : MoveDirection::Down);
  }
  bool setEntry(const std::string& id, const std::string& dayKey, const emscripten::val& entry) {
    // Held in a local because the store receives a view into it, which must stay valid until
    // setEntry returns.
    const auto text = optionalText(entry);
    return store_.setEntry(id, dayKey,
                           text ? std::optional<std::string_view>(*text) : std::nullopt);
  }
  TapResult tapToday(const std::string& id, const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    // A malformed key gives a default result and never reaches the store, so no revision changes.
    return today ? store_.tapToday(id, *today) : TapResult{};
  }
  double decrementToday(const std::string& id, const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    return today ? store_.decrementToday(id, *today) : 0;
  }
  bool updateSettings(const std::string& changes) { return store_.updateSettings(changes); }
  // A malformed first or last day, or an id list that is not an array, gives 0 with nothing
  // marked. Elements of the list that are not strings are passed over without failing the call.
  double markSkipDays(const std::string& idsJson, const std::string& firstKey,
                      const std::string& lastKey, bool alsoValued, bool apply) {
    const auto first = parseDayKey(firstKey);
    const auto last = parseDayKey(lastKey);
    const auto ids = parseJson(idsJson);
    if (!first || !last || !ids || !ids->IsArray()) return 0;
    std::vector<std::string> list;
    for (const auto& id : ids->GetArray()) {
      if (id.IsString()) list.emplace_back(view(id));
    }
    return static_cast<double>(store_.markSkipDays(list, *first, *last, alsoValued, apply));
  }
  std::string exportSpreadsheet(const std::string& separator, const std::string& headerJson) {
    SpreadsheetLayout layout;
    // Any text other than a single semicolon means a comma.
    layout.separator = separator == ";" ? ';' : ',';
    if (const auto header = parseJson(headerJson); header && header->IsArray()) {
      const auto titles = header->GetArray();
      // Bounded by both lengths, so a short list of titles leaves the remaining columns with the
      // layout's own and extra titles are ignored. An element that is not a string also keeps the
      // default for its column.
      for (std::size_t i = 0; i < layout.header.size() && i < titles.Size(); ++i) {
        if (titles[static_cast<rapidjson::SizeType>(i)].IsString()) {
          layout.header[i] = view(titles[static_cast<rapidjson::SizeType>(i)]);
        }
      }
    }
    // The namespace is required: inside the class the plain name finds this method and hides the
    // free function. The same holds for the other methods here that share a name with the function
    // they call.
    return vorenta::exportSpreadsheet(store_, layout);
  }
  bool loadDemoData(const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    return today && vorenta::loadDemoData(store_, *today);
  }

  // The rules of one day of one habit. False (or 0) for an unknown habit or a malformed key.
  bool isDone(const std::string& id, const std::string& dayKey) {
    // The rule receives the habit and the record found for the day. withDay has already dealt with
    // unknown ids and malformed keys, so the rule itself does not check for them.
    return withDay(id, dayKey, [](const HabitView& habit, const DayRecord* entry) {
      return vorenta::isDone(habit, entry);
    });
  }
  bool isSkip(const std::string& id, const std::string& dayKey) {
    return withDay(id, dayKey,
                   [](const HabitView&, const DayRecord* entry) { return vorenta::isSkip(entry); });
  }
  double partialProgress(const std::string& id, const std::string& dayKey) {
    return withDay(id, dayKey, [](const HabitView& habit, const DayRecord* entry) {
      return vorenta::partialProgress(habit, entry);
    });
  }

  // Derived figures, cached by habit revision and today (see queries.hpp). Each gives null for
  // an unknown habit id or a malformed day key.
  emscripten::val habitStats(const std::string& id, const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    if (!today) return emscripten::val::null();
    // These figures depend on neither a number of weeks nor the first weekday, so both are fixed
    // in the key. Dereferencing the query's result relies on cachedValue, which calls the function
    // only after it has found the habit.
    return cachedValue(statsValues_, id, {*today, 0, WeekStart::Monday},
                       [&] { return bindings::statsValue(*queries_.habitStats(id, *today)); });
  }
  emscripten::val gridCells(const std::string& id, const std::string& todayKey, int weeks,
                            bool weekStartsMonday) {
    const auto today = parseDayKey(todayKey);
    if (!today) return emscripten::val::null();
    const WeekStart start = weekStartOf(weekStartsMonday);
    // The key holds the clamped number of weeks while the query gets the number as given. Requests
    // for 0 and 1 week thus share one cached value, which is right only as long as the query
    // limits the number in the same way.
    return cachedValue(gridValues_, id, {*today, std::clamp(weeks, 1, kMaxGridWeeks), start}, [&] {
      return bindings::gridValue(*queries_.gridCells(id, *today, weeks, start));
    });
  }
  emscripten::val shareGridCells(const std::string& id, const std::string& todayKey,
                                 bool weekStartsMonday) {
    const auto today = parseDayKey(todayKey);
    if (!today) return emscripten::val::null();
    const WeekStart start = weekStartOf(weekStartsMonday);
    // Kept in a cache of its own: an ordinary grid of the same number of weeks would have an equal
    // key, and one kind could then be handed out for the other.
    return cachedValue(shareGridValues_, id, {*today, kShareGridWeeks, start}, [&] {
      return bindings::gridValue(*queries_.shareGridCells(id, *today, start));
    });
  }
  // Unlike the three methods above, this one and those below it build their JavaScript value anew
  // on every call. An empty result from the query becomes null.
  emscripten::val monthlyDynamics(const std::string& id, const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    const auto months = today ? queries_.monthlyDynamics(id, *today) : std::nullopt;
    return months ? bindings::monthsValue(*months) : emscripten::val::null();
  }
  emscripten::val habitAchievements(const std::string& id, const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    const auto tiles = today ? queries_.habitAchievements(id, *today) : std::nullopt;
    return tiles ? bindings::achievementsValue(*tiles) : emscripten::val::null();
  }
  emscripten::val streakAfterTap(const std::string& id, const std::string& todayKey,
                                 double todayValue) {
    const auto today = parseDayKey(todayKey);
    const auto streak = today ? queries_.streakAfterTap(id, *today, todayValue) : std::nullopt;
    // Tests whether there is a streak figure, not its size, so a streak of 0 reaches the page as 0
    // and not as null.
    return streak ? emscripten::val(*streak) : emscripten::val::null();
  }
  emscripten::val streakUnitKey(const std::string& id, const std::string& place) {
    const HabitView* habit = store_.findHabit(id);
    const auto where = bindings::unitPlaceFromText(place);
    // The place is a word that has to be one of the known ones; any other gives null, just like an
    // unknown habit.
    if (!habit || !where) return emscripten::val::null();
    return emscripten::val(std::string(vorenta::streakUnitKey(*habit, *where)));
  }
  emscripten::val overviewStats(const std::string& todayKey, bool weekStartsMonday) {
    const auto today = parseDayKey(todayKey);
    if (!today) return emscripten::val::null();
    // Spans all habits and so takes no id, which leaves a malformed day key as the one reason for
    // null.
    return bindings::overviewValue(queries_.overviewStats(*today, weekStartOf(weekStartsMonday)));
  }
  emscripten::val weeklyQuest(const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    return today ? bindings::questValue(queries_.weeklyQuest(*today)) : emscripten::val::null();
  }
  std::string motivationPhrase(const std::string& lang, int streak, const std::string& unit) {
    // Passes the store's own random generator instead of keeping another, so the seed given to the
    // constructor governs this too.
    return vorenta::motivationPhrase(languageFromCode(lang), streak, unit, store_.random());
  }

 private:
  // The return type is that of the rule, so the empty braces mean false for a yes or no rule and 0
  // for a progress figure. The nullptr in the declaration only helps to work out that type and is
  // never passed.
  template <typename Rule>
  auto withDay(const std::string& id, const std::string& dayKey, Rule rule)
      -> decltype(rule(std::declval<const HabitView&>(), nullptr)) {
    const auto day = parseDayKey(dayKey);
    const HabitView* habit = store_.findHabit(id);
    if (!day || !habit) return {};
    return rule(*habit, store_.dayIndex(id).find(*day));
  }

  // Wraps the bytes without copying, so the result is a window on wasm memory and owns nothing.
  // The page must decode it before calling the engine again, because a changed text or a grown
  // memory would leave it stale or detached.
  static emscripten::val bytesOf(std::string_view text) {
    return emscripten::val(emscripten::typed_memory_view(
        text.size(), reinterpret_cast<const unsigned char*>(text.data())));
  }

  static WeekStart weekStartOf(bool weekStartsMonday) {
    return weekStartsMonday ? WeekStart::Monday : WeekStart::Sunday;
  }

  // The JavaScript values of the hottest queries are kept too: building them costs more than
  // the figures themselves, and a render after one check-in then crosses the boundary only for
  // the habit that changed. A cached value is handed out again as the same object.
  struct ValueKey {
    // Holds what a figure depends on besides the habit's own data. A new argument that affects a
    // cached result has to become a field here, or the cache would return a value made for another
    // argument.
    Day today = 0;
    int weeks = 0;
    WeekStart weekStart = WeekStart::Monday;
    friend bool operator==(const ValueKey&, const ValueKey&) = default;
  };
  // Undefined marks a slot that has been created but not filled yet, which a revision of 0 and a
  // default key could not tell apart from a real match.
  struct CachedValue {
    std::uint64_t revision = 0;
    ValueKey key;
    emscripten::val value = emscripten::val::undefined();
  };
  using ValueCache = std::unordered_map<std::string, CachedValue>;

  // Each cache has one slot per habit id. A slot is reused when revision and key both match;
  // otherwise the value is made again and replaces the old one. Switching a grid between 12 and 20
  // weeks therefore rebuilds it at each switch.
  template <typename Make>
  emscripten::val cachedValue(ValueCache& cache, const std::string& id, const ValueKey& key,
                              Make make) {
    // Any change of a habit, its removal included, and any load give it a new revision, so a hit
    // needs no lookup of the habit itself.
    const std::uint64_t revision = store_.revision(id);
    // The page receives the same object each time, so it can compare by identity to see that
    // nothing changed, and must not alter what it gets.
    if (const auto hit = cache.find(id); hit != cache.end() && hit->second.revision == revision &&
                                         hit->second.key == key &&
                                         !hit->second.value.isUndefined()) {
      return hit->second.value;
    }
    // Comes before the slot is created, so an unknown id leaves no entry behind, and before make,
    // which relies on the habit being there.
    if (!store_.findHabit(id)) return emscripten::val::null();
    // Slots of removed habits are cleared in bulk, not at each removal. With 10 habits the sweep
    // starts once the cache holds more than 26 entries. It runs before the reference below is
    // taken, which the erasing could otherwise invalidate.
    if (cache.size() > store_.habits().size() + 16) dropRemoved(cache);
    // The value is stored before its revision and key, so the slot does not claim to be current
    // until there is a value that fits.
    CachedValue& cached = cache[id];
    cached.value = make();
    cached.revision = revision;
    cached.key = key;
    return cached.value;
  }
  void dropRemoved(ValueCache& cache) {
    // Goes by whether the habit still exists, not by age, so a living habit keeps its slot even if
    // its value is out of date; the next request replaces that.
    std::erase_if(cache, [&](const auto& item) { return !store_.findHabit(item.first); });
  }

  // Must be declared before queries_, because members are initialised in the order of declaration
  // and queries_ is built from this one.
  HabitStore store_;
  RuleQueries queries_{store_};
  ValueCache statsValues_;
  ValueCache gridValues_;
  ValueCache shareGridValues_;
  // Shared by every method that takes a length. It is not emptied after use, which is what lets a
  // preview and the apply after it read the same bytes.
  std::string input_;
};

emscripten::val levelForTotalBinding(double total, const std::string& lang) {
  return bindings::levelValue(levelForTotal(total, languageFromCode(lang)));
}
emscripten::val levelUpBinding(double total, const std::string& lang) {
  // Null tells the page that this total brings no new level, whereas levelForTotal gives a level
  // for any total.
  const auto level = levelUpAt(total, languageFromCode(lang));
  return level ? bindings::levelValue(*level) : emscripten::val::null();
}
int wholePercentBinding(double rate) {
  return wholePercent(rate);
}
// A base that is not a document (the empty text included) counts as none.
std::string mergeDocumentsBinding(const std::string& base, const std::string& local,
                                  const std::string& other) {
  // The empty string reports that no merge was possible. It cannot be mistaken for a result, since
  // a document is at least an object and never empty text.
  const auto merged = mergeDocuments(base, local, other);
  return merged ? merged->text : std::string();
}
// Does the same merge but returns an object, with flags for what happened to the other side and
// the number of conflicts beside the text. Failure is null here, not an empty string.
emscripten::val mergeDocumentsReportBinding(const std::string& base, const std::string& local,
                                            const std::string& other) {
  const auto merged = mergeDocuments(base, local, other);
  if (!merged) return emscripten::val::null();
  emscripten::val out = emscripten::val::object();
  out.set("document", merged->text);
  out.set("tookOther", merged->report.tookOther);
  out.set("changedOther", merged->report.changedOther);
  out.set("conflicts", static_cast<double>(merged->report.conflicts));
  return out;
}

}  // namespace
}  // namespace vorenta

// Registers the names when the module loads. The quoted strings are what the page calls, so a C++
// method can be renamed freely, but a changed string breaks the callers. A method missing from the
// list stays invisible to JavaScript.
EMSCRIPTEN_BINDINGS(vorenta_engine) {
  using namespace emscripten;
  using vorenta::StoreBinding;
  // Registered as a value, so a tap result is copied into an ordinary JavaScript object that needs
  // no freeing. Without this, tapToday would fail when called, as its return type would be unknown
  // to the binding.
  value_object<vorenta::TapResult>("TapResult")
      .field("value", &vorenta::TapResult::value)
      .field("completedNow", &vorenta::TapResult::completedNow);
  vorenta::bindings::bindValueObjects();
  function("levelForTotal", &vorenta::levelForTotalBinding);
  function("levelUp", &vorenta::levelUpBinding);
  function("wholePercent", &vorenta::wholePercentBinding);
  function("mergeDocuments", &vorenta::mergeDocumentsBinding);
  function("mergeDocumentsReport", &vorenta::mergeDocumentsReportBinding);
  // An instance lives on the wasm heap and is not freed with its JavaScript handle, so the page
  // has to call delete() on a store it no longer needs. The views it handed out end with it.
  class_<StoreBinding>("Store")
      .constructor<double>()
      .function("inputBuffer", &StoreBinding::inputBuffer)
      .function("loadEmpty", &StoreBinding::loadEmpty)
      .function("load", &StoreBinding::load)
      .function("importJson", &StoreBinding::importJson)
      .function("replaceFromServer", &StoreBinding::replaceFromServer)
      .function("previewCsvImport", &StoreBinding::previewCsvImport)
      .function("applyCsvImport", &StoreBinding::applyCsvImport)
      .function("previewLoopImport", &StoreBinding::previewLoopImport)
      .function("applyLoopImport", &StoreBinding::applyLoopImport)
      .function("previewLoopDatabase", &StoreBinding::previewLoopDatabase)
      .function("applyLoopDatabase", &StoreBinding::applyLoopDatabase)
      .function("previewJsonExport", &StoreBinding::previewJsonExport)
      .function("applyJsonExport", &StoreBinding::applyJsonExport)
      .function("documentText", &StoreBinding::documentText)
      .function("exportJson", &StoreBinding::exportJson)
      .function("documentFrame", &StoreBinding::documentFrame)
      .function("dayMapText", &StoreBinding::dayMapText)
      .function("dayMapParts", &StoreBinding::dayMapParts)
      .function("dayMapRevisions", &StoreBinding::dayMapRevisions)
      .function("habitsJson", &StoreBinding::habitsJson)
      .function("settingsJson", &StoreBinding::settingsJson)
      .function("dayMapJson", &StoreBinding::dayMapJson)
      .function("entryJson", &StoreBinding::entryJson)
      .function("revision", &StoreBinding::revision)
      .function("documentRevision", &StoreBinding::documentRevision)
      .function("totalCompletionsAll", &StoreBinding::totalCompletionsAll)
      .function("createHabit", &StoreBinding::createHabit)
      .function("updateHabit", &StoreBinding::updateHabit)
      .function("removeHabit", &StoreBinding::removeHabit)
      .function("restoreHabit", &StoreBinding::restoreHabit)
      .function("moveHabit", &StoreBinding::moveHabit)
      .function("setEntry", &StoreBinding::setEntry)
      .function("tapToday", &StoreBinding::tapToday)
      .function("decrementToday", &StoreBinding::decrementToday)
      .function("updateSettings", &StoreBinding::updateSettings)
      .function("markSkipDays", &StoreBinding::markSkipDays)
      .function("exportSpreadsheet", &StoreBinding::exportSpreadsheet)
      .function("loadDemoData", &StoreBinding::loadDemoData)
      .function("isDone", &StoreBinding::isDone)
      .function("isSkip", &StoreBinding::isSkip)
      .function("partialProgress", &StoreBinding::partialProgress)
      .function("habitStats", &StoreBinding::habitStats)
      .function("gridCells", &StoreBinding::gridCells)
      .function("shareGridCells", &StoreBinding::shareGridCells)
      .function("monthlyDynamics", &StoreBinding::monthlyDynamics)
      .function("habitAchievements", &StoreBinding::habitAchievements)
      .function("streakAfterTap", &StoreBinding::streakAfterTap)
      .function("streakUnitKey", &StoreBinding::streakUnitKey)
      .function("overviewStats", &StoreBinding::overviewStats)
      .function("weeklyQuest", &StoreBinding::weeklyQuest)
      .function("motivationPhrase", &StoreBinding::motivationPhrase);
}
