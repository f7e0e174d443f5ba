// The engine's types and constants, for every layer of the interface. Nothing here loads the
// WebAssembly: only `ui/src/engine.ts` does, and only the start code imports that.
import type {
  Achievement,
  GridCells,
  HabitStats,
  MonthRate,
  OverviewStats,
  RawEngineStore,
  StreakUnitKey,
  UnitPlace,
  WeeklyQuest,
  WhaleLevelInfo,
} from '@engine/engine.js';
import type { DayEntries, DayKey, Entry, Habit } from './types';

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
  TapResult,
  UnitPlace,
  WeeklyQuest,
  WhaleLevelInfo,
} from '@engine/engine.js';

/** The values of `GridCells.states`. */
export const DayState = { empty: 0, done: 1, partial: 2, skip: 3, future: 4 } as const;
export type DayState = (typeof DayState)[keyof typeof DayState];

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
  | 'documentFrameBytes'
  | 'dayMapBytes'
  | 'dayMapRevisionsJson'
> & {
  load(storedText: string | null): void;
  documentText(): string;
  exportJson(): string;
  importJson(text: string): boolean;
  replaceFromServer(documentJson: string): boolean;
};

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
  /** value ÷ target between 0 and 1 (1 for a done day, 0 for a skip or no entry): the ring. */
  partialProgress(habit: HabitInput, entry: Entry | null | undefined): number;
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

/** The pure rules the screens read besides the store's cached figures. */
export type ViewRules = Pick<
  Engine,
  'levelForTotal' | 'levelUp' | 'isDone' | 'isSkip' | 'partialProgress' | 'wholePercent'
>;

/** The store's cached, read-only figures (by habit id). */
export type StoreQueries = Pick<
  EngineStore,
  | 'revision'
  | 'documentRevision'
  | 'totalCompletionsAll'
  | 'habitStats'
  | 'gridCells'
  | 'shareGridCells'
  | 'monthlyDynamics'
  | 'habitAchievements'
  | 'streakAfterTap'
  | 'streakUnitKey'
  | 'overviewStats'
  | 'weeklyQuest'
  | 'motivationPhrase'
>;

/**
 * What components may ask the engine: figures and rules, never a change. Changes go through
 * the `HabitStore`, which writes and notifies; the compiler keeps components to this view.
 */
export type EngineQueries = Readonly<StoreQueries & ViewRules>;
