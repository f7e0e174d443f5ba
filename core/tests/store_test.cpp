/*
 * Drives a habit store through loading, changes, import and export, and judges it largely by the
 * exact text of its JSON document. A typical test builds a store from a JSON literal, calls a few
 * changing methods, then reads back habit views, day entries or the document text. Texts are
 * compared character by character, so member order counts as much as content. Several tests also
 * set the store's text against a full write of its document tree, which ties the two together
 * after a change. The day, the clock and most seeds are fixed, so results repeat. The larger
 * stored document is shared, and changing its values shifts the expected numbers of many tests.
 */
#include "vorenta/store.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorenta {
namespace {

// The parse gives an optional, and dereferencing it is valid because the literal is a well-formed
// key. This day must stay the one that the stored documents below use as today, or the tap tests
// would start from an empty day.
const Day kToday = *parseDayKey("2025-06-11");
// Milliseconds since the epoch. The id test at the end relies on this very number, since it
// expects its base 36 digits.
constexpr std::int64_t kNow = 1749632400000;  // 2025-06-11 09:00 UTC

// The exact compact text, with members and settings in the order in which the store writes them. A
// new default setting has to be added here and in the load and import tests that spell out the
// completed settings.
constexpr const char* kEmptyDocument =
    R"({"version":1,"habits":[],"entries":{},"settings":{"theme":"dark","lang":"ru",)"
    R"("weekStartsMonday":true,"notificationsEnabled":false,"motivationEnabled":true,)"
    R"("showStreaks":true,"showCardGrid":true,"gridLabels":true}})";

// Two habits (one archived) with unknown members at every level.
constexpr const char* kStored = R"({
  "version": 1,
  "habits": [
    {"name": "Вода", "targetValue": 8, "id": "water", "order": 0, "createdAt": "2025-06-01",
     "archived": false, "futureField": {"x": 1}},
    {"name": "Old", "id": "old", "order": 1, "createdAt": "2025-01-01", "archived": true}
  ],
  "entries": {
    "water": {"2025-06-10": {"value": 8, "mood": "good"}, "2025-06-11": {"value": 3, "note": "утро"}},
    "old": {"2025-01-02": {"value": 2}, "2025-01-03": {"value": 5, "skip": true}},
    "ghost": {"2025-01-02": {"value": 4}}
  },
  "settings": {"lang": "en", "extraSetting": [1, 2]},
  "syncMeta": {"device": "laptop"}
})";

// The result of the load is dropped, so a literal with a mistake in it would silently give the
// empty document. The fixed seed keeps generated ids the same from run to run.
HabitStore storeWith(const char* text) {
  HabitStore store(7);
  store.load(text);
  return store;
}

// Having no stored text is a normal first start and loads with true, whereas a text that cannot be
// used gives the same empty document but false, as the next test shows.
TEST(Store, FreshStoreHoldsTheEmptyDocument) {
  HabitStore store;
  EXPECT_TRUE(store.load(std::nullopt));
  EXPECT_EQ(store.documentText(), kEmptyDocument);
  EXPECT_TRUE(store.habits().empty());
}

// The rows cover empty text, broken JSON, a root that is not an object, a version that is another
// number or a string, and habits or entries that are missing or of the wrong type. After each
// refusal the store must still hold a usable document.
TEST(Store, InvalidStoredTextGivesTheEmptyDocument) {
  for (const char* text :
       {"", "not json", "[]", "null", "42", R"({"version":2,"habits":[],"entries":{}})",
        R"({"version":"1","habits":[],"entries":{}})", R"({"version":1,"habits":{},"entries":{}})",
        R"({"version":1,"habits":[],"entries":null})", R"({"version":1,"habits":[],"entries":[]})",
        R"({"version":1,"entries":{}})"}) {
    // A new store for each text, so that the empty document cannot be left over from the row
    // before.
    HabitStore store(7);
    EXPECT_FALSE(store.load(text)) << text;
    EXPECT_EQ(store.documentText(), kEmptyDocument) << text;
  }
}

TEST(Store, LoadCompletesSettingsAndKeepsUnknownMembers) {
  // The one setting given keeps its value and its first place, and the missing ones follow it in
  // default order. The unknown member x stays behind the settings, where it stood.
  HabitStore store =
      storeWith(R"({"version":1,"habits":[],"entries":{},"settings":{"theme":"light"},"x":true})");
  EXPECT_EQ(store.documentText(),
            R"({"version":1,"habits":[],"entries":{},"settings":{"theme":"light","lang":"ru",)"
            R"("weekStartsMonday":true,"notificationsEnabled":false,"motivationEnabled":true,)"
            R"("showStreaks":true,"showCardGrid":true,"gridLabels":true},"x":true})");
  // A document without settings gets them appended, as object spread would.
  HabitStore bare = storeWith(R"({"habits":[],"version":1,"entries":{}})");
  // Searching backwards from position 0 can match only at the very start, so this checks a prefix.
  // Loading keeps the order of the text, here habits before version, unlike an import, which puts
  // the members in a fixed order.
  EXPECT_EQ(bare.documentText().rfind(R"({"habits":[],"version":1,"entries":{},"settings":{)", 0),
            0u);
}

// The three changes touch a day map, a habit record and the settings, which are the places where a
// rewrite from known fields alone would lose something. The ghost day map belongs to no habit and
// has to stay as well.
TEST(Store, UnknownMembersSurviveChangesAndExport) {
  HabitStore store = storeWith(kStored);
  store.tapToday("water", kToday);
  store.updateHabit("water", R"({"name":"Пить воду"})");
  store.updateSettings(R"({"theme":"light"})");
  const std::string text(store.documentText());
  for (const char* kept :
       {R"("futureField":{"x":1})", R"("mood":"good")", R"("extraSetting":[1,2])",
        R"("syncMeta":{"device":"laptop"})", R"("ghost":{)"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  }
  // The export is indented by two spaces a level, while the document text searched above is
  // compact.
  EXPECT_NE(store.exportJson().find("\"syncMeta\": {\n    \"device\": \"laptop\"\n  }"),
            std::string::npos);
}

// With a target of 1 the tap works as a switch: 0 becomes 1 and completes the day, and the next
// tap takes 1 back to 0.
TEST(Store, TapTodayTogglesASimpleHabit) {
  HabitStore store;
  store.load(std::nullopt);
  const auto id = *store.createHabit(R"({"name":"Зарядка","targetValue":1})", kToday, kNow);
  TapResult tap = store.tapToday(id, kToday);
  EXPECT_EQ(tap.value, 1);
  EXPECT_TRUE(tap.completedNow);
  EXPECT_EQ(store.getEntry(id, "2025-06-11")->value, 1);
  tap = store.tapToday(id, kToday);
  EXPECT_EQ(tap.value, 0);
  EXPECT_FALSE(tap.completedNow);
  EXPECT_FALSE(store.getEntry(id, "2025-06-11"));  // an entry that carries nothing is removed
}

// Completion is reported at the tap that reaches the target and not again beyond it: 7 to 8 gives
// true, 8 to 9 gives false although the day is still done. The value is not capped at the target.
TEST(Store, TapTodayCountsAQuantityHabitUp) {
  HabitStore store = storeWith(kStored);
  struct Step {
    double value;
    bool completed;
  };
  // Today starts at 3 of 8.
  for (const Step step : {Step{4, false}, Step{5, false}, Step{6, false}, Step{7, false},
                          Step{8, true}, Step{9, false}}) {
    const TapResult tap = store.tapToday("water", kToday);
    EXPECT_EQ(tap.value, step.value);
    EXPECT_EQ(tap.completedNow, step.completed) << step.value;
  }
  EXPECT_EQ(store.getEntry("water", "2025-06-11")->note, "утро");  // the note stays
}

// The tap counts from 0 to 1 and lifts the skip in the same step. The member is set to false
// rather than taken out, which the text check pins down.
TEST(Store, TapOnASkippedDayClearsTheMark) {
  HabitStore store = storeWith(
      R"({"version":1,"habits":[{"id":"h","targetValue":1}],"entries":{"h":{"2025-06-11":{"value":0,"skip":true}}}})");
  const TapResult tap = store.tapToday("h", kToday);
  EXPECT_EQ(tap.value, 1);
  EXPECT_TRUE(tap.completedNow);
  EXPECT_FALSE(store.getEntry("h", "2025-06-11")->skip);
  EXPECT_NE(store.documentText().find(R"("2025-06-11":{"value":1,"skip":false})"),
            std::string::npos);
}

// Going from 1 to 0 leaves nothing in the entry, so it is removed. The second call starts from a
// missing entry, still gives 0, and must neither go negative nor create an entry.
TEST(Store, DecrementTodayStopsAtZero) {
  HabitStore store = storeWith(
      R"({"version":1,"habits":[{"id":"h","targetValue":8}],"entries":{"h":{"2025-06-11":{"value":1}}}})");
  EXPECT_EQ(store.decrementToday("h", kToday), 0);
  EXPECT_FALSE(store.getEntry("h", "2025-06-11"));
  EXPECT_EQ(store.decrementToday("h", kToday), 0);
  EXPECT_FALSE(store.getEntry("h", "2025-06-11"));
}

// A value above zero, a note that is not empty or a skip mark is enough to keep an entry. A
// negative or non-numeric value counts as nothing.
TEST(Store, SetEntryStoresOnlyEntriesThatCarrySomething) {
  HabitStore store = storeWith(kStored);
  struct Row {
    const char* entry;
    bool stored;
  };
  // The rows share one store and one day, so their order matters: the row with -2 follows a stored
  // skip and thereby also proves that an empty entry clears the old one. The final null does the
  // same to the stored 2.
  for (const Row row :
       {Row{R"({"value":0,"note":""})", false}, Row{R"({"value":0,"note":"заметка"})", true},
        Row{R"({"value":0,"skip":true})", true}, Row{R"({"value":-2})", false},
        Row{R"({"value":"abc"})", false}, Row{R"({"value":2})", true}, Row{"null", false}}) {
    // The call succeeds even when nothing ends up stored. False is kept for a malformed day key or
    // an entry of the wrong type, as the last two checks show.
    EXPECT_TRUE(store.setEntry("water", "2025-06-05", row.entry));
    EXPECT_EQ(store.getEntry("water", "2025-06-05").has_value(), row.stored) << row.entry;
  }
  // The new entry replaces the old one whole.
  store.setEntry("water", "2025-06-10", R"({"value":1})");
  // The word occurs only in the entry just overwritten, so its absence shows that old members are
  // not merged into the new entry.
  EXPECT_EQ(store.documentText().find("mood"), std::string::npos);
  EXPECT_FALSE(store.setEntry("water", "2025-6-5", R"({"value":1})"));
  EXPECT_FALSE(store.setEntry("water", "2025-06-05", "[1]"));
}

// The id, order, creation day and archived flag come from the store, whatever the caller's fields
// say. The name and other fields are the caller's to choose.
TEST(Store, CreateHabitOverridesIdentityMembers) {
  HabitStore store = storeWith(kStored);
  const auto id = store.createHabit(
      R"({"name":"Читать","id":"mine","order":99,"createdAt":"2000-01-01","archived":true})",
      kToday, kNow);
  ASSERT_TRUE(id);
  const HabitView* habit = store.findHabit(*id);
  ASSERT_NE(habit, nullptr);
  EXPECT_NE(habit->id, "mine");
  EXPECT_EQ(habit->order, 2);  // the number of habits before, archived ones counted
  EXPECT_EQ(habit->createdAtText, "2025-06-11");
  EXPECT_FALSE(habit->archived);
  // Fields that are not a JSON object give no id.
  EXPECT_FALSE(store.createHabit("[]", kToday, kNow));
}

// The new order is the number of habits, not the highest order plus one. Three habits get 0, 1 and
// 2; removing the middle one leaves two, so the next gets 2 again. Code that sorts by order must
// therefore cope with ties.
TEST(Store, OrderAfterDeletionMayRepeat) {
  HabitStore store;
  store.load(std::nullopt);
  for (const char* name : {"a", "b", "c"}) {
    store.createHabit(std::string(R"({"name":")") + name + "\"}", kToday, kNow);
  }
  store.removeHabit(store.habits()[1].id);
  const auto id = *store.createHabit(R"({"name":"d"})", kToday, kNow);
  EXPECT_EQ(store.findHabit(id)->order, 2);
}

// The id and creation day in the changes are ignored without refusing the rest, so the archived
// flag in the same object still takes effect.
TEST(Store, UpdateHabitNeverChangesIdentity) {
  HabitStore store = storeWith(kStored);
  store.updateHabit("water", R"({"id":"other","createdAt":"1999-01-01","archived":true})");
  const HabitView* habit = store.findHabit("water");
  ASSERT_NE(habit, nullptr);
  EXPECT_EQ(habit->createdAtText, "2025-06-01");
  EXPECT_TRUE(habit->archived);
}

TEST(Store, RemoveHabitRemovesItsDays) {
  HabitStore store = storeWith(kStored);
  store.removeHabit("water");
  EXPECT_EQ(store.findHabit("water"), nullptr);
  EXPECT_EQ(store.dayMap("water"), nullptr);
  // Searching with the quotes covers both places the id could remain, as a habit's id and as a key
  // in entries.
  EXPECT_EQ(store.documentText().find("\"water\""), std::string::npos);
}

// The text returned by the removal holds enough to undo it: the records with their places, and the
// day map with its own.
TEST(Store, RestoreHabitPutsBackExactlyWhatWasRemoved) {
  // The first habit, whose day map is not the first in `entries`, and a duplicate record of one
  // id further on: each goes back to its own place, unknown members and all.
  const char* const kCases[] = {
      kStored,
      R"({"version":1,"habits":[{"id":"a"},{"id":"b","x":[1]},{"id":"a","dup":true}],
          "entries":{"b":{},"a":{"2025-06-01":{"value":1,"note":"n"}},"z":7}})",
      R"({"version":1,"habits":[{"id":"b"},{"id":"a"}],"entries":{"b":{}}})",  // a: no days
  };
  for (const char* text : kCases) {
    HabitStore store = storeWith(text);
    // Picks the habit to remove: water in the first case, a in the second, which is there twice,
    // and in the third a again, since the front habit there is b and the case is about a habit
    // without days.
    const std::string id = store.habits().front().id == "b" ? "a" : store.habits().front().id;
    const std::string before(store.documentText());
    const std::string removed = store.removeHabit(id);
    EXPECT_NE(store.documentText(), before);
    ASSERT_TRUE(store.restoreHabit(removed)) << removed;
    EXPECT_EQ(store.documentText(), before) << text;
    // Equality with the earlier text could come from the cached text alone, so the tree is written
    // out too.
    EXPECT_EQ(store.documentText(), writeJson(store.document()));
    // Its id is taken again: a second restore is refused and changes nothing.
    EXPECT_FALSE(store.restoreHabit(removed));
    EXPECT_EQ(store.documentText(), before);
  }
}

// The rows show the shape that is required: at least one pair of place and record, places not
// negative, one id shared by all records, and no day map already standing under that id. A refusal
// must leave the text as it was.
TEST(Store, RestoreHabitRefusesWhatNoRemovalGave) {
  HabitStore store = storeWith(kStored);
  const std::string before(store.documentText());
  for (const char* text :
       {"", "[]", R"({"habits":[],"entriesAt":-1,"days":null})",
        R"({"habits":[[0,{"id":"x"}],[1,{"id":"y"}]],"entriesAt":-1,"days":null})",
        R"({"habits":[[-1,{"id":"x"}]],"entriesAt":-1,"days":null})",
        R"({"habits":[[0,{"name":"no id"}]],"entriesAt":-1,"days":null})",
        R"({"habits":[[0,{"id":"ghost"}]],"entriesAt":0,"days":{}})"}) {  // ghost's days remain
    EXPECT_FALSE(store.restoreHabit(text)) << text;
    EXPECT_EQ(store.documentText(), before);
  }
  // Places beyond the end of today's arrays go at their ends.
  ASSERT_TRUE(store.restoreHabit(R"({"habits":[[40,{"id":"x"}]],"entriesAt":9,"days":{}})"));
  EXPECT_EQ(store.habits().back().id, "x");
  EXPECT_NE(store.documentText().find(R"("ghost":{"2025-01-02":{"value":4}},"x":{})"),
            std::string::npos);
}

// A move exchanges the order values of two habits and leaves the array itself alone. Moving c up
// passes over the archived b and swaps with a: c goes from 2 to 0 and a from 0 to 2.
TEST(Store, MoveHabitSwapsWithTheNonArchivedNeighbour) {
  HabitStore store = storeWith(R"({"version":1,"habits":[
    {"id":"a","order":0},{"id":"b","order":1,"archived":true},{"id":"c","order":2},{"id":"d","order":2}],
    "entries":{}})");
  // Lists the habits in the sequence habits() gives, so the expected strings show changed order
  // values beside unchanged places.
  const auto orders = [&store] {
    std::string out;
    for (const auto& habit : store.habits())
      out += habit.id + "=" + std::to_string(int(habit.order)) + " ";
    return out;
  };
  store.moveHabit("c", MoveDirection::Up);  // skips the archived b
  EXPECT_EQ(orders(), "a=2 b=1 c=0 d=2 ");
  const auto before = store.documentRevision();
  store.moveHabit("c",
                  MoveDirection::Up);  // already first: nothing moves, yet it counts as a change
  EXPECT_EQ(orders(), "a=2 b=1 c=0 d=2 ");
  EXPECT_GT(store.documentRevision(), before);
  // By now c has 0 while a and d both have 2. The tie is settled by array position, which puts d
  // after a and so last.
  store.moveHabit("d", MoveDirection::Down);  // last (equal orders keep array order)
  EXPECT_EQ(orders(), "a=2 b=1 c=0 d=2 ");
  store.moveHabit("nobody", MoveDirection::Down);
  EXPECT_EQ(orders(), "a=2 b=1 c=0 d=2 ");
}

// A refused import keeps the current document, in contrast to a refused load, which leaves the
// empty one.
TEST(Store, ImportReplacesEverythingOrRefusesWithoutChange) {
  HabitStore store = storeWith(kStored);
  const std::string before(store.documentText());
  for (const char* text : {"{", R"({"version":"1","habits":[],"entries":{}})",
                           R"({"version":1,"habits":[],"entries":null})", R"([1])"}) {
    EXPECT_FALSE(store.importJson(text)) << text;
    EXPECT_EQ(store.documentText(), before);
  }
  ASSERT_TRUE(store.importJson(
      R"({"extra":1,"entries":{},"habits":[],"version":1,"settings":{"theme":"light","lang":"en"}})"));
  // The import writes version, habits, entries and settings first and the unknown members after
  // them, whatever order the text had, and it fills in the missing settings.
  EXPECT_EQ(store.documentText(),
            R"({"version":1,"habits":[],"entries":{},"settings":{"theme":"light","lang":"en",)"
            R"("weekStartsMonday":true,"notificationsEnabled":false,"motivationEnabled":true,)"
            R"("showStreaks":true,"showCardGrid":true,"gridLabels":true},"extra":1})");
}

TEST(Store, TotalCompletionsCountsArchivedAndOrphanedButNotSkipped) {
  HabitStore store = storeWith(kStored);
  // Water gives 8 and 3, the archived habit 2, and the ghost days 4, which makes 17. The value 5
  // of the archived habit is left out because that day is marked as skipped.
  EXPECT_EQ(store.totalCompletionsAll(), 8 + 3 + 2 + 4);
}

TEST(Store, IncrementalTextEqualsAFullWrite) {
  HabitStore store = storeWith(kStored);
  // Without this call there would be no earlier text for the following changes to build on, and
  // the comparison would say little about updating it.
  store.documentText();  // fill the cache
  store.tapToday("water", kToday);
  store.setEntry("old", "2025-01-04", R"({"value":1})");
  // This id has days but no habit record, so the removal is tried on a day map alone.
  store.removeHabit("ghost");
  store.createHabit(R"({"name":"new"})", kToday, kNow);
  EXPECT_EQ(store.documentText(), writeJson(store.document()));
  store.importJson(kStored);
  EXPECT_EQ(store.documentText(), writeJson(store.document()));
}

TEST(Store, DayIndexFollowsChangesAndIgnoresMalformedKeys) {
  // Four keys are stored and three count: junk is not a day. The keys stand out of order and two
  // entries are malformed, which the index has to sort and read as empty days.
  HabitStore store = storeWith(
      R"({"version":1,"habits":[{"id":"h"}],"entries":{"h":{"2025-06-03":{"value":1},"junk":{"value":1},"2025-06-01":{"value":"x","skip":"yes"},"2025-06-02":7}}})");
  const DayIndex& index = store.dayIndex("h");
  ASSERT_EQ(index.records().size(), 3u);
  EXPECT_EQ(toDayKey(index.records()[0].day), "2025-06-01");  // sorted
  EXPECT_EQ(index.records()[0].value, 0);                     // a non-numeric value counts as 0
  EXPECT_FALSE(index.records()[0].skip);                      // only a boolean true is a skip
  EXPECT_EQ(index.records()[1].value, 0);  // an entry that is not an object is empty
  const auto revision = store.revision("h");
  // The tapped day is new to the map, so the index must grow from three records to four. It is
  // asked for again below instead of being read through the earlier reference.
  store.tapToday("h", *parseDayKey("2025-06-04"));
  EXPECT_GT(store.revision("h"), revision);
  EXPECT_EQ(store.dayIndex("h").records().size(), 4u);
}

TEST(Store, HabitsWithMissingOrWrongMembersReadAsDefaults) {
  // Of the four array elements only the last has an id, so it is the only habit seen. Its target
  // is a string and falls back to 1, the number among the reminders is dropped, and an archived
  // flag that is not a boolean reads as false.
  HabitStore store = storeWith(
      R"({"version":1,"habits":[42,null,{"name":"no id"},{"id":"h","targetValue":"8","reminders":["09:00",5],"archived":"yes"}],"entries":{"h":[]}})");
  ASSERT_EQ(store.habits().size(), 1u);
  const HabitView& habit = store.habits()[0];
  EXPECT_EQ(habit.targetValue, 1);
  EXPECT_EQ(habit.reminders, std::vector<std::string>{"09:00"});
  EXPECT_FALSE(habit.archived);
  EXPECT_EQ(habit.order, 3);                        // its position, when order is missing
  EXPECT_EQ(store.tapToday("h", kToday).value, 1);  // a malformed day map is started anew
}

// The list is read as whole numbers from 1 to 7, sorted and without repeats: 0, 8, 2.5, the string
// and the null fall out, and 5, 1, 3, 3 becomes 1, 3, 5.
TEST(Store, ChosenWeekdaysAreReadAsStoredAndWrittenOnlyWhereTheyAre) {
  HabitStore store = storeWith(R"({"version":1,"habits":[
    {"id":"mwf","goalType":"weekdays","weekdays":[5,1,3,3,0,8,2.5,"4",null]},
    {"id":"none","goalType":"weekdays","weekdays":"Mon"},
    {"id":"kept","goalType":"daily","weekdays":[6,7]},
    {"id":"old","goalType":"daily"}],"entries":{}})");
  const auto view = [&](const char* id) { return *store.findHabit(id); };
  EXPECT_EQ(view("mwf").weekdays, (std::vector<int>{1, 3, 5}));
  // Weekday d is bit d - 1, so 1, 3 and 5 set bits 0, 2 and 4.
  EXPECT_EQ(view("mwf").dueWeekdays, 0b0010101);
  EXPECT_EQ(view("none").dueWeekdays, kEveryWeekday);  // nothing chosen: every day is due
  // Another goal type keeps the list (the editor may switch back) but every day is due.
  EXPECT_EQ(view("kept").weekdays, (std::vector<int>{6, 7}));
  EXPECT_EQ(view("kept").dueWeekdays, kEveryWeekday);
  const auto written = [&](const char* id) {
    std::string out;
    appendHabitJson(out, view(id));
    return out;
  };
  EXPECT_NE(written("mwf").find(R"("goalTimes":1,"weekdays":[1,3,5],)"), std::string::npos);
  // The stored member was a string, yet it was present, so it is written back as an empty list.
  // Presence decides whether the member is written, not whether days were chosen.
  EXPECT_NE(written("none").find(R"("weekdays":[],)"), std::string::npos);
  EXPECT_EQ(written("old").find("weekdays"), std::string::npos);  // older habits unchanged
  // A new habit without chosen days gets no such member.
  HabitStore fresh = storeWith(kEmptyDocument);
  ASSERT_TRUE(fresh.createHabit(R"({"name":"x","goalType":"daily"})", kToday, kNow));
  EXPECT_EQ(std::string(fresh.documentText()).find("weekdays"), std::string::npos);
}

// Eight characters of time and six random ones make 14. The time part is fixed by the clock
// argument, so a second generator with the same seed must give the same id in full.
TEST(Store, NewHabitIdIsTimeThenSixRandomCharacters) {
  Random random(1);
  const std::string id = newHabitId(kNow, random);
  EXPECT_EQ(id.size(), 14u);
  EXPECT_EQ(id.substr(0, 8), "mbrpyg00");  // 1749632400000 in base 36
  for (const char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
  Random same(1);
  EXPECT_EQ(newHabitId(kNow, same), id);
}

}  // namespace
}  // namespace vorenta

namespace vorenta {
namespace {

// The frame is the document with one placeholder character where each day map belongs. Filling the
// placeholders in turn with the day map texts must give the whole document, so a caller can keep
// the parts separately.
TEST(Store, FrameAndDayMapTextsAssembleTheDocument) {
  HabitStore store = storeWith(kStored);
  store.tapToday("water", kToday);
  // Copied into a string of its own, so the later calls on the store cannot affect what the loop
  // reads.
  const std::string frame(store.documentFrame());
  const auto revisions = store.dayMapRevisions();
  // Water, old and ghost: a day map counts even when no habit owns it.
  ASSERT_EQ(revisions.size(), 3u);
  EXPECT_EQ(revisions[0].first, "water");
  EXPECT_GT(revisions[0].second, revisions[1].second);  // only the tapped habit moved on
  std::string assembled;
  std::size_t part = 0;
  for (const char c : frame) {
    if (c == kDayMapPlaceholder) {
      // The list of revisions must run in the same sequence as the placeholders, because position
      // is all that links the two.
      assembled += store.dayMapText(revisions[part++].first);
    } else {
      assembled.push_back(c);
    }
  }
  EXPECT_EQ(part, revisions.size());
  EXPECT_EQ(assembled, writeJson(store.document()));
}

// A new part begins wherever the month differs from that of the key before, and each part is a
// complete JSON object. Months are not gathered together, so the same month may occur in several
// parts and joining them keeps the stored order.
TEST(Store, DayMapPartsSplitAtEachChangeOfMonthAndKeepTheOrder) {
  struct Case {
    const char* name;
    const char* dayMap;
    std::vector<std::string> parts;
  };
  // In the long case the malformed x cuts June 2025 into two parts, and June 2024 starts another
  // because the year counts too. The escaped null character in the note has to stay an escape
  // within its part. A value that is not an object comes back whole as one part.
  const std::vector<Case> cases = {
      {"none", nullptr, {"{}"}},
      {"empty", "{}", {"{}"}},
      {"not an object", "[1,2]", {"[1,2]"}},
      {"one month",
       R"({"2025-06-10":{"value":1},"2025-06-11":{"value":2}})",
       {R"({"2025-06-10":{"value":1},"2025-06-11":{"value":2}})"}},
      {"runs of months, an earlier one again at the end, malformed keys kept in place",
       R"({"2025-05-31":{"value":1},"2025-06-01":{"value":1,"note":"a\u0000b"},"x":{},)"
       R"("2025-06-02":{"skip":true},"2025-06-03":{},"2024-06-05":{"value":3}})",
       {R"({"2025-05-31":{"value":1}})", R"({"2025-06-01":{"value":1,"note":"a\u0000b"}})",
        R"({"x":{}})", R"({"2025-06-02":{"skip":true},"2025-06-03":{}})",
        R"({"2024-06-05":{"value":3}})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null day map stands for an id with no member in entries at all, which must look the same
    // as an empty map.
    const std::string entries = c.dayMap ? std::string(R"({"h":)") + c.dayMap + "}" : "{}";
    // The joined string is a temporary that lives until storeWith returns, so the pointer stays
    // valid throughout the load.
    HabitStore store = storeWith(
        (R"({"version":1,"habits":[{"id":"h","name":"H"}],"entries":)" + entries + "}").c_str());
    const std::string text(store.dayMapParts("h"));
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(kDayMapPlaceholder, start)) != std::string::npos;
         start = end + 1) {
      parts.emplace_back(text.substr(start, end - start));
    }
    // The text after the last placeholder is a part too: n placeholders give n + 1 parts, and a
    // text without one gives a single part.
    parts.emplace_back(text.substr(start));
    EXPECT_EQ(parts, c.parts);
  }
}

}  // namespace
}  // namespace vorenta
