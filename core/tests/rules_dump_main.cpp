// Writes, for N seeded random documents, the document and every derived figure the store's
// queries give, as one JSON array. The interface's tests compute the same in the wasm build and
// compare: the two builds must never disagree. Usage: vorenta_rules_dump COUNT SEED
#include <cstdio>
#include <cstdlib>
#include <string>

#include "random_document.hpp"
#include "vorenta/json.hpp"
#include "vorenta/merge.hpp"
#include "vorenta/queries.hpp"
#include "vorenta/random.hpp"

namespace {

using namespace vorenta;

void number(std::string& out, const char* name, double value) {
  appendJsonString(out, name);
  out.push_back(':');
  appendJsNumber(out, value);
  out.push_back(',');
}

void text(std::string& out, const char* name, std::string_view value) {
  appendJsonString(out, name);
  out.push_back(':');
  appendJsonString(out, value);
  out.push_back(',');
}

void closeObject(std::string& out) {
  if (out.back() == ',') out.pop_back();
  out.push_back('}');
}

void appendStats(std::string& out, const HabitStats& stats) {
  out.push_back('{');
  number(out, "currentStreak", stats.currentStreak);
  number(out, "bestStreak", stats.bestStreak);
  text(out, "streakUnit", streakUnitText(stats.streakUnit));
  number(out, "totalCompletions", stats.totalCompletions);
  number(out, "completedDays", stats.completedDays);
  number(out, "completionRate", stats.completionRate);
  number(out, "last30Rate", stats.last30Rate);
  number(out, "perfectWeeks", stats.perfectWeeks);
  closeObject(out);
}

void appendBytes(std::string& out, const char* name, const std::vector<std::uint8_t>& bytes) {
  appendJsonString(out, name);
  out.append(":[");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string(bytes[i]);
  }
  out.append("],");
}

void appendGrid(std::string& out, const GridCells& grid) {
  out.push_back('{');
  text(out, "startKey", toDayKey(grid.start));
  number(out, "todayIndex", grid.todayIndex);
  number(out, "weeks", grid.weeks);
  appendBytes(out, "states", grid.states);
  appendBytes(out, "alpha", grid.alpha);
  closeObject(out);
}

// The document after a device's random changes: habits removed, renamed or added, days set
// and cleared, a setting changed.
std::string changedCopy(const std::string& document, std::uint64_t seed, Day today) {
  HabitStore store(seed);
  store.load(document);
  Random random(seed);
  std::vector<std::string> ids;
  for (const HabitView& habit : store.habits()) ids.push_back(habit.id);
  for (const std::string& id : ids) {
    const double fate = random.uniform();
    if (fate < 0.15) {
      store.removeHabit(id);
      continue;
    }
    if (fate < 0.3)
      store.updateHabit(id, R"({"name":"H)" + std::to_string(random.uniformInt(0, 9)) + "\"}");
    for (int k = random.uniformInt(0, 6); k > 0; --k) {
      const std::string day = toDayKey(addDays(today, -random.uniformInt(0, 20)));
      store.setEntry(id, day, R"({"value":)" + std::to_string(random.uniformInt(0, 6)) + "}");
    }
  }
  if (random.uniform() < 0.3) {
    store.createHabit(R"({"name":"New"})", today, 1749632400000 + random.uniformInt(0, 1000));
  }
  if (random.uniform() < 0.3) store.updateSettings(R"({"theme":"light"})");
  return std::string(store.documentText());
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const Day base = *parseDayKey("2025-06-11");
  std::string out = "[";
  for (int n = 0; n < count; ++n) {
    // Todays spread over seven years so weeks, months and leap days fall everywhere.
    const Day today = addDays(base, -static_cast<int>((seed * 7919 + n * 104729ull) % 2557));
    const bool monday = n % 2 == 0;
    const WeekStart start = monday ? WeekStart::Monday : WeekStart::Sunday;
    const std::string document = testing::randomDocument(seed * 1000003 + n, today);
    HabitStore store;
    store.load(document);
    RuleQueries queries(store);
    if (n > 0) out.push_back(',');
    out.push_back('{');
    text(out, "document", document);
    // Two devices' changes to the document, merged.
    const std::string local = changedCopy(document, seed * 31 + n, today);
    const std::string other = changedCopy(document, seed * 37 + n + 1, today);
    appendJsonString(out, "merge");
    out.append(":{");
    text(out, "local", local);
    text(out, "other", other);
    text(out, "merged", mergeDocuments(document, local, other)->text);
    closeObject(out);
    out.push_back(',');
    text(out, "today", toDayKey(today));
    appendJsonString(out, "weekStartsMonday");
    out += monday ? ":true," : ":false,";
    appendJsonString(out, "habits");
    out.append(":{");
    for (const HabitView& habit : store.habits()) {
      appendJsonString(out, habit.id);
      out.append(":{\"stats\":");
      appendStats(out, *queries.habitStats(habit.id, today));
      out.append(",\"grid\":");
      appendGrid(out, *queries.gridCells(habit.id, today, 52, start));
      out.append(",\"shareGrid\":");
      appendGrid(out, *queries.shareGridCells(habit.id, today, start));
      out.append(",\"months\":[");
      const auto months = *queries.monthlyDynamics(habit.id, today);
      for (std::size_t i = 0; i < months.size(); ++i) {
        if (i > 0) out.push_back(',');
        out.push_back('{');
        number(out, "year", months[i].year);
        number(out, "month0", months[i].month0);
        number(out, "rate", months[i].rate);
        closeObject(out);
      }
      out.append("],\"achievements\":[");
      const auto tiles = *queries.habitAchievements(habit.id, today);
      for (std::size_t i = 0; i < tiles.size(); ++i) {
        out.append(i > 0 ? "," : "");
        out.append(tiles[i].earned ? "true" : "false");
      }
      out.append("],");
      number(out, "streakAfterTap", *queries.streakAfterTap(habit.id, today, 1));
      text(out, "cardUnit", streakUnitKey(habit, UnitPlace::Card));
      closeObject(out);
      out.push_back(',');
    }
    closeObject(out);
    out.push_back(',');
    const auto& overview = queries.overviewStats(today, start);
    appendJsonString(out, "overview");
    out.append(":{");
    number(out, "overviewTotal", overview.figures.overviewTotal);
    number(out, "activeCount", overview.figures.activeCount);
    number(out, "perfectDays30", overview.figures.perfectDays30);
    text(out, "yearStartKey", toDayKey(overview.figures.yearStart));
    number(out, "todayIndex", overview.figures.todayIndex);
    text(out, "bestCurrent",
         overview.figures.bestCurrent ? overview.active[*overview.figures.bestCurrent]->id : "");
    out.append("\"leaders\":[");
    for (std::size_t i = 0; i < overview.figures.leaders.size(); ++i) {
      if (i > 0) out.push_back(',');
      appendJsonString(out, overview.active[overview.figures.leaders[i]]->id);
    }
    out.append("],\"shares\":[");
    for (std::size_t i = 0; i < overview.figures.shares.size(); ++i) {
      if (i > 0) out.push_back(',');
      if (overview.figures.shares[i]) {
        appendJsNumber(out, *overview.figures.shares[i]);
      } else {
        out.append("null");
      }
    }
    out.append("]},");
    const WeeklyQuest quest = queries.weeklyQuest(today);
    out.append("\"quest\":{");
    number(out, "progress", quest.progress);
    number(out, "target", quest.target);
    closeObject(out);
    out.push_back('}');
  }
  out.push_back(']');
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
