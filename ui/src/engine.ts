// The one module that loads the engine's WebAssembly. Nothing else imports the module itself;
// the rest of the interface uses the `EngineStore` made here.
import createEngine from '@engine/engine.js';
import wasmUrl from '@engine/engine.wasm?url';
import type {
  Achievement,
  EngineModule,
  GridCells,
  HabitStats,
  MonthRate,
  OverviewStats,
  RawEngineStore,
  StreakUnitKey,
  TapResult,
  UnitPlace,
  WeeklyQuest,
  WhaleLevelInfo,
} from '@engine/engine.js';
import type { DayEntries, DayKey, Entry, Habit } from './types';

export type { TapResult as EngineTapResult } from '@engine/engine.js';
export type {
  Achievement,
  AchievementKey,
  GridCells,
  HabitStats,
  HabitWithStats,
  MonthRate,
  OverviewStats,
  StreakUnit,
  StreakUnitKey,
  UnitPlace,
  WeeklyQuest,
} from '@engine/engine.js';

/** The values of `GridCells.states`. */
export const DayState = { empty: 0, done: 1, partial: 2, skip: 3, future: 4 } as const;
export type DayState = (typeof DayState)[keyof typeof DayState];

/** The accent colour of a partial cell: "#rrggbb" followed by the alpha byte in lower-case hex. */
export function withAlpha(colour: string, alpha: number): string {
  return colour + alpha.toString(16).padStart(2, '0');
}

/** A habit as the rules read it: any member may be missing (it then has its default). */
export type HabitInput = Partial<Habit>;

/** The engine's store with texts as JavaScript strings. */
export type EngineStore = Omit<
  RawEngineStore,
  | 'inputBuffer'
  | 'loadEmpty'
  | 'loadInput'
  | 'importInput'
  | 'replaceFromServerInput'
  | 'documentBytes'
  | 'exportBytes'
> & {
  load(storedText: string | null): void;
  documentText(): string;
  exportJson(): string;
  importJson(text: string): boolean;
  replaceFromServer(documentJson: string): boolean;
};

export type { WhaleLevelInfo } from '@engine/engine.js';

/**
 * The engine: its store and its pure rules. The rules take plain objects (a habit, its day map,
 * today's key); views should prefer the store's cached queries, which take a habit id.
 */
export interface Engine {
  createStore(seed: number): EngineStore;
  levelForTotal(total: number, lang: string): WhaleLevelInfo;
  /** The level a check-in that brought the total to `total` announces, or null. */
  levelUp(total: number, lang: string): WhaleLevelInfo | null;
  isDone(habit: HabitInput, entry: Entry | null | undefined): boolean;
  isSkip(entry: Entry | null | undefined): boolean;
  requiredCount(goalCount: number, length: number, skips: number): number;
  weekStatus(habit: HabitInput, days: DayEntries, mondayKey: DayKey): boolean;
  isMonthDone(habit: HabitInput, days: DayEntries, year: number, month0: number): boolean;
  habitStats(habit: HabitInput, days: DayEntries, todayKey: DayKey): HabitStats | null;
  monthlyDynamics(habit: HabitInput, days: DayEntries, todayKey: DayKey): MonthRate[] | null;
  habitAchievements(habit: HabitInput, days: DayEntries, todayKey: DayKey): Achievement[] | null;
  gridCells(
    habit: HabitInput,
    days: DayEntries,
    todayKey: DayKey,
    weeks: number,
    weekStartsMonday: boolean,
  ): GridCells | null;
  shareGridCells(
    habit: HabitInput,
    days: DayEntries,
    todayKey: DayKey,
    weekStartsMonday: boolean,
  ): GridCells | null;
  streakUnitKey(habit: HabitInput, place: UnitPlace): StreakUnitKey | null;
  dayShare(
    habits: readonly HabitInput[],
    entries: Record<string, DayEntries>,
    dayKey: DayKey,
    todayKey: DayKey,
  ): number | null;
  overviewStats(
    habits: readonly HabitInput[],
    entries: Record<string, DayEntries>,
    todayKey: DayKey,
    weekStartsMonday: boolean,
  ): OverviewStats | null;
  weeklyQuest(
    habits: readonly HabitInput[],
    entries: Record<string, DayEntries>,
    todayKey: DayKey,
  ): WeeklyQuest | null;
  generalPhrases(lang: string): string[];
  streakPhrases(lang: string): string[];
  /** A phrase drawn with a random source seeded by `seed`; the store's own draws from its source. */
  motivationPhrase(lang: string, streak: number, unitText: string, seed: number): string;
  /** A rate as a whole percentage, halves up. */
  wholePercent(rate: number): number;
}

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
  return {
    load: (text) => (text === null ? raw.loadEmpty() : raw.loadInput(put(text))),
    documentText: () => take(raw.documentBytes()),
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
