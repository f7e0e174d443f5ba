// The habit store: owner of the one current document and every operation that changes it.
//
// The document is kept as JSON so that members this version does not know survive every change
// and the export. Persisting and notifying belong to the caller (the interface's store facade):
// each operation here changes the document and gives its result; `documentText` then gives the
// compact text to store. Today's day and the current time come in as arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorenta/days.hpp"
#include "vorenta/import/csv_import.hpp"
#include "vorenta/json.hpp"
#include "vorenta/model.hpp"
#include "vorenta/random.hpp"

namespace vorenta {

struct TapResult {
  double value = 0;           ///< today's new value
  bool completedNow = false;  ///< this tap made the day reach its target
};

enum class MoveDirection { Up = -1, Down = 1 };

/// The longest span `markSkipDays` takes, in days.
inline constexpr Day kMaxSkipSpanDays = 366;

/// Base-36 milliseconds followed by six random base-36 characters.
std::string newHabitId(std::int64_t nowMs, Random& random);

/// Stands for a day map in documentFrame. JSON text never holds a raw NUL: the writer escapes it.
inline constexpr char kDayMapPlaceholder = '\0';

class HabitStore {
 public:
  explicit HabitStore(std::uint64_t seed = 0);

  /// Loads the stored text; none, invalid JSON or a document failing the four checks gives the
  /// empty document. Settings are completed with their defaults. False when a text was given and
  /// refused, so the caller can try to read what it still holds.
  bool load(std::optional<std::string_view> storedText);

  // Reading.
  const JsonValue& document() const { return document_; }
  /// The whole document as compact JSON (unchanged day maps are written from a cache). The view
  /// stays valid until the next call of documentText or exportJson.
  std::string_view documentText();
  /// The whole document indented by two spaces, for the export file; valid as above.
  std::string_view exportJson();

  /// The compact document with each day map replaced by kDayMapPlaceholder, for callers that
  /// keep the day maps' texts themselves and so copy only what changed; valid as above.
  std::string_view documentFrame();
  /// The ids of `entries` in document order with their revisions (the frame's placeholders).
  std::vector<std::pair<std::string, std::uint64_t>> dayMapRevisions() const;
  /// One day map's compact text (an empty object when the habit has none); valid until the
  /// habit changes.
  std::string_view dayMapText(std::string_view id);
  /// One day map's compact text in parts, separated by kDayMapPlaceholder, for storage that
  /// rewrites only the part a change touched: each run of consecutive days of one month (the
  /// first seven characters of the day key, "YYYY-MM") is an object of its own. A map that is
  /// empty or not an object is one part, its text. A single part is the map's text; several are
  /// joined back by putting their members, in order, into one object. Valid until the next call.
  std::string_view dayMapParts(std::string_view id);
  /// Every addressable habit (archived ones included) in document order.
  const std::vector<HabitView>& habits();
  const HabitView* findHabit(std::string_view id);
  /// The habit's days, sorted; rebuilt only when the habit changed.
  const DayIndex& dayIndex(std::string_view id);
  /// Changes whenever the habit's record or its day map changes; never repeats.
  std::uint64_t revision(std::string_view id) const;
  /// Changes with every operation; never repeats.
  std::uint64_t documentRevision() const { return documentRevision_; }
  const JsonValue* dayMap(std::string_view id) const;
  std::optional<EntryView> getEntry(std::string_view id, std::string_view dayKey) const;
  const JsonValue& settings() const;
  double totalCompletionsAll() const;

  // Changing.
  /// Adds a habit made of the given fields; gives its id, or none when `fields` is not an object.
  std::optional<std::string> createHabit(std::string_view fieldsJson, Day today,
                                         std::int64_t nowMs);
  /// Merges the changes over every habit with this id; `id` and `createdAt` never change.
  bool updateHabit(std::string_view id, std::string_view changesJson);
  /// Removes every record with this id and its day map. Gives what was taken, as JSON text
  /// {"habits": [[index, record], …], "entriesAt": index or -1, "days": day map or null}, for
  /// restoreHabit to put it back exactly.
  std::string removeHabit(std::string_view id);
  /// Puts back what removeHabit gave: each record at its index in `habits` and the day map at
  /// its place in `entries`, member for member. False, changing nothing, when the text is not
  /// such a removal or a habit with that id exists again.
  bool restoreHabit(std::string_view removedJson);
  void moveHabit(std::string_view id, MoveDirection direction);
  /// Stores or (with none, or an entry that carries nothing) removes one day's entry.
  /// False when the day key is malformed or the entry is not an object.
  bool setEntry(std::string_view id, std::string_view dayKey,
                std::optional<std::string_view> entryJson);
  TapResult tapToday(std::string_view id, Day today);
  /// Marks days first..last of each listed habit as skipped (a vacation, an illness): a day
  /// without a value gets an entry with the mark; a day with a value keeps it and gets the mark
  /// only with `alsoValued`. Days before a habit was created, days already skipped, unknown ids
  /// and spans over a year are left alone. Gives how many days get the mark; with `apply` false
  /// nothing changes (the count for a preview).
  std::size_t markSkipDays(const std::vector<std::string>& ids, Day first, Day last,
                           bool alsoValued, bool apply);
  double decrementToday(std::string_view id, Day today);
  bool updateSettings(std::string_view changesJson);
  /// Adds the habits of an import with their days, each counted from its first day (or, with
  /// `replaceAll`, puts them in place of every habit and day; settings stay). Gives how many
  /// habits were added.
  std::size_t addImportedHabits(const std::vector<ImportedHabit>& habits, bool replaceAll,
                                Day today, std::int64_t nowMs);
  /// Replaces everything with the file's document; false, changing nothing, when it fails the
  /// four checks.
  bool importJson(std::string_view text);
  /// Takes the server's copy; false, changing nothing, when it fails the four checks.
  bool replaceFromServer(std::string_view documentJson);

  std::string makeHabitId(std::int64_t nowMs) { return newHabitId(nowMs, random_); }
  Random& random() { return random_; }

 private:
  enum class DayMapText { Included, Placeholder };
  void writeDocument(DayMapText dayMaps);
  JsonValue& habitsArray();
  JsonValue& entriesObject();
  JsonValue& dayMapFor(std::string_view id);
  /// Takes a document that passed the checks, putting settings defaults in.
  void adopt(JsonDocument&& document);
  void changed(std::string_view id);
  void changedAll();
  void compactIfBloated();
  void writeEntry(std::string_view id, std::string_view dayKey, JsonValue entry);

  JsonDocument document_;
  Random random_;

  std::uint64_t revisionCounter_ = 0;
  std::uint64_t baseRevision_ = 0;
  std::uint64_t documentRevision_ = 0;
  std::unordered_map<std::string, std::uint64_t> revisionById_;

  bool habitsStale_ = true;
  std::vector<HabitView> habitViews_;

  struct CachedIndex {
    std::uint64_t revision = 0;
    DayIndex index;
  };
  std::unordered_map<std::string, CachedIndex> indexCache_;
  struct CachedText {
    std::uint64_t revision = 0;
    std::string text;
  };
  std::unordered_map<std::string, CachedText> dayMapTextCache_;
  std::size_t allocatorSizeAfterCompaction_ = 0;
  // Reused for every text, so that writing a large document does not map fresh pages each time.
  std::string textBuffer_;
  std::string partsBuffer_;
};

}  // namespace vorenta
