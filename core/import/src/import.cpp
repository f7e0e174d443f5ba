/*
 * Recognises what kind of file an import was given and hands it to the matching reader.
 * previewImport goes by the caller's archive flag, then by the SQLite header, then by the first
 * visible character of the text, and ends in either a preview or a reason for refusing. The
 * preview goes out as JSON, the user's column choice comes back through csvColumnsFromJson for
 * another preview, and applyImport puts the finished plan in the store.
 */
#include "vorenta/import/import.hpp"

#include <array>

#include "vorenta/import/beaver_import.hpp"
#include "vorenta/import/loop_import.hpp"
#include "vorenta/import/table_habit_import.hpp"
#include "vorenta/json.hpp"
#include "vorenta/utf8.hpp"

namespace vorenta {

namespace {

// The length is given because the magic ends in a zero byte, where a string_view made from the
// bare literal would stop, one byte short.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// By the enumerators' order.
constexpr std::array<std::string_view, 5> kSourceNames = {"csv", "loopArchive", "loopDatabase",
                                                          "beaver", "tableHabit"};
constexpr std::array<std::string_view, 4> kRefusalNames = {"notTable", "unknownDatabase",
                                                           "unknownArchive", "unknownJson"};
// The names are looked up by the enumerator's number, so an enumerator added after the last one
// must get a name, and the last one must be replaced here too.
static_assert(kSourceNames.size() == static_cast<std::size_t>(ImportSource::TableHabit) + 1);
static_assert(kRefusalNames.size() == static_cast<std::size_t>(ImportRefusal::UnknownJson) + 1);

// Wraps a reader's result: a plan becomes a preview with its source, none becomes the refusal
// given in `otherwise`.
std::variant<ImportPreview, ImportRefusal> planned(ImportSource source,
                                                   std::optional<ImportPlan> plan,
                                                   ImportRefusal otherwise) {
  if (!plan) return otherwise;
  ImportPreview preview;
  preview.source = source;
  preview.plan = std::move(*plan);
  return preview;
}

std::variant<ImportPreview, ImportRefusal> previewText(std::string_view text,
                                                       const std::optional<CsvColumns>& columns) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const auto start = text.find_first_not_of(" \t\r\n");
  // The first visible character decides: '{' goes to the Beaver reader and '[' to the Table Habit
  // one. Such text is never tried as a table, even when its reader refuses it.
  if (start != std::string_view::npos && (text[start] == '{' || text[start] == '[')) {
    if (!isValidUtf8(text)) return ImportRefusal::NotTable;
    if (text[start] == '{') {
      return planned(ImportSource::Beaver, planBeaverImport(text), ImportRefusal::UnknownJson);
    }
    return planned(ImportSource::TableHabit, planTableHabitImport(text),
                   ImportRefusal::UnknownJson);
  }
  auto table = readCsv(text);  // which refuses text that is not UTF-8
  if (!table) return ImportRefusal::NotTable;
  ImportPreview preview;
  // Columns chosen by the user win over the guess. rows.front() exists because readCsv never
  // returns a table without rows.
  preview.columns = columns.value_or(guessCsvColumns(table->rows.front()));
  preview.plan = planCsvImport(*table, preview.columns);
  // Moved out last, since the guess above still reads this row.
  preview.header = std::move(table->rows.front());
  return preview;
}

}  // namespace

std::variant<ImportPreview, ImportRefusal> previewImport(const ImportInput& input) {
  // Asked first because these bytes are a packed list of named files, not a file as the user
  // picked it. An unreadable list and one without a plan give the same refusal.
  if (input.unpackedArchive) {
    const auto files = readNamedFiles(input.bytes);
    return planned(ImportSource::LoopArchive, files ? planLoopImport(*files) : std::nullopt,
                   ImportRefusal::UnknownArchive);
  }
  if (input.bytes.starts_with(kSqliteMagic)) {
    return planned(ImportSource::LoopDatabase, planLoopDatabase(input.bytes),
                   ImportRefusal::UnknownDatabase);
  }
  return previewText(input.bytes, input.columns);
}

std::size_t applyImport(HabitStore& store, const ImportPlan& plan, bool replaceAll, Day today,
                        std::int64_t nowMs) {
  // When the store gives no count, the result is 0.
  return store.addHabits(importedHabitsJson(plan), replaceAll, today, nowMs).value_or(0);
}

std::string importPreviewJson(const std::variant<ImportPreview, ImportRefusal>& result) {
  if (const auto* refusal = std::get_if<ImportRefusal>(&result)) {
    std::string out = R"({"ok":false,"refusal":)";
    appendJsonString(out, kRefusalNames[static_cast<std::size_t>(*refusal)]);
    out.push_back('}');
    return out;
  }
  const auto& preview = std::get<ImportPreview>(result);
  std::string out = R"({"ok":true,"source":)";
  appendJsonString(out, kSourceNames[static_cast<std::size_t>(preview.source)]);
  out.append(R"(,"header":[)");
  for (std::size_t i = 0; i < preview.header.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendJsonString(out, preview.header[i]);
  }
  out.append(R"(],"columns":{"date":)" + std::to_string(preview.columns.date) + R"(,"habit":)" +
             std::to_string(preview.columns.habit) + R"(,"value":)" +
             std::to_string(preview.columns.value) + R"(},"plan":)");
  out.append(importPlanJson(preview.plan));
  out.push_back('}');
  return out;
}

// None only when the text is not a JSON object. A column that is missing, not an integer or below
// -1 becomes -1, "not chosen"; one past the end of a row is left to planCsvImport, which reads it
// as an empty cell.
std::optional<CsvColumns> csvColumnsFromJson(std::string_view json) {
  const auto given = parseJson(json);
  if (!given || !given->IsObject()) return std::nullopt;
  const auto index = [&given](const char* name) {
    const JsonValue* value = findMember(*given, name);
    return value && value->IsInt() && value->GetInt() >= -1 ? value->GetInt() : -1;
  };
  CsvColumns columns;
  columns.date = index("date");
  columns.habit = index("habit");
  columns.value = index("value");
  return columns;
}

}  // namespace vorenta
