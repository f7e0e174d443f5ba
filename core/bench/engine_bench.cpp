// Native engine benchmarks on the heavy document.
#include <benchmark/benchmark.h>

#include <vector>

#include "heavy_document.hpp"
#include "vorenta/queries.hpp"
#include "vorenta/store.hpp"

namespace {

const vorenta::Day kToday = *vorenta::parseDayKey("2025-06-11");

const std::string& heavyText() {
  static const std::string text = vorenta::bench::heavyDocumentJson(kToday);
  return text;
}

void LoadHeavyDocument(benchmark::State& state) {
  for (auto _ : state) {
    vorenta::HabitStore store;
    store.load(heavyText());
    benchmark::DoNotOptimize(store.habits().size());
  }
  state.counters["chars"] = static_cast<double>(heavyText().size());
}
BENCHMARK(LoadHeavyDocument)->Unit(benchmark::kMillisecond);

void WriteHeavyDocumentInFull(benchmark::State& state) {
  vorenta::HabitStore store;
  store.load(heavyText());
  for (auto _ : state) benchmark::DoNotOptimize(vorenta::writeJson(store.document()));
}
BENCHMARK(WriteHeavyDocumentInFull)->Unit(benchmark::kMillisecond);

// One check-in as the interface does it: the change, then the text to store.
void TapTodayAndSerialise(benchmark::State& state) {
  vorenta::HabitStore store;
  store.load(heavyText());
  benchmark::DoNotOptimize(store.documentText());
  int i = 0;
  for (auto _ : state) {
    store.tapToday("heavy-" + std::to_string(i++ % 30), kToday);
    benchmark::DoNotOptimize(store.documentText());
  }
}
BENCHMARK(TapTodayAndSerialise)->Unit(benchmark::kMillisecond);

void ExportHeavyDocument(benchmark::State& state) {
  vorenta::HabitStore store;
  store.load(heavyText());
  for (auto _ : state) benchmark::DoNotOptimize(store.exportJson());
}
BENCHMARK(ExportHeavyDocument)->Unit(benchmark::kMillisecond);

// Rules on the heavy document. Uncached figures are computed with the rule functions directly;
// the cached ones through RuleQueries as the interface asks for them.

vorenta::HabitStore& heavyStore() {
  static vorenta::HabitStore store = [] {
    vorenta::HabitStore loaded;
    loaded.load(heavyText());
    return loaded;
  }();
  return store;
}

void RulesHabitStatsAll(benchmark::State& state) {
  auto& store = heavyStore();
  for (auto _ : state) {
    for (const auto& habit : store.habits()) {
      benchmark::DoNotOptimize(vorenta::habitStats(habit, store.dayIndex(habit.id), kToday));
    }
  }
}
BENCHMARK(RulesHabitStatsAll)->Unit(benchmark::kMicrosecond);

void RulesGrids30x52(benchmark::State& state) {
  auto& store = heavyStore();
  for (auto _ : state) {
    for (const auto& habit : store.habits()) {
      benchmark::DoNotOptimize(vorenta::gridCells(habit, store.dayIndex(habit.id), kToday, 52,
                                                  vorenta::WeekStart::Monday));
    }
  }
}
BENCHMARK(RulesGrids30x52)->Unit(benchmark::kMicrosecond);

// Statistics and 52-week grids of all 30 habits with nothing cached.
void RulesFullRecompute(benchmark::State& state) {
  auto& store = heavyStore();
  int i = 0;
  for (auto _ : state) {
    vorenta::RuleQueries queries(store);
    const vorenta::Day today = kToday - (i++ % 2);
    for (const auto& habit : store.habits()) {
      benchmark::DoNotOptimize(queries.habitStats(habit.id, today));
      benchmark::DoNotOptimize(queries.gridCells(habit.id, today, 52, vorenta::WeekStart::Monday));
    }
  }
}
BENCHMARK(RulesFullRecompute)->Unit(benchmark::kMicrosecond);

void RulesOverview(benchmark::State& state) {
  auto& store = heavyStore();
  for (auto _ : state) {
    vorenta::RuleQueries queries(store);
    benchmark::DoNotOptimize(queries.overviewStats(kToday, vorenta::WeekStart::Monday));
  }
}
BENCHMARK(RulesOverview)->Unit(benchmark::kMicrosecond);

// The main list after one check-in: one habit recomputed, 29 from the cache.
void RulesRenderAfterCheckIn(benchmark::State& state) {
  vorenta::HabitStore store;
  store.load(heavyText());
  vorenta::RuleQueries queries(store);
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.tapToday("heavy-" + std::to_string(i++ % 30), kToday);
    state.ResumeTiming();
    for (const auto& habit : store.habits()) {
      benchmark::DoNotOptimize(queries.habitStats(habit.id, kToday));
      benchmark::DoNotOptimize(queries.gridCells(habit.id, kToday, 52, vorenta::WeekStart::Monday));
    }
  }
}
BENCHMARK(RulesRenderAfterCheckIn)->Unit(benchmark::kMicrosecond);

// One daily habit done on nine days in ten, with a skip on every tenth, over 1 to 10 years:
// the cost should grow no faster than the history.
void RulesHabitStatsHistory(benchmark::State& state) {
  const int years = static_cast<int>(state.range(0));
  std::vector<vorenta::DayRecord> records;
  for (vorenta::Day day = kToday - years * 365; day <= kToday; ++day) {
    records.push_back({day, 1, day % 10 == 0, false});
  }
  const vorenta::DayIndex index(std::move(records));
  vorenta::HabitView habit;
  habit.id = "long";
  habit.createdAt = kToday - years * 365;
  for (auto _ : state) benchmark::DoNotOptimize(vorenta::habitStats(habit, index, kToday));
  state.counters["years"] = years;
}
BENCHMARK(RulesHabitStatsHistory)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
