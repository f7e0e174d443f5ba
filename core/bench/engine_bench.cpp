// Native engine benchmarks on the heavy document.
#include <benchmark/benchmark.h>

#include "heavy_document.hpp"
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

}  // namespace

BENCHMARK_MAIN();
