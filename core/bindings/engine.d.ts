// Types of the engine's WebAssembly module (engine.js + engine.wasm), matching
// engine_bindings.cpp member for member.

export interface TapResult {
  value: number;
  completedNow: boolean;
}

/**
 * The engine's store as bound: owner of the current document. Large texts cross as UTF-8 bytes:
 * write into `inputBuffer` and pass the length; read `documentBytes`/`exportBytes` (views onto
 * wasm memory, valid until the next call).
 */
export interface RawEngineStore {
  inputBuffer(capacity: number): Uint8Array;
  loadEmpty(): void;
  loadInput(length: number): void;
  importInput(length: number): boolean;
  replaceFromServerInput(length: number): boolean;
  documentBytes(): Uint8Array;
  exportBytes(): Uint8Array;
  habitsJson(): string;
  settingsJson(): string;
  dayMapJson(habitId: string): string;
  entryJson(habitId: string, dayKey: string): string;
  revision(habitId: string): number;
  documentRevision(): number;
  totalCompletionsAll(): number;
  createHabit(fieldsJson: string, todayKey: string, nowMs: number): string;
  updateHabit(habitId: string, changesJson: string): boolean;
  removeHabit(habitId: string): void;
  moveHabit(habitId: string, direction: number): void;
  setEntry(habitId: string, dayKey: string, entryJson: string | null): boolean;
  tapToday(habitId: string, todayKey: string): TapResult;
  decrementToday(habitId: string, todayKey: string): number;
  updateSettings(changesJson: string): boolean;
  loadDemoData(todayKey: string): boolean;
  newHabitId(nowMs: number): string;

  // Derived figures, cached by habit revision and today. Null for an unknown habit id or a
  // malformed day key.
  habitStats(habitId: string, todayKey: string): HabitStats | null;
  gridCells(
    habitId: string,
    weeks: number,
    todayKey: string,
    weekStartsMonday: boolean,
  ): GridCells | null;
  shareGridCells(habitId: string, todayKey: string, weekStartsMonday: boolean): GridCells | null;
  monthlyDynamics(habitId: string, todayKey: string): MonthRate[] | null;
  habitAchievements(habitId: string, todayKey: string): Achievement[] | null;
  streakAfterTap(habitId: string, todayKey: string, todayValue: number): number | null;
  streakUnitKey(habitId: string, place: UnitPlace): StreakUnitKey | null;
  overviewStats(todayKey: string, weekStartsMonday: boolean): OverviewStats | null;
  weeklyQuest(todayKey: string): WeeklyQuest | null;
  motivationPhrase(lang: string, streak: number, unitText: string): string;
  delete(): void;
}

export type StreakUnit = 'days' | 'weeks' | 'months';

export interface HabitStats {
  currentStreak: number;
  bestStreak: number;
  streakUnit: StreakUnit;
  totalCompletions: number;
  completedDays: number;
  completionRate: number;
  last30Rate: number;
  perfectWeeks: number;
}

/**
 * A day grid: cell i is the day startKey + i (column i / 7, row i % 7, in the grid's week order).
 * `states` holds a DayState per cell; `alpha` the alpha byte of partial cells (0 elsewhere).
 */
export interface GridCells {
  startKey: string;
  todayIndex: number;
  weeks: number;
  states: Uint8Array;
  alpha: Uint8Array;
}

export interface MonthRate {
  /** Month 0 to 11, a bar, the year: "0|2025". */
  label: string;
  rate: number;
}

export type AchievementKey =
  | 'achStreak7'
  | 'achStreak30'
  | 'achStreak100'
  | 'achTotal100'
  | 'achTotal500'
  | 'achPerfect4';

export interface Achievement {
  key: AchievementKey;
  icon: string;
  earned: boolean;
}

export interface WeeklyQuest {
  progress: number;
  target: number;
  reached: boolean;
}

export interface HabitWithStats {
  habitId: string;
  stats: HabitStats;
}

export interface OverviewStats {
  overviewTotal: number;
  activeCount: number;
  bestCurrent: HabitWithStats | null;
  perfectDays30: number;
  yearStartKey: string;
  /** Heat-map cell of today; later cells are future. */
  todayIndex: number;
  /** 52 columns of 7 day keys, oldest first. */
  yearColumns: string[][];
  /** Share per heat-map day, column by column; NaN for none (and for future days). */
  shares: Float64Array;
  leaders: HabitWithStats[];
}

export type UnitPlace = 'card' | 'detail';
export type StreakUnitKey = 'cleanDays' | 'daysShort' | 'weeksShort' | 'monthsShort';

export interface WhaleLevelInfo {
  level: number;
  name: string;
  current: number;
  nextAt: number | null;
  progress: number;
}

/** The rules as module functions over JSON texts; ui/src/engine.ts takes plain objects. */
export interface EngineModule {
  Store: new (seed: number) => RawEngineStore;
  levelForTotal(total: number, lang: string): WhaleLevelInfo;
  levelUp(total: number, lang: string): WhaleLevelInfo | null;
  isDoneJson(habitJson: string, entryJson: string): boolean;
  isSkipJson(entryJson: string): boolean;
  requiredCount(goalCount: number, length: number, skips: number): number;
  weekStatusJson(habitJson: string, dayMapJson: string, mondayKey: string): boolean;
  isMonthDoneJson(habitJson: string, dayMapJson: string, year: number, month0: number): boolean;
  habitStatsJson(habitJson: string, dayMapJson: string, todayKey: string): HabitStats | null;
  monthlyDynamicsJson(habitJson: string, dayMapJson: string, todayKey: string): MonthRate[] | null;
  habitAchievementsJson(
    habitJson: string,
    dayMapJson: string,
    todayKey: string,
  ): Achievement[] | null;
  gridCellsJson(
    habitJson: string,
    dayMapJson: string,
    todayKey: string,
    weeks: number,
    weekStartsMonday: boolean,
  ): GridCells | null;
  shareGridCellsJson(
    habitJson: string,
    dayMapJson: string,
    todayKey: string,
    weekStartsMonday: boolean,
  ): GridCells | null;
  streakUnitKeyJson(habitJson: string, place: UnitPlace): StreakUnitKey | null;
  dayShareJson(habitsJson: string, entriesJson: string, dayKey: string, todayKey: string): number | null;
  overviewStatsJson(
    habitsJson: string,
    entriesJson: string,
    todayKey: string,
    weekStartsMonday: boolean,
  ): OverviewStats | null;
  weeklyQuestJson(habitsJson: string, entriesJson: string, todayKey: string): WeeklyQuest | null;
  generalPhrases(lang: string): string[];
  streakPhrases(lang: string): string[];
  motivationPhrase(lang: string, streak: number, unitText: string, seed: number): string;
  wholePercent(rate: number): number;
}

export interface EngineModuleOptions {
  wasmBinary?: ArrayBuffer | Uint8Array;
  locateFile?: (path: string, prefix: string) => string;
}

declare const createEngine: (options?: EngineModuleOptions) => Promise<EngineModule>;
export default createEngine;
