// The one module that loads the engine's WebAssembly. Only the start code (and tests) import
// it; every other module reads the engine's types and constants from `kernel/engine`.
import createEngine from '@engine/engine.js';
import wasmUrl from '@engine/engine.wasm?url';
import type { EngineModule, RawEngineStore, TapResult } from '@engine/engine.js';
import type { Engine, EngineStore } from './kernel/engine';

/** JSON text of a plain value; a value JSON cannot write (cyclic, BigInt) reads as null. */
function jsonOf(value: unknown): string {
  try {
    return JSON.stringify(value) ?? 'null';
  } catch {
    return 'null';
  }
}

function bindRules(module: EngineModule): Omit<Engine, 'createStore' | 'levelForTotal'> {
  return {
    levelUp: (total, lang) => module.levelUp(total, lang),
    isDone: (habit, entry) => module.isDoneJson(jsonOf(habit), jsonOf(entry ?? null)),
    isSkip: (entry) => module.isSkipJson(jsonOf(entry ?? null)),
    partialProgress: (habit, entry) =>
      module.partialProgressJson(jsonOf(habit), jsonOf(entry ?? null)),
    requiredCount: (n, length, skips) => module.requiredCount(n, length, skips),
    weekStatus: (habit, days, monday) => module.weekStatusJson(jsonOf(habit), jsonOf(days), monday),
    isMonthDone: (habit, days, year, month0) =>
      module.isMonthDoneJson(jsonOf(habit), jsonOf(days), year, month0),
    habitStats: (habit, days, today) => module.habitStatsJson(jsonOf(habit), jsonOf(days), today),
    monthlyDynamics: (habit, days, today) =>
      module.monthlyDynamicsJson(jsonOf(habit), jsonOf(days), today),
    habitAchievements: (habit, days, today) =>
      module.habitAchievementsJson(jsonOf(habit), jsonOf(days), today),
    gridCells: (habit, days, today, weeks, monday) =>
      module.gridCellsJson(jsonOf(habit), jsonOf(days), today, weeks, monday),
    shareGridCells: (habit, days, today, monday) =>
      module.shareGridCellsJson(jsonOf(habit), jsonOf(days), today, monday),
    streakUnitKey: (habit, place) => module.streakUnitKeyJson(jsonOf(habit), place),
    dayShare: (habits, entries, day, today) =>
      module.dayShareJson(jsonOf(habits), jsonOf(entries), day, today),
    overviewStats: (habits, entries, today, monday) =>
      module.overviewStatsJson(jsonOf(habits), jsonOf(entries), today, monday),
    weeklyQuest: (habits, entries, today) =>
      module.weeklyQuestJson(jsonOf(habits), jsonOf(entries), today),
    generalPhrases: (lang) => module.generalPhrases(lang),
    streakPhrases: (lang) => module.streakPhrases(lang),
    motivationPhrase: (lang, streak, unit, seed) =>
      module.motivationPhrase(lang, streak, unit, seed),
    wholePercent: (rate) => module.wholePercent(rate),
  };
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function wrapStore(raw: RawEngineStore): EngineStore {
  // Encodes straight into the engine's input buffer; UTF-8 needs at most 3 bytes per UTF-16 unit.
  const put = (text: string): number =>
    encoder.encodeInto(text, raw.inputBuffer(text.length * 3)).written;
  // The view is decoded at once: the next engine call may move wasm memory.
  const take = (bytes: Uint8Array): string => decoder.decode(bytes);

  // The stored text is assembled from the engine's frame and each habit's day-map text, decoded
  // only when that habit changed: one check-in then decodes one habit's days, not the document.
  let dayMapTexts = new Map<string, { revision: number; text: string }>();
  const documentText = (): string => {
    const parts = take(raw.documentFrameBytes()).split('\0');
    if (parts.length === 1) return parts[0]!;
    const revisions = JSON.parse(raw.dayMapRevisionsJson()) as [string, number][];
    const current = new Map<string, { revision: number; text: string }>();
    let text = parts[0]!;
    revisions.forEach(([id, revision], index) => {
      let cached = dayMapTexts.get(id);
      if (!cached || cached.revision !== revision) {
        cached = { revision, text: take(raw.dayMapBytes(id)) };
      }
      current.set(id, cached);
      text += cached.text + parts[index + 1]!;
    });
    dayMapTexts = current;
    return text;
  };
  return {
    load: (text) => (text === null ? raw.loadEmpty() : raw.loadInput(put(text))),
    documentText,
    exportJson: () => take(raw.exportBytes()),
    importJson: (text) => raw.importInput(put(text)),
    replaceFromServer: (text) => raw.replaceFromServerInput(put(text)),
    habitsJson: () => raw.habitsJson(),
    settingsJson: () => raw.settingsJson(),
    dayMapJson: (id) => raw.dayMapJson(id),
    entryJson: (id, day) => raw.entryJson(id, day),
    revision: (id) => raw.revision(id),
    documentRevision: () => raw.documentRevision(),
    totalCompletionsAll: () => raw.totalCompletionsAll(),
    createHabit: (fields, today, now) => raw.createHabit(fields, today, now),
    updateHabit: (id, changes) => raw.updateHabit(id, changes),
    removeHabit: (id) => raw.removeHabit(id),
    moveHabit: (id, direction) => raw.moveHabit(id, direction),
    setEntry: (id, day, entry) => raw.setEntry(id, day, entry),
    tapToday: (id, today): TapResult => raw.tapToday(id, today),
    decrementToday: (id, today) => raw.decrementToday(id, today),
    updateSettings: (changes) => raw.updateSettings(changes),
    loadDemoData: (today) => raw.loadDemoData(today),
    newHabitId: (now) => raw.newHabitId(now),
    habitStats: (id, today) => raw.habitStats(id, today),
    gridCells: (id, weeks, today, monday) => raw.gridCells(id, weeks, today, monday),
    shareGridCells: (id, today, monday) => raw.shareGridCells(id, today, monday),
    monthlyDynamics: (id, today) => raw.monthlyDynamics(id, today),
    habitAchievements: (id, today) => raw.habitAchievements(id, today),
    streakAfterTap: (id, today, value) => raw.streakAfterTap(id, today, value),
    streakUnitKey: (id, place) => raw.streakUnitKey(id, place),
    overviewStats: (today, monday) => raw.overviewStats(today, monday),
    weeklyQuest: (today) => raw.weeklyQuest(today),
    motivationPhrase: (lang, streak, unit) => raw.motivationPhrase(lang, streak, unit),
    delete: () => raw.delete(),
  };
}

let loading: Promise<Engine> | undefined;

/** Loads the engine once. Tests under Node hand the wasm bytes in. */
export function loadEngine(wasmBinary?: Uint8Array): Promise<Engine> {
  loading ??= createEngine(wasmBinary ? { wasmBinary } : { locateFile: () => wasmUrl }).then(
    (module: EngineModule): Engine => ({
      createStore: (seed) => wrapStore(new module.Store(seed)),
      levelForTotal: (total, lang) => module.levelForTotal(total, lang),
      ...bindRules(module),
    }),
  );
  return loading;
}

/** A 53-bit seed from the platform's cryptographic source. */
export function randomSeed(): number {
  const words = crypto.getRandomValues(new Uint32Array(2));
  return (words[0]! & 0x1fffff) * 0x100000000 + words[1]!;
}
