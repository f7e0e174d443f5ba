// The engine's wasm build under Node on the heavy document, side by side with Node's own
// JSON.parse and JSON.stringify of the same text. Usage: node wasm_bench.mjs HEAVY.json
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import createEngine from '../../build/wasm/engine.js';
import createImporter from '../../build/wasm/import.js';

const text = readFileSync(process.argv[2], 'utf8');
const engine = await createEngine({
  wasmBinary: readFileSync(new URL('../../build/wasm/engine.wasm', import.meta.url)),
});

function median(run, rounds = 15) {
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    run(i);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

// The same crossing of the boundary as the interface's engine module.
const encoder = new TextEncoder();
const decoder = new TextDecoder();
const store = new engine.Store(1);
const load = median(() => store.load(encoder.encodeInto(text, store.inputBuffer(text.length * 3)).written));
const fullWrite = median(() => decoder.decode(store.exportJson()));
// What the interface stores after a check-in: the frame (written again only if it changed) and
// the tapped habit's days in parts of a month.
const tap = median((i) => {
  const id = `heavy-${i % 30}`;
  store.tapToday(id, '2025-06-11');
  decoder.decode(store.documentFrame()).split('\0');
  JSON.parse(store.dayMapRevisions());
  decoder.decode(store.dayMapParts(id)).split('\0');
});
const wholeText = median(() => decoder.decode(store.documentText()));
const parsed = JSON.parse(text);
const nodeParse = median(() => JSON.parse(text));
const nodeStringify = median(() => JSON.stringify(parsed));

// Another tracker's history: 100,000 CSV rows (20 habits over 5,000 days), read for the
// import's preview in one call, as the settings screen does.
const csvLines = ['date,habit,value'];
for (let d = 0; d < 5000; d++) {
  const date = new Date(Date.UTC(2010, 0, 1 + d)).toISOString().slice(0, 10);
  for (let h = 0; h < 20; h++) csvLines.push(`${date},Habit ${h},${(d + h) % 4}`);
}
const csv = csvLines.join('\n');
// The importers are a module of their own, as the import worker loads them.
const importModule = await createImporter({
  wasmBinary: readFileSync(new URL('../../build/wasm/import.wasm', import.meta.url)),
});
const importer = new importModule.Importer();
const csvBytes = encoder.encode(csv);
const csvPreview = median(() => {
  importer.inputBuffer(csvBytes.length).set(csvBytes);
  importer.previewImport(csvBytes.length, false, 'null');
}, 5);
// Then the page's store takes the habits found: the import's text for it, and adding them.
const csvApply = median(() => {
  const habits = encoder.encode(decoder.decode(importer.plannedHabits()));
  const importStore = new engine.Store(2);
  importStore.loadEmpty();
  importStore.inputBuffer(habits.length).set(habits);
  importStore.addHabits(habits.length, false, '2025-06-11', 1749632400000);
  importStore.delete();
}, 5);
const row = (name, ms) => console.log(`${name.padEnd(44)} ${ms.toFixed(2).padStart(8)} ms`);
console.log(`heavy document: ${text.length} characters`);
row('wasm load (parse + settings)', load);
row('wasm export (whole document, indented)', fullWrite);
row('wasm tapToday + parts for storage', tap);
row('wasm whole text decoded in one piece', wholeText);
row('node JSON.parse', nodeParse);
row('node JSON.stringify', nodeStringify);
row('wasm CSV import preview, 100,000 rows', csvPreview);
row('wasm CSV import applied to a store', csvApply);
console.log(`load / JSON.parse = ${(load / nodeParse).toFixed(2)}, tap+write / JSON.stringify = ${(tap / nodeStringify).toFixed(2)}`);
