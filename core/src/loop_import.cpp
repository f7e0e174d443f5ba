#include "vorenta/loop_import.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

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

/// Maps "n times in m days" to the nearest goal the rules know; says whether it is exact.
bool setGoal(ImportedHabit& habit, double times, double days) {
  habit.goalType = "daily";
  habit.goalTimes = 1;
  if (times >= days) return times == days;
  if (days == 7) {
    habit.goalType = "weekly";
    habit.goalTimes = times;
    return true;
  }
  if (days == 30 || days == 31) {
    habit.goalType = "monthly";
    habit.goalTimes = times;
    return true;
  }
  if (times == 1 && days <= 30) {
    habit.goalType = "interval";
    habit.goalTimes = days;
    return true;
  }
  if (times == 1) {
    habit.goalType = "interval";
    habit.goalTimes = 30;
    return false;
  }
  // As many days a week as the frequency comes to.
  const double perWeek = std::round(7 * times / days);
  if (perWeek >= 7) return false;
  habit.goalType = "weekly";
  habit.goalTimes = std::max(1.0, perWeek);
  return false;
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
  for (std::size_t row = 1; row < table.size() && plan.habits.size() < kMaxHabits; ++row) {
    ImportedHabit habit;
    habit.name = cut(table.cell(row, name), kMaxNameCodePoints);
    if (habit.name.empty()) {
      plan.skipped.push_back({row + 1, "habit"});
      ++plan.skippedCount;
      continue;
    }
    LoopHabit loop;
    loop.position = std::string(table.cell(row, position));
    loop.numerical = table.cell(row, type) == "NUMERICAL";
    loop.atMost = loop.numerical && table.cell(row, targetType) == "AT_MOST";
    const std::string descriptionText =
        cut(table.cell(row, description), kMaxDescriptionCodePoints);
    habit.description = descriptionText.empty()
                            ? cut(table.cell(row, question), kMaxDescriptionCodePoints)
                            : descriptionText;
    habit.color = nearestPaletteColor(table.cell(row, color));
    habit.archived = table.cell(row, archived) == "true";
    const auto times = numberOf(table.cell(row, numerator));
    const auto days = numberOf(table.cell(row, denominator));
    if (times && days && *times >= 1 && *days >= 1 && *times <= 366 && *days <= 366) {
      loop.numerator = std::round(*times);
      loop.denominator = std::round(*days);
    }
    loop.frequencyText =
        std::string(table.cell(row, numerator)) + "/" + std::string(table.cell(row, denominator));

    if (loop.numerical) {
      // A measurable habit's target is per period; the rules count a daily amount.
      habit.unit = cut(table.cell(row, unit), kMaxNameCodePoints);
      const double target = numberOf(table.cell(row, targetValue)).value_or(1);
      const double daily = target / loop.denominator;
      habit.targetValue = std::clamp(std::round(daily), 1.0, 1e6);
      if (loop.denominator != 1) {
        plan.notices.push_back({habit.name, "frequency", loop.frequencyText});
      } else if (habit.targetValue != target) {
        plan.notices.push_back({habit.name, "target", std::string(table.cell(row, targetValue))});
      }
      if (loop.atMost) plan.notices.push_back({habit.name, "atMost", ""});
    } else if (!setGoal(habit, loop.numerator, loop.denominator)) {
      plan.notices.push_back({habit.name, "frequency", loop.frequencyText});
    }
    loop.planIndex = plan.habits.size();
    plan.habits.push_back(std::move(habit));
    habits.push_back(std::move(loop));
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
std::optional<DayMark> markOf(std::string_view value, bool numerical) {
  const auto done = [](double amount) {
    DayMark mark;
    mark.value = amount;
    return mark;
  };
  const auto dayOff = [] {
    DayMark mark;
    mark.skip = true;
    return mark;
  };
  if (value == "SKIP") return dayOff();
  if (value == "YES_MANUAL") return done(1);
  if (value == "YES_AUTO" || value == "NO" || value == "UNKNOWN" || value.empty()) {
    return DayMark{};
  }
  const auto number = numberOf(value);
  if (!number) return std::nullopt;
  if (numerical) return done(std::max(0.0, *number / 1000));
  if (*number == 2) return done(1);
  if (*number == 3 || *number == -3) return dayOff();  // older exports wrote -3
  return DayMark{};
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

struct Rgb {
  int r, g, b;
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
  return plan;
}

}  // namespace vorenta
