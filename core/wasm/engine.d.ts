// Types of the engine's WebAssembly module (engine.js + engine.wasm), matching
// engine_bindings.cpp member for member: the whole surface the interface can call.

export interface TapResult {
  value: number;
  completedNow: boolean;
}

/**
 * The engine's store as bound: owner of the current document. Every operation has the name of
 * its C++ counterpart (`HabitStore`, `RuleQueries` in core/include/vorenta/). Large texts cross
 * as UTF-8 bytes: write into `inputBuffer` and pass the length; `documentText`, `exportJson`,
 * `documentFrame`, `dayMapText` and `dayMapParts` give views onto wasm memory, valid until the
 * next call.
 * ui/src/engine/loader.ts wraps this into `EngineStore`, with JavaScript strings instead of bytes.
 * Nothing throws: a refusal is false, "", 0 or null as each member says.
 */
export interface RawEngineStore {
  // The document as a whole.
  inputBuffer(capacity: number): Uint8Array;
  /** The empty document (no stored text). */
  loadEmpty(): void;
  /**
   * The stored text in the input buffer; text that is not a document gives the empty one, and
   * false.
   */
  load(length: number): boolean;
  /** A document in the input buffer replaces this one; false (nothing changes) if it is none. */
  importJson(length: number): boolean;
  /** The server's copy in the input buffer replaces this one; false if it is not a document. */
  replaceFromServer(length: number): boolean;
  /**
   * A CSV of another tracker (`length` bytes in the input buffer) read with the columns given as
   * JSON {date, habit, value} (or "null" for the header's guess): its header, the columns used
   * and the plan, as JSON text; {"ok":false} when the text is not a table.
   */
  previewCsvImport(length: number, columnsJson: string): string;
  /** Adds (or puts in place of every habit) the habits of that plan; -1 when not a table. */
  applyCsvImport(
    length: number,
    columnsJson: string,
    replaceAll: boolean,
    todayKey: string,
    nowMs: number,
  ): number;
  /**
   * Another tracker's export unpacked into files, JSON [{path, text}, …] of `length` bytes in the
   * input buffer: {"ok":true,"plan":…} (the plan as for a CSV), or {"ok":false} when the files
   * are not an export the engine reads.
   */
  previewLoopImport(length: number): string;
  /** Adds (or puts in place of every habit) the habits of that plan; -1 when it has none. */
  applyLoopImport(length: number, replaceAll: boolean, todayKey: string, nowMs: number): number;
  /** The same for the tracker's SQLite backup: its bytes, `length` of them, in the input buffer. */
  previewLoopDatabase(length: number): string;
  applyLoopDatabase(length: number, replaceAll: boolean, todayKey: string, nowMs: number): number;
  /** The same for another tracker's JSON export (Beaver Habit Tracker's or Table Habit's), as UTF-8 text. */
  previewJsonExport(length: number): string;
  applyJsonExport(length: number, replaceAll: boolean, todayKey: string, nowMs: number): number;
  /** The compact text for storage. */
  documentText(): Uint8Array;
  /** The export file's text (indented by two spaces). */
  exportJson(): Uint8Array;
  /** The compact document with a NUL byte in place of each day map. */
  documentFrame(): Uint8Array;
  /** One day map's compact text (`{}` when the habit has none). */
  dayMapText(habitId: string): Uint8Array;
  /**
   * The same day map in parts separated by NUL bytes, one per run of consecutive days of a month
   * (one part when it is empty or not an object); joined back by merging their members in order.
   */
  dayMapParts(habitId: string): Uint8Array;
  /** JSON text of [[habitId, revision], ...] for the frame's placeholders, in order. */
  dayMapRevisions(): string;

  // Reading: JSON texts of the current values.
  /** Every addressable habit, archived ones included, in document order. */
  habitsJson(): string;
  settingsJson(): string;
  /** The habit's days with well-formed keys (`{}` for an unknown habit). */
  dayMapJson(habitId: string): string;
  /** One entry, or "null". */
  entryJson(habitId: string, dayKey: string): string;
  /** Changes whenever the habit's record or days change; never repeats. */
  revision(habitId: string): number;
  /** Changes with every operation; never repeats. */
  documentRevision(): number;
  totalCompletionsAll(): number;

  // Changing. Each gives false ("" for createHabit) when it refused the change.
  /** The new habit's id. */
  createHabit(fieldsJson: string, todayKey: string, nowMs: number): string;
  /** `id` and `createdAt` never change. */
  updateHabit(habitId: string, changesJson: string): boolean;
  /** What was removed, as text for restoreHabit. */
  removeHabit(habitId: string): string;
  /** Puts a removed habit back where it stood, days and all; false when its id is taken again. */
  restoreHabit(removed: string): boolean;
  /** -1 moves it up (earlier), 1 down. */
  moveHabit(habitId: string, direction: number): void;
  /** null removes the day's entry. */
  setEntry(habitId: string, dayKey: string, entryJson: string | null): boolean;
  tapToday(habitId: string, todayKey: string): TapResult;
  /** Today's value after taking one off (never below 0). */
  decrementToday(habitId: string, todayKey: string): number;
  updateSettings(changesJson: string): boolean;
  /**
   * Marks firstKey…lastKey (at most 366 days) of the habits in `idsJson` (a JSON array of ids)
   * as skipped; days with a value only with `alsoValued`. The number of days marked; with
   * `apply` false nothing changes. 0 for a malformed key or list.
   */
  markSkipDays(
    idsJson: string,
    firstKey: string,
    lastKey: string,
    alsoValued: boolean,
    apply: boolean,
  ): number;
  /**
   * Every entry as spreadsheet text (CRLF, no byte-order mark): `separator` "," or ";" (then with
   * a decimal comma), `headerJson` the seven column titles as a JSON array.
   */
  exportSpreadsheet(separator: string, headerJson: string): string;
  /** Imports the demo habits unless the store holds a habit already. */
  loadDemoData(todayKey: string): boolean;

  // The rules of one day of one habit: false or 0 for an unknown habit or a malformed key.
  isDone(habitId: string, dayKey: string): boolean;
  isSkip(habitId: string, dayKey: string): boolean;
  /** value ÷ target between 0 and 1 (1 for a done day, 0 for a skip or no entry): the ring. */
  partialProgress(habitId: string, dayKey: string): number;

  // Derived figures, cached by habit revision and today. Null for an unknown habit id or a
  // malformed day key.
  habitStats(habitId: string, todayKey: string): HabitStats | null;
  gridCells(
    habitId: string,
    todayKey: string,
    weeks: number,
    weekStartsMonday: boolean,
  ): GridCells | null;
  shareGridCells(habitId: string, todayKey: string, weekStartsMonday: boolean): GridCells | null;
  monthlyDynamics(habitId: string, todayKey: string): MonthRate[] | null;
  habitAchievements(habitId: string, todayKey: string): Achievement[] | null;
  /** The streak the card shows if today's value became `todayValue`. */
  streakAfterTap(habitId: string, todayKey: string, todayValue: number): number | null;
  streakUnitKey(habitId: string, place: UnitPlace): StreakUnitKey | null;
  overviewStats(todayKey: string, weekStartsMonday: boolean): OverviewStats | null;
  weeklyQuest(todayKey: string): WeeklyQuest | null;
  /** A phrase drawn with the store's random source; `{n}` becomes the streak and its unit. */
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
  year: number;
  /** 0 = January. */
  month0: number;
  /** Done days ÷ days counted (up to today in the current month). */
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

/** The module: the store, and the rules that need no document. */
export interface EngineModule {
  Store: new (seed: number) => RawEngineStore;
  /** The whale level of a completion total; `nextAt` is null at the top level. */
  levelForTotal(total: number, lang: string): WhaleLevelInfo;
  /** The level a check-in that brought the total to `total` announces, or null. */
  levelUp(total: number, lang: string): WhaleLevelInfo | null;
  /** A rate as a whole percentage, halves up. */
  wholePercent(rate: number): number;
  /**
   * Three-way merge of two documents grown apart from `baseJson` (core/include/vorenta/merge.hpp,
   * rules in docs/sync.md): the merged document's compact JSON text, or "" when `localJson` or
   * `otherJson` is not a document. A base that is not one (such as "") counts as none.
   */
  mergeDocuments(baseJson: string, localJson: string, otherJson: string): string;
  /** The same merge with what it did; null where mergeDocuments gives "". */
  mergeDocumentsReport(baseJson: string, localJson: string, otherJson: string): MergeReport | null;
}

/** A merge's result and what it did. */
export interface MergeReport {
  document: string;
  /** The result holds something of `other` that `local` lacked. */
  tookOther: boolean;
  /** The result holds something that `other` lacked. */
  changedOther: boolean;
  /** Members both sides changed differently, decided by the rules. */
  conflicts: number;
}

export interface EngineModuleOptions {
  wasmBinary?: ArrayBuffer | Uint8Array;
  locateFile?: (path: string, prefix: string) => string;
  /**
   * Instantiates the module in the caller's own way: returns {} at once and hands the instance
   * to `receive` when it is ready.
   */
  instantiateWasm?: (
    imports: WebAssembly.Imports,
    receive: (instance: WebAssembly.Instance) => void,
  ) => object;
}

declare const createEngine: (options?: EngineModuleOptions) => Promise<EngineModule>;
export default createEngine;
