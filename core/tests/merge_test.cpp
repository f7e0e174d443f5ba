/*
 * Runs mergeDocuments over a table of three-way merges: the last common copy, this side's document
 * and the other side's. Each row states the merged text, two change flags and a conflict count.
 * doc assembles the inputs from JSON fragments, and compact puts the expected text into the
 * engine's own form, so the comparison is one of plain strings. Two further tests cover sides that
 * cannot be read and the merging of a result with itself.
 */
#include "vorenta/merge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "vorenta/json.hpp"
#include "vorenta/model.hpp"

namespace vorenta {
namespace {

// A document from its habits, entries and settings (JSON texts); `more` adds top-level members.
std::string doc(const std::string& habits, const std::string& entries,
                const std::string& settings = "{}", const std::string& more = "") {
  // The fragments are pasted in unchecked: habits are array elements without brackets, entries are
  // members without braces, settings is a whole object. Extra members land right behind the
  // settings, so that text has to start with its own comma, as in ,"later":true. Two empty strings
  // give a document with an empty habits array and an empty entries object.
  return R"({"version":1,"habits":[)" + habits + R"(],"entries":{)" + entries + R"(},"settings":)" +
         settings + more + "}";
}

// The text as the engine writes a merge, so expectations can be written with spaces and
// without the settings' defaults.
std::string compact(const std::string& text) {
  auto parsed = parseJson(text);
  // A typing slip in an expected text comes back with a prefix that no merge result starts with,
  // so the row fails and shows the text instead of dereferencing an empty optional.
  if (!parsed) return "not JSON: " + text;
  auto& allocator = parsed->GetAllocator();
  // The settings are built with the document's own allocator because the value is then moved into
  // that document, which has to own the memory behind it.
  JsonValue settings = mergedSettings(findMember(*parsed, "settings"), allocator);
  setMember(*parsed, "settings", std::move(settings), allocator);
  return writeJson(*parsed);
}

// Rows that leave these two habits alone reuse the constants; rows that change a name or add a
// member spell the habit out again with the same id, since the id is what pairs the two sides.
const std::string kWater = R"({"id":"w","name":"Вода","targetValue":8})";
const std::string kRead = R"({"id":"r","name":"Читать"})";

// One row of the table. The initialisers below are positional, so a field added or moved here
// shifts the meaning of each row.
struct MergeCase {
  const char* name;
  // nullopt stands for two copies with no known common ancestor, in which case a member lacking on
  // one side cannot be read as a deletion.
  std::optional<std::string> base;
  std::string local;
  std::string other;
  std::string merged;
  // True in exactly those rows where the merged document differs from the local one.
  bool tookOther;
  // The same for the other side, with settings compared after their defaults are filled in: a copy
  // holding just the theme counts as unchanged when the missing settings equal their defaults.
  bool changedOther;
  // Counts clashes, not changes. The row without a base has three: the habit's name, the value on
  // 1 June and the theme. Changes to different members, or the same change on both sides, add
  // nothing.
  std::size_t conflicts;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MergeCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* out) {
  *out << c.name;
}

// An empty fixture is enough, since it only carries the parameter; its name ties TEST_P to the
// instantiation below.
class Merge : public ::testing::TestWithParam<MergeCase> {};

// The texts are compared character by character, so the order of members and habits is checked
// too: this side's come first and the other side's additions follow, as in w, r, g where r was
// added here and g there.
TEST_P(Merge, MergesAsTheRulesSay) {
  const MergeCase& c = GetParam();
  const auto result = mergeDocuments(c.base, c.local, c.other);
  // An assertion that ends the test, because the lines after it dereference the result.
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->text, compact(c.merged));
  EXPECT_EQ(result->report.tookOther, c.tookOther);
  EXPECT_EQ(result->report.changedOther, c.changedOther);
  EXPECT_EQ(result->report.conflicts, c.conflicts);
}

// Settings written out in full for the row whose other copy holds the theme alone. That row
// expects no change on either side, so the remaining values here have to match the defaults that
// mergedSettings fills in; if a default changes, this text changes with it.
const std::string kAllSettings =
    R"({"theme":"light","lang":"ru","weekStartsMonday":true,"notificationsEnabled":false,)"
    R"("motivationEnabled":true,"showStreaks":true,"showCardGrid":true,"gridLabels":true})";

// One day at the target of 8, which the rows then raise, lower, annotate or remove. It is built
// from kWater during static initialisation, which runs in order of definition within a file, so
// kWater must stay above it.
const std::string kBase = doc(kWater, R"("w":{"2025-06-01":{"value":8}})");

// Whether a value moved on one side or on both decides a row. With 8 in the base, 7 here and 8
// there gives 7, as only this side moved; 3 here and 9 there gives 9 and one conflict, as both did
// and the larger value wins. A skip with value 0 against a check-in of 4 keeps the 4 and the skip.
// A deletion holds only while the other side left the thing untouched. The lambda at the end turns
// each row's name into a test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rules, Merge,
    ::testing::Values(
        MergeCase{"CheckInsOnOtherDaysAreAllKept", kBase,
                  doc(kWater, R"("w":{"2025-06-01":{"value":8},"2025-06-02":{"value":1}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":8},"2025-06-03":{"value":2}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":8},"2025-06-02":{"value":1},)"
                              R"("2025-06-03":{"value":2}})"),
                  true, true, 0},
        MergeCase{"OneDayCheckedOnBothSidesAlikeIsOneEntry", kBase,
                  doc(kWater, R"("w":{"2025-06-01":{"value":8},"2025-06-02":{"value":1}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":8},"2025-06-02":{"value":1}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":8},"2025-06-02":{"value":1}})"), false,
                  false, 0},
        MergeCase{"ADayCountedUpOnBothSidesKeepsTheLargerValue", kBase,
                  doc(kWater, R"("w":{"2025-06-01":{"value":3}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":9,"note":"жара"}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":9,"note":"жара"}})"), true, false, 1},
        MergeCase{"ADayLoweredOnOneSideAloneIsLowered", kBase,
                  doc(kWater, R"("w":{"2025-06-01":{"value":7}})"), kBase,
                  doc(kWater, R"("w":{"2025-06-01":{"value":7}})"), false, true, 0},
        MergeCase{"ACheckInTakenBackOnOneSideAloneIsGone", kBase, doc(kWater, R"("w":{})"), kBase,
                  doc(kWater, R"("w":{})"), false, true, 0},
        MergeCase{"ACheckInTakenBackHereButNotedThereStays", kBase, doc(kWater, R"("w":{})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":8,"note":"утро"}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":8,"note":"утро"}})"), true, false, 1},
        MergeCase{"NotesWrittenOnBothSidesKeepThisSidesNote", kBase,
                  doc(kWater, R"("w":{"2025-06-01":{"value":8,"note":"здесь"}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":8,"note":"там"}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":8,"note":"здесь"}})"), false, true, 1},
        MergeCase{"ASkipHereAndACheckInThereKeepBoth", doc(kWater, ""),
                  doc(kWater, R"("w":{"2025-06-05":{"value":0,"skip":true}})"),
                  doc(kWater, R"("w":{"2025-06-05":{"value":4}})"),
                  doc(kWater, R"("w":{"2025-06-05":{"value":4,"skip":true}})"), true, true, 1},
        MergeCase{"HabitsAddedOnEachSideAreBothKept", kBase,
                  doc(kWater + "," + kRead, R"("w":{"2025-06-01":{"value":8}},)"
                                            R"("r":{"2025-06-02":{"value":1}})"),
                  doc(kWater + R"(,{"id":"g","name":"Спорт"})",
                      R"("w":{"2025-06-01":{"value":8}},"g":{"2025-06-03":{"value":1}})"),
                  doc(kWater + "," + kRead + R"(,{"id":"g","name":"Спорт"})",
                      R"("w":{"2025-06-01":{"value":8}},"r":{"2025-06-02":{"value":1}},)"
                      R"("g":{"2025-06-03":{"value":1}})"),
                  true, true, 0},
        MergeCase{"AHabitDeletedHereAndUntouchedThereIsGoneWithItsDays",
                  doc(kWater + "," + kRead, R"("w":{},"r":{"2025-06-01":{"value":1}})"),
                  doc(kWater, R"("w":{})"),
                  doc(kWater + "," + kRead,
                      R"("w":{"2025-06-02":{"value":2}},"r":{"2025-06-01":{"value":1}})"),
                  doc(kWater, R"("w":{"2025-06-02":{"value":2}})"), true, true, 0},
        MergeCase{"AHabitDeletedThereButCheckedInHereIsKeptWithAllItsDays",
                  doc(kWater + "," + kRead, R"("w":{},"r":{"2025-06-01":{"value":1}})"),
                  doc(kWater + "," + kRead,
                      R"("w":{},"r":{"2025-06-01":{"value":1},"2025-06-02":{"value":1}})"),
                  doc(kWater, R"("w":{})"),
                  doc(kWater + "," + kRead,
                      R"("w":{},"r":{"2025-06-01":{"value":1},"2025-06-02":{"value":1}})"),
                  false, true, 1},
        MergeCase{"AHabitDeletedHereButRenamedThereIsKept",
                  doc(kWater + "," + kRead, R"("r":{"2025-06-01":{"value":1}})"), doc(kWater, ""),
                  doc(kWater + R"(,{"id":"r","name":"Читать книги"})",
                      R"("r":{"2025-06-01":{"value":1}})"),
                  doc(kWater + R"(,{"id":"r","name":"Читать книги"})",
                      R"("r":{"2025-06-01":{"value":1}})"),
                  true, false, 1},
        MergeCase{"HabitMembersChangedOnDifferentSidesAreBothTaken", kBase,
                  doc(R"({"id":"w","name":"Пить воду","targetValue":8})",
                      R"("w":{"2025-06-01":{"value":8}})"),
                  doc(R"({"id":"w","name":"Вода","targetValue":8,"color":"sky"})",
                      R"("w":{"2025-06-01":{"value":8}})"),
                  doc(R"({"id":"w","name":"Пить воду","targetValue":8,"color":"sky"})",
                      R"("w":{"2025-06-01":{"value":8}})"),
                  true, true, 0},
        MergeCase{"AHabitMemberChangedOnBothSidesKeepsThisSidesValue", kBase,
                  doc(R"({"id":"w","name":"Пить воду","targetValue":8})",
                      R"("w":{"2025-06-01":{"value":8}})"),
                  doc(R"({"id":"w","name":"Вода!","targetValue":10})",
                      R"("w":{"2025-06-01":{"value":8}})"),
                  doc(R"({"id":"w","name":"Пить воду","targetValue":10})",
                      R"("w":{"2025-06-01":{"value":8}})"),
                  true, true, 1},
        MergeCase{"SettingsMergeByKey", doc("", "", R"({"theme":"dark","lang":"ru"})"),
                  doc("", "", R"({"theme":"light","lang":"ru"})"),
                  doc("", "", R"({"theme":"amoled","lang":"en","gridLabels":false})"),
                  doc("", "", R"({"theme":"light","lang":"en","gridLabels":false})"), true, true,
                  1},
        // A copy from before a setting existed holds its default, as the store loads it.
        MergeCase{"ACopyLackingSettingsHasNotRemovedThem", doc(kWater, "", kAllSettings),
                  doc(kWater, "", kAllSettings), doc(kWater, "", R"({"theme":"light"})"),
                  doc(kWater, "", kAllSettings), false, false, 0},
        MergeCase{"UnknownMembersSurviveAtEveryLevel", kBase,
                  doc(R"({"id":"w","name":"Вода","targetValue":8,"mine":1})",
                      R"("w":{"2025-06-01":{"value":8,"mood":"ok"}})", "{}",
                      R"(,"device":{"name":"ноутбук"})"),
                  doc(R"({"id":"w","name":"Вода","targetValue":8,"theirs":[2]})",
                      R"("w":{"2025-06-01":{"value":8,"weather":"rain"}},"ghost":{"x":1})", "{}",
                      R"(,"device":{"os":"linux"},"later":true)"),
                  doc(R"({"id":"w","name":"Вода","targetValue":8,"mine":1,"theirs":[2]})",
                      R"("w":{"2025-06-01":{"value":8,"mood":"ok","weather":"rain"}},)"
                      R"("ghost":{"x":1})",
                      "{}", R"(,"device":{"name":"ноутбук","os":"linux"},"later":true)"),
                  true, true, 0},
        MergeCase{"WithoutABaseNothingIsDroppedAndClashesKeepThisSide", std::nullopt,
                  doc(R"({"id":"w","name":"Вода"})",
                      R"("w":{"2025-06-01":{"value":2},"2025-06-02":{"value":1}})",
                      R"({"theme":"light"})"),
                  doc(R"({"id":"w","name":"Water"},)" + kRead,
                      R"("w":{"2025-06-01":{"value":5}},"r":{"2025-06-02":{"value":1}})",
                      R"({"theme":"dark"})"),
                  doc(R"({"id":"w","name":"Вода"},)" + kRead,
                      R"("w":{"2025-06-01":{"value":5},"2025-06-02":{"value":1}},)"
                      R"("r":{"2025-06-02":{"value":1}})",
                      R"({"theme":"light"})"),
                  true, true, 3},
        MergeCase{"ABaseThatIsNoDocumentCountsAsNone", std::string("[1,2]"),
                  doc(kWater, R"("w":{})"), doc(kWater, R"("w":{"2025-06-01":{"value":8}})"),
                  doc(kWater, R"("w":{"2025-06-01":{"value":8}})"), true, false, 0},
        MergeCase{"RecordsWithoutAnIdAreCarriedOverOnce", doc(R"({"name":"без id"})", ""),
                  doc(R"({"name":"без id"},{"name":"ещё"})", ""),
                  doc(R"({"name":"без id"},{"name":"оттуда"})", ""),
                  doc(R"({"name":"без id"},{"name":"ещё"},{"name":"оттуда"})", ""), true, true, 0}),
    [](const ::testing::TestParamInfo<MergeCase>& test) { return std::string(test.param.name); });

// An unreadable side gives an empty result, whereas an unreadable base merely counts as no base,
// as a row above shows. The texts are an empty string, an array, an object of version 2 and JSON
// that is cut off.
TEST(MergeInput, ASideThatIsNoDocumentGivesNothing) {
  const std::string good = doc(kWater, "");
  for (const char* bad : {"", "[]", "{\"version\":2,\"habits\":[],\"entries\":{}}", "{"}) {
    // Each bad text is tried in both places, with the other two arguments good, so a refusal can
    // come from that one side alone.
    EXPECT_FALSE(mergeDocuments(good, bad, good)) << bad;
    EXPECT_FALSE(mergeDocuments(good, good, bad)) << bad;
  }
}

TEST(MergeInput, MergingIsStableOnceBothSidesHoldTheResult) {
  // The merged copy pushed and taken over elsewhere merges with either side to itself.
  const std::string local = doc(kWater + "," + kRead, R"("r":{"2025-06-02":{"value":1}})");
  // The inputs differ both ways: local adds the habit r and has no days for w, while other lacks r
  // and adds 3 June. The first merge therefore has work to do on both sides.
  const std::string other =
      doc(kWater, R"("w":{"2025-06-01":{"value":8},"2025-06-03":{"value":4}})");
  const auto merged = mergeDocuments(kBase, local, other);
  ASSERT_TRUE(merged);
  // The older copy serves as the base, so both sides show identical changes against it. These must
  // be recognised as the same change, neither applied twice nor reported as something to take over
  // or send back.
  const auto again = mergeDocuments(other, merged->text, merged->text);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, merged->text);
  EXPECT_FALSE(again->report.tookOther);
  EXPECT_FALSE(again->report.changedOther);
}

}  // namespace
}  // namespace vorenta
