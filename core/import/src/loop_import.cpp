#include "vorenta/import/loop_import.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "vorenta/import/sqlite_file.hpp"
#include "vorenta/json.hpp"

namespace vorenta {
namespace {

constexpr std::size_t kMaxHabits = 500;
constexpr std::size_t kMaxNameCodePoints = 60;
constexpr std::size_t kMaxDescriptionCodePoints = 300;
constexpr std::size_t kMaxNoteCodePoints = 1000;
constexpr std::size_t kMaxFiles = 2000;

/// The first `limit` code points of UTF-8 text, spaces around it dropped.
std::string cut(std::string_view text, std::size_t limit) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  std::size_t codePoints = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80 && codePoints++ == limit) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string_view fileName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// The folder of a path with its parents left out: "export/001 Run/Checkmarks.csv" → "001 Run".
std::string_view folderName(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return fileName(path.substr(0, slash));
}

/// The rows of a header-led table as maps from column title to cell.
class Table {
 public:
  explicit Table(const CsvTable& table) : rows_(table.rows) {}
  std::size_t size() const { return rows_.size(); }
  int column(std::initializer_list<std::string_view> titles) const {
    const auto& header = rows_.front();
    for (std::size_t i = 0; i < header.size(); ++i) {
      for (const auto title : titles) {
        if (header[i] == title) return static_cast<int>(i);
      }
    }
    return -1;
  }
  std::string_view cell(std::size_t row, int column) const {
    const auto& cells = rows_[row];
    return column >= 0 && static_cast<std::size_t>(column) < cells.size()
               ? std::string_view(cells[static_cast<std::size_t>(column)])
               : std::string_view();
  }

 private:
  const std::vector<std::vector<std::string>>& rows_;
};

std::optional<double> numberOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto value = readJsonNumber(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

struct LoopHabit {
  std::string position;  ///< "001": names the habit's folder
  bool numerical = false;
  bool atMost = false;
  double numerator = 1;
  double denominator = 1;
  std::string frequencyText;
  std::size_t planIndex = 0;
};

/// A habit as either kind of export describes it.
struct HabitFields {
  std::string position;
  std::string_view name;
  std::string_view question;
  std::string_view description;
  std::optional<double> numerator;
  std::optional<double> denominator;
  std::string color;  ///< a palette key, or empty
  bool archived = false;
  bool numerical = false;
  bool atMost = false;
  std::string_view unit;
  std::optional<double> target;
  /// The days the tracker skips by itself ("skip days", in its bit order: 0 Saturday, 1 Sunday,
  /// 2 Monday … 6 Friday); none when the habit skips none.
  std::optional<std::uint32_t> skippedWeekdays;
};

/// The ISO numbers (1 = Monday) of the days a habit skipping `skipped` is due on.
std::vector<int> dueWeekdaysOf(std::uint32_t skipped) {
  std::vector<int> due;
  for (int iso = 1; iso <= 7; ++iso) {
    // The tracker counts its days from Saturday.
    if (((skipped >> ((iso + 1) % 7)) & 1U) == 0) due.push_back(iso);
  }
  return due;
}

std::string numberText(std::optional<double> number) {
  if (!number) return "?";
  std::string out;
  appendJsNumber(out, *number);
  return out;
}

/// Adds a habit to the plan with its goal, saying what fits only approximately; none (and the
/// line counted as skipped) for a habit without a name.
std::optional<LoopHabit> addHabit(const HabitFields& fields, std::size_t line,
                                  CsvImportPlan& plan) {
  ImportedHabit habit;
  habit.name = cut(fields.name, kMaxNameCodePoints);
  if (habit.name.empty() || plan.habits.size() == kMaxHabits) {
    if (plan.skipped.size() < 20) plan.skipped.push_back({line, "habit"});
    ++plan.skippedCount;
    return std::nullopt;
  }
  LoopHabit loop;
  loop.position = fields.position;
  loop.numerical = fields.numerical;
  loop.atMost = fields.numerical && fields.atMost;
  const std::string description = cut(fields.description, kMaxDescriptionCodePoints);
  habit.description =
      description.empty() ? cut(fields.question, kMaxDescriptionCodePoints) : description;
  habit.color = fields.color;
  habit.archived = fields.archived;
  const auto sensible = [](std::optional<double> n) { return n && *n >= 1 && *n <= 366; };
  if (sensible(fields.numerator) && sensible(fields.denominator)) {
    loop.numerator = std::round(*fields.numerator);
    loop.denominator = std::round(*fields.denominator);
  }
  loop.frequencyText = numberText(fields.numerator) + "/" + numberText(fields.denominator);

  if (loop.numerical) {
    // A measurable habit's target is per period; the rules count a daily amount.
    habit.unit = cut(fields.unit, kMaxNameCodePoints);
    const double target = fields.target.value_or(1);
    habit.targetValue = std::clamp(std::round(target / loop.denominator), 1.0, 1e6);
    if (loop.denominator != 1) {
      plan.notices.push_back({habit.name, "frequency", loop.frequencyText});
    } else if (habit.targetValue != target) {
      plan.notices.push_back({habit.name, "target", numberText(fields.target)});
    }
    if (loop.atMost) plan.notices.push_back({habit.name, "atMost", ""});
  } else if (!setNearestGoal(habit, loop.numerator, loop.denominator)) {
    plan.notices.push_back({habit.name, "frequency", loop.frequencyText});
  }
  // A daily habit that skips some days of the week is one done on the others.
  if (fields.skippedWeekdays && habit.goalType == "daily" && loop.denominator == 1) {
    const std::vector<int> due = dueWeekdaysOf(*fields.skippedWeekdays);
    if (!due.empty() && due.size() < 7) {
      habit.goalType = "weekdays";
      habit.goalTimes = static_cast<double>(due.size());
      habit.weekdays = due;
    }
  }
  loop.planIndex = plan.habits.size();
  plan.habits.push_back(std::move(habit));
  return loop;
}

/// Reads Habits.csv into the plan's habits, in the file's order.
std::vector<LoopHabit> readHabits(const CsvTable& csv, CsvImportPlan& plan) {
  const Table table(csv);
  const int position = table.column({"Position"});
  const int name = table.column({"Name"});
  const int type = table.column({"Type"});
  const int question = table.column({"Question"});
  const int description = table.column({"Description"});
  const int numerator = table.column({"FrequencyNumerator", "NumRepetitions"});
  const int denominator = table.column({"FrequencyDenominator", "Interval"});
  const int color = table.column({"Color"});
  const int unit = table.column({"Unit"});
  const int targetType = table.column({"Target Type"});
  const int targetValue = table.column({"Target Value"});
  const int archived = table.column({"Archived?"});

  std::vector<LoopHabit> habits;
  for (std::size_t row = 1; row < table.size(); ++row) {
    HabitFields fields;
    fields.position = std::string(table.cell(row, position));
    fields.name = table.cell(row, name);
    fields.question = table.cell(row, question);
    fields.description = table.cell(row, description);
    fields.numerator = numberOf(table.cell(row, numerator));
    fields.denominator = numberOf(table.cell(row, denominator));
    fields.color = nearestPaletteColor(table.cell(row, color));
    fields.archived = table.cell(row, archived) == "true";
    fields.numerical = table.cell(row, type) == "NUMERICAL";
    fields.atMost = table.cell(row, targetType) == "AT_MOST";
    fields.unit = table.cell(row, unit);
    fields.target = numberOf(table.cell(row, targetValue));
    if (auto habit = addHabit(fields, row + 1, plan)) habits.push_back(std::move(*habit));
  }
  return habits;
}

/// One day's record of a habit: a value, a day off, or nothing.
struct DayMark {
  double value = 0;
  bool skip = false;
  std::string note;
};

/// A value as the export writes it: a state's name, or a number — a state's code for yes/no
/// habits, thousandths of the unit for measurable ones. Days the tracker filled in itself
/// (YES_AUTO, from the frequency) are left out: the rules here work them out again.
DayMark doneMark(double amount) {
  DayMark mark;
  mark.value = amount;
  return mark;
}

DayMark dayOffMark() {
  DayMark mark;
  mark.skip = true;
  return mark;
}

/// A stored code: 3 a day off (older exports wrote -3); for yes/no habits 2 done by hand, and
/// anything else nothing; for measurable ones thousandths of the unit.
DayMark markOfCode(double code, bool numerical) {
  if (code == 3 || (!numerical && code == -3)) return dayOffMark();
  if (numerical) return doneMark(std::max(0.0, code / 1000));
  return code == 2 ? doneMark(1) : DayMark{};
}

std::optional<DayMark> markOf(std::string_view value, bool numerical) {
  if (value == "SKIP") return dayOffMark();
  if (value == "YES_MANUAL") return doneMark(1);
  if (value == "YES_AUTO" || value == "NO" || value == "UNKNOWN" || value.empty()) {
    return DayMark{};
  }
  const auto number = numberOf(value);
  if (!number) return std::nullopt;
  return markOfCode(*number, numerical);
}

void addMark(std::map<Day, DayMark>& days, Day day, DayMark mark) {
  DayMark& kept = days[day];
  if (mark.value > 0) kept.value = mark.value;
  kept.skip = kept.skip || mark.skip;
  if (!mark.note.empty()) kept.note = std::move(mark.note);
}

/// A habit's own "Checkmarks.csv": Date, Value and (in newer exports) Notes.
void readHabitFile(const CsvTable& csv, bool numerical, std::map<Day, DayMark>& days,
                   CsvImportPlan& plan) {
  const Table table(csv);
  const int date = std::max(table.column({"Date"}), 0);
  const int value = table.column({"Value"}) < 0 ? 1 : table.column({"Value"});
  const int notes = table.column({"Notes"});
  for (std::size_t row = 1; row < table.size(); ++row) {
    const auto day = parseDayKey(table.cell(row, date));
    auto mark = markOf(table.cell(row, value), numerical);
    if (!day || !mark) {
      if (plan.skipped.size() < 20) plan.skipped.push_back({row + 1, day ? "value" : "date"});
      ++plan.skippedCount;
      continue;
    }
    mark->note = cut(table.cell(row, notes), kMaxNoteCodePoints);
    addMark(days, *day, std::move(*mark));
  }
}

/// The all-habits "Checkmarks.csv" (Date, then one column per habit by name), for habits whose
/// own file is missing.
void readSharedFile(const CsvTable& csv, const std::vector<LoopHabit>& habits,
                    const CsvImportPlan& plan, std::vector<std::map<Day, DayMark>>& days,
                    const std::vector<bool>& haveOwnFile) {
  const Table table(csv);
  const auto& header = csv.rows.front();
  for (std::size_t h = 0; h < habits.size(); ++h) {
    if (haveOwnFile[h]) continue;
    const std::string& name = plan.habits[habits[h].planIndex].name;
    const auto found = std::find(header.begin() + 1, header.end(), name);
    if (found == header.end()) continue;
    const int column = static_cast<int>(found - header.begin());
    for (std::size_t row = 1; row < table.size(); ++row) {
      const auto day = parseDayKey(table.cell(row, 0));
      const auto mark = markOf(table.cell(row, column), habits[h].numerical);
      if (day && mark) addMark(days[h], *day, *mark);
    }
  }
}

/// Puts each habit's days into the plan: check-ins, days off and notes.
void carryDays(const std::vector<LoopHabit>& habits, std::vector<std::map<Day, DayMark>>& days,
               CsvImportPlan& plan) {
  for (std::size_t h = 0; h < habits.size(); ++h) {
    ImportedHabit& habit = plan.habits[habits[h].planIndex];
    for (auto& [day, mark] : days[h]) {
      if (mark.value > 0) {
        habit.days.emplace_back(day, habits[h].numerical ? mark.value : 1.0);
      } else if (mark.skip) {
        habit.skipDays.push_back(day);
      }
      if (!mark.note.empty()) habit.notes.emplace_back(day, std::move(mark.note));
    }
  }
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

int hexDigit(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::optional<Rgb> rgbOf(std::string_view hex) {
  if (hex.size() != 7 || hex[0] != '#') return std::nullopt;
  std::array<int, 3> channels = {};
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const int high = hexDigit(hex[1 + 2 * c]);
    const int low = hexDigit(hex[2 + 2 * c]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[c] = high * 16 + low;
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

/// The tracker's twenty colours (its palette index is the position here), each with the
/// palette colour it reads as.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kLoopPalette = {{
    {"#d32f2f", "red"},      {"#e64a19", "orange"},   {"#f57c00", "orange"},
    {"#ff8f00", "yellow"},   {"#f9a825", "yellow"},   {"#afb42b", "green"},
    {"#7cb342", "green"},    {"#388e3c", "green"},    {"#00897b", "teal"},
    {"#00acc1", "sky"},      {"#039be5", "sky"},      {"#1976d2", "blue"},
    {"#303f9f", "blue"},     {"#5e35b1", "violet"},   {"#8e24aa", "violet"},
    {"#d81b60", "pink"},     {"#5d4037", "cocoa"},    {"#303030", "graphite"},
    {"#757575", "graphite"}, {"#aaaaaa", "graphite"},
}};

}  // namespace

std::string nearestPaletteColor(std::string_view hex) {
  // The base colour of each palette entry, as the interface draws it.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kPalette = {{
      {"teal", "#2dd4a8"},
      {"green", "#7cc46b"},
      {"sky", "#5db4e8"},
      {"blue", "#6f8ef7"},
      {"violet", "#a78bfa"},
      {"pink", "#ef79b8"},
      {"red", "#ef6e6e"},
      {"orange", "#f29e57"},
      {"yellow", "#e8c552"},
      {"sand", "#cdb88f"},
      {"graphite", "#9aa7b4"},
      {"cocoa", "#b58a6f"},
  }};
  const auto wanted = rgbOf(hex);
  if (!wanted) return {};
  for (const auto& [loopHex, key] : kLoopPalette) {
    if (*rgbOf(loopHex) == *wanted) return std::string(key);
  }
  std::string_view best;
  long bestDistance = -1;
  for (const auto& [key, base] : kPalette) {
    const Rgb rgb = *rgbOf(base);
    // Weighted as the eye sees differences (a cheap stand-in for a perceptual distance).
    const long dr = rgb.r - wanted->r;
    const long dg = rgb.g - wanted->g;
    const long db = rgb.b - wanted->b;
    const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = key;
    }
  }
  return std::string(best);
}

std::optional<std::vector<NamedFile>> readNamedFiles(std::string_view json) {
  const auto document = parseJson(json);
  if (!document || !document->IsArray() || document->Size() > kMaxFiles) return std::nullopt;
  std::vector<NamedFile> files;
  for (const JsonValue& item : document->GetArray()) {
    const JsonValue* path = findMember(item, "path");
    const JsonValue* text = findMember(item, "text");
    if (!path || !text || !path->IsString() || !text->IsString()) return std::nullopt;
    files.push_back({std::string(path->GetString(), path->GetStringLength()),
                     std::string(text->GetString(), text->GetStringLength())});
  }
  return files;
}

std::optional<CsvImportPlan> planLoopImport(const std::vector<NamedFile>& files) {
  // The list of habits sits at the top of the archive (or of its one folder).
  const NamedFile* habitsFile = nullptr;
  for (const NamedFile& file : files) {
    if (fileName(file.path) == "Habits.csv" &&
        (!habitsFile || file.path.size() < habitsFile->path.size())) {
      habitsFile = &file;
    }
  }
  if (!habitsFile) return std::nullopt;
  const auto habitsTable = readCsv(habitsFile->text);
  if (!habitsTable || Table(*habitsTable).column({"Name"}) < 0) return std::nullopt;
  const std::string_view top =
      std::string_view(habitsFile->path).substr(0, habitsFile->path.size() - 10);

  CsvImportPlan plan;
  plan.dateFormat = "YYYY-MM-DD";
  const std::vector<LoopHabit> habits = readHabits(*habitsTable, plan);

  std::vector<std::map<Day, DayMark>> days(habits.size());
  std::vector<bool> haveOwnFile(habits.size(), false);
  const NamedFile* sharedFile = nullptr;
  for (const NamedFile& file : files) {
    if (fileName(file.path) != "Checkmarks.csv") continue;
    if (file.path == std::string(top) + "Checkmarks.csv") {
      sharedFile = &file;
      continue;
    }
    // "001 Name": the position before the first space names the habit.
    const std::string_view folder = folderName(file.path);
    const std::string_view position = folder.substr(0, folder.find(' '));
    const auto owner = std::find_if(habits.begin(), habits.end(), [&](const LoopHabit& habit) {
      return !position.empty() && habit.position == position;
    });
    const auto table = readCsv(file.text);
    if (owner == habits.end() || !table) continue;
    const auto h = static_cast<std::size_t>(owner - habits.begin());
    haveOwnFile[h] = true;
    readHabitFile(*table, owner->numerical, days[h], plan);
  }
  if (sharedFile) {
    if (const auto table = readCsv(sharedFile->text)) {
      readSharedFile(*table, habits, plan, days, haveOwnFile);
    }
  }

  carryDays(habits, days, plan);
  return plan;
}

namespace {

/// A row's values by column name.
class RowReader {
 public:
  explicit RowReader(const std::vector<std::string>& columns) : columns_(columns) {}
  void use(const SqliteRow& row) { row_ = &row; }
  const SqliteValue* value(std::string_view column) const {
    const auto found = std::find(columns_.begin(), columns_.end(), column);
    const auto index = static_cast<std::size_t>(found - columns_.begin());
    return found == columns_.end() || index >= row_->values.size() ? nullptr : &row_->values[index];
  }
  std::string_view text(std::string_view column) const {
    const auto* value = this->value(column);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? std::string_view(*text) : std::string_view();
  }
  std::optional<double> number(std::string_view column) const {
    const auto* value = this->value(column);
    if (!value) return std::nullopt;
    if (const auto* integer = std::get_if<std::int64_t>(value)) {
      return static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(value); real && std::isfinite(*real)) return *real;
    return std::nullopt;
  }

 private:
  const std::vector<std::string>& columns_;
  const SqliteRow* row_ = nullptr;
};

constexpr double kMillisecondsPerDay = 86'400'000;

/// Schema versions where the backup's layout changed in ways the reader cares about.
constexpr std::int64_t kFirstIndexedColours = 14;  ///< before: the colour itself, ARGB
constexpr std::int64_t kFirstTwentyColours = 21;   ///< before: an index of a 13-colour palette
/// Code of a check-in made by hand; what every repetition meant before values were kept.
constexpr double kDoneByHand = 2;

/// Where schema 21 put each colour of the 13-colour palette in the 20-colour one.
constexpr std::array<std::size_t, 13> kThirteenToTwenty = {0,  1,  4,  5,  7,  8, 9,
                                                           10, 13, 14, 15, 17, 19};

/// A habit's stored colour as a palette key; empty when it names none. Older backups stored
/// the colour itself as a signed ARGB integer (negative, being opaque, so a negative code reads
/// as one whatever the schema), then an index of the first palette, then one of the present one.
std::string loopColor(std::optional<double> stored, std::int64_t schema) {
  if (!stored || *stored != std::floor(*stored) || std::abs(*stored) > 4294967295.0) return {};
  const auto code = static_cast<std::int64_t>(*stored);
  const bool indexed = schema <= 0 || schema >= kFirstIndexedColours;
  if (indexed && code >= 0) {
    if (code >= static_cast<std::int64_t>(kLoopPalette.size())) return {};
    auto index = static_cast<std::size_t>(code);
    if (schema > 0 && schema < kFirstTwentyColours) {
      if (index >= kThirteenToTwenty.size()) return {};
      index = kThirteenToTwenty[index];
    }
    return std::string(kLoopPalette[index].second);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto rgb = static_cast<std::uint32_t>(code) & 0xFFFFFFU;
  std::string hex = "#";
  for (int shift = 20; shift >= 0; shift -= 4) hex.push_back(kDigits[(rgb >> shift) & 0xFU]);
  return nearestPaletteColor(hex);
}

}  // namespace

std::optional<CsvImportPlan> planLoopDatabase(std::string_view bytes) {
  const auto file = SqliteFile::open(bytes);
  if (!file) return std::nullopt;
  const auto habitColumns = file->columns("Habits");
  const auto repetitionColumns = file->columns("Repetitions");
  if (!habitColumns || !repetitionColumns) return std::nullopt;
  auto habitRows = file->rows("Habits");
  const auto repetitionRows = file->rows("Repetitions");
  if (!habitRows || !repetitionRows) return std::nullopt;

  CsvImportPlan plan;
  plan.dateFormat = "YYYY-MM-DD";
  const std::int64_t schema = file->userVersion();
  plan.schemaVersion = schema > 0 && schema < 1000 ? static_cast<int>(schema) : 0;
  RowReader habitRow(*habitColumns);
  const auto positionOf = [&habitRow](const SqliteRow& row) {
    habitRow.use(row);
    return habitRow.number("position").value_or(0);
  };
  std::stable_sort(
      habitRows->begin(), habitRows->end(),
      [&](const SqliteRow& a, const SqliteRow& b) { return positionOf(a) < positionOf(b); });
  std::vector<LoopHabit> habits;
  std::map<std::int64_t, std::size_t> byId;  // a habit's row id → its place in `habits`
  for (const SqliteRow& row : *habitRows) {
    habitRow.use(row);
    HabitFields fields;
    fields.name = habitRow.text("name");
    fields.question = habitRow.text("question");
    fields.description = habitRow.text("description");
    fields.numerator = habitRow.number("freq_num");
    fields.denominator = habitRow.number("freq_den");
    fields.color = loopColor(habitRow.number("color"), schema);
    fields.archived = habitRow.number("archived").value_or(0) != 0;
    fields.numerical = habitRow.number("type").value_or(0) == 1;
    fields.atMost = habitRow.number("target_type").value_or(0) == 1;
    fields.unit = habitRow.text("unit");
    fields.target = habitRow.number("target_value");
    const auto skipping = habitRow.number("skip_days");
    const auto skipped = habitRow.number("skip_days_list");
    if (skipping && *skipping != 0 && skipped && *skipped >= 1 && *skipped <= 127 &&
        *skipped == std::floor(*skipped)) {
      fields.skippedWeekdays = static_cast<std::uint32_t>(*skipped);
    }
    if (auto habit = addHabit(fields, habits.size() + 1, plan)) {
      byId.emplace(row.rowid, habits.size());
      habits.push_back(std::move(*habit));
    }
  }

  std::vector<std::map<Day, DayMark>> days(habits.size());
  RowReader repetition(*repetitionColumns);
  // Before schema 16 a repetition had no value: the row itself was the check-in.
  const bool valued = std::find(repetitionColumns->begin(), repetitionColumns->end(), "value") !=
                      repetitionColumns->end();
  for (const SqliteRow& row : *repetitionRows) {
    repetition.use(row);
    const auto habitId = repetition.number("habit");
    const auto timestamp = repetition.number("timestamp");
    const auto value = valued ? repetition.number("value") : std::optional<double>(kDoneByHand);
    const auto owner = habitId ? byId.find(static_cast<std::int64_t>(*habitId)) : byId.end();
    if (owner == byId.end() || !timestamp || !value || std::abs(*timestamp) > 1e15) continue;
    // Days are stored as the millisecond their UTC midnight starts.
    const auto day = static_cast<Day>(std::floor(*timestamp / kMillisecondsPerDay));
    DayMark mark = markOfCode(*value, habits[owner->second].numerical);
    mark.note = cut(repetition.text("notes"), kMaxNoteCodePoints);
    addMark(days[owner->second], day, std::move(mark));
  }
  carryDays(habits, days, plan);
  return plan;
}

}  // namespace vorenta
