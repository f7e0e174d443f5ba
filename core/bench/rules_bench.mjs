// The rules in the wasm build under Node on the heavy document, beside a plain TypeScript
// habitStats and (when given) the native figures of the same cases.
// Usage: node rules_bench.mjs HEAVY.json [NATIVE_BENCH.json]
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import ts from 'typescript';
import createEngine from '../../build/wasm/engine.js';

const [heavyPath, nativePath] = process.argv.slice(2);
const text = readFileSync(heavyPath, 'utf8');
const engine = await createEngine({
  wasmBinary: readFileSync(new URL('../../build/wasm/engine.wasm', import.meta.url)),
});

// The reference is TypeScript: transpile it once to a module beside the other build outputs.
const referenceSource = readFileSync(new URL('./habit_stats_reference.ts', import.meta.url), 'utf8');
const outDir = new URL('../../build/bench/', import.meta.url);
mkdirSync(outDir, { recursive: true });
const referenceUrl = new URL('habit_stats_reference.mjs', outDir);
writeFileSync(
  referenceUrl,
  ts.transpileModule(referenceSource, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  }).outputText,
);
const { referenceHabitStats } = await import(referenceUrl.href);

// Milliseconds of CPU time of this process, not wall time: the machine may be shared (tests
// run two to a core), and CPU time is what the native figures (Google Benchmark's CPU column)
// report too.
function cpuMs() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

function median(run, rounds = 31) {
  for (let i = 0; i < 5; i++) run(rounds + i); // warm-up: compile and settle the heap first
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const start = cpuMs();
    run(i);
    times.push(cpuMs() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const encoder = new TextEncoder();
const store = new engine.Store(1);
store.load(encoder.encodeInto(text, store.inputBuffer(text.length * 3)).written);
const document = JSON.parse(text);
const ids = document.habits.map((habit) => habit.id);
// Two alternating todays defeat the cache (it keeps one today per habit), so every call
// recomputes; the figures of 11 June are those of the worked examples' calendar.
const TODAYS = ['2025-06-11', '2025-06-10'];

for (const habit of document.habits) {
  const wasm = store.habitStats(habit.id, TODAYS[0]);
  const reference = referenceHabitStats(habit, document.entries[habit.id], TODAYS[0]);
  if (JSON.stringify(wasm) !== JSON.stringify(reference)) {
    console.log(`reference disagrees on ${habit.id}:`, wasm, reference);
  }
}

const figures = {};
figures.RulesHabitStatsAll = median((i) => {
  for (const id of ids) store.habitStats(id, TODAYS[i % 2]);
});
figures.ReferenceHabitStatsAll = median((i) => {
  for (const habit of document.habits) {
    referenceHabitStats(habit, document.entries[habit.id], TODAYS[i % 2]);
  }
}, 11);
figures.RulesGrids30x52 = median((i) => {
  for (const id of ids) store.gridCells(id, TODAYS[i % 2], 52, true);
});
figures.RulesFullRecompute = median((i) => {
  for (const id of ids) {
    store.habitStats(id, TODAYS[i % 2]);
    store.gridCells(id, TODAYS[i % 2], 52, true);
  }
});
figures.RulesOverview = median((i) => store.overviewStats(TODAYS[i % 2], true));

// The main list after one check-in, as the interface renders it: the tap itself is the store
// operation; the render asks every card for its statistics and grid.
const renders = [];
for (let i = 0; i < 61; i++) {
  store.tapToday(ids[i % ids.length], TODAYS[0]);
  const start = cpuMs();
  for (const id of ids) {
    store.habitStats(id, TODAYS[0]);
    store.gridCells(id, TODAYS[0], 52, true);
  }
  renders.push(cpuMs() - start);
}
renders.sort((a, b) => a - b);
figures.RulesRenderAfterCheckIn = renders[Math.floor(renders.length / 2)];

// One daily habit over 1 to 10 years of history.
const history = {};
for (const years of [1, 2, 5, 10]) {
  const days = {};
  const end = Date.UTC(2025, 5, 11);
  for (let i = years * 365; i >= 0; i--) {
    const key = new Date(end - i * 86_400_000).toISOString().slice(0, 10);
    days[key] = i % 10 === 0 ? { value: 0, skip: true } : { value: 1 };
  }
  const created = new Date(end - years * 365 * 86_400_000).toISOString().slice(0, 10);
  const one = new engine.Store(1);
  const doc = JSON.stringify({
    version: 1,
    habits: [{ id: 'long', name: 'Long', createdAt: created }],
    entries: { long: days },
  });
  one.load(encoder.encodeInto(doc, one.inputBuffer(doc.length * 3)).written);
  one.habitStats('long', TODAYS[1]); // builds the day index once
  history[years] = median((i) => {
    for (let k = 0; k < 20; k++) one.habitStats('long', TODAYS[(i + k) % 2]);
  }) / 20;
  one.delete();
}

let native = {};
if (nativePath) {
  for (const run of JSON.parse(readFileSync(nativePath, 'utf8')).benchmarks) {
    if (run.run_type === 'aggregate') continue;
    // CPU time: the machine may be shared, and wall time would count other processes.
    const scale = { ns: 1e-6, us: 1e-3, ms: 1 }[run.time_unit];
    native[run.name] = run.cpu_time * scale;
  }
}

const ms = (value) => (value === undefined ? '' : value.toFixed(3).padStart(9));
const row = (label, key, goal = '') => {
  const wasm = figures[key];
  const ratio = native[key] ? `${(wasm / native[key]).toFixed(2)}×`.padStart(7) : '';
  console.log(`${label.padEnd(46)} ${ms(wasm)} ms ${ms(native[key])} ms ${ratio}  ${goal}`);
};
console.log(`${''.padEnd(46)} ${'wasm'.padStart(9)}    ${'native'.padStart(9)}    wasm/native`);
row('habitStats, 30 habits (uncached)', 'RulesHabitStatsAll');
row('52-week grids, 30 cards (uncached)', 'RulesGrids30x52');
row('full recompute: stats + grids, 30 habits', 'RulesFullRecompute', 'goal ≤ 8 ms');
row('overviewStats (stats of 30 habits included)', 'RulesOverview');
row('render after one check-in (1 new, 29 cached)', 'RulesRenderAfterCheckIn', 'goal ≤ 1 ms');
console.log(
  `${'TypeScript reference habitStats, 30 habits'.padEnd(46)} ${ms(figures.ReferenceHabitStatsAll)} ms` +
    `   reference / wasm = ${(figures.ReferenceHabitStatsAll / figures.RulesHabitStatsAll).toFixed(1)}× (goal ≥ 2×)`,
);
console.log('habitStats of one daily habit by years of history (wasm, µs):');
for (const [years, value] of Object.entries(history)) {
  const nativeUs = native[`RulesHabitStatsHistory/${years}`];
  console.log(
    `  ${String(years).padStart(2)} years ${(value * 1000).toFixed(1).padStart(8)} µs` +
      `  per year ${((value * 1000) / Number(years)).toFixed(1).padStart(6)} µs` +
      (nativeUs ? `  native ${(nativeUs * 1000).toFixed(1).padStart(7)} µs` : ''),
  );
}
