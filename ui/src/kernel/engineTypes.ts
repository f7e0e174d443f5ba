// The engine's types and constants, for every layer of the interface. Nothing here loads the
// WebAssembly: only `ui/src/engine/loader.ts` does, and only the start code imports that.
import type { MergeReport, RawEngineStore, WhaleLevelInfo } from '@engine/engine.js';

export type {
  Achievement,
  MergeReport,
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
/** `rest`: a day the habit is not due on (chosen days of the week), holding nothing. */
export const DayState = { empty: 0, done: 1, partial: 2, skip: 3, future: 4, rest: 5 } as const;
export type DayState = (typeof DayState)[keyof typeof DayState];

/** The engine's store with texts as JavaScript strings (members described in engine.d.ts). */
export type EngineStore = Omit<
  RawEngineStore,
  | 'inputBuffer'
  | 'loadEmpty'
  | 'load'
  | 'importJson'
  | 'replaceFromServer'
  | 'previewCsvImport'
  | 'applyCsvImport'
  | 'previewLoopImport'
  | 'applyLoopImport'
  | 'previewLoopDatabase'
  | 'applyLoopDatabase'
  | 'previewJsonExport'
  | 'applyJsonExport'
  | 'documentText'
  | 'exportJson'
  | 'documentFrame'
  | 'dayMapText'
  | 'dayMapParts'
  | 'dayMapRevisions'
> & {
  /**
   * null loads the empty document; pieces are read as one text, one after another. False when
   * the text was refused (the empty document is then loaded).
   */
  load(storedText: string | readonly string[] | null): boolean;
  documentText(): string;
  /** The compact document without its day maps: the texts around them, and which they are. */
  documentFrame(): DocumentFrame;
  /** One day map's text in parts, one per run of days of a month (HabitStore::dayMapParts). */
  dayMapParts(habitId: string): string[];
  exportJson(): string;
  importJson(text: string): boolean;
  replaceFromServer(documentJson: string): boolean;
  previewCsvImport(text: string, columnsJson: string): string;
  applyCsvImport(
    text: string,
    columnsJson: string,
    replaceAll: boolean,
    todayKey: string,
    nowMs: number,
  ): number;
  previewLoopImport(filesJson: string): string;
  applyLoopImport(filesJson: string, replaceAll: boolean, todayKey: string, nowMs: number): number;
  previewJsonExport(text: string): string;
  applyJsonExport(text: string, replaceAll: boolean, todayKey: string, nowMs: number): number;
  previewLoopDatabase(bytes: Uint8Array): string;
  applyLoopDatabase(
    bytes: Uint8Array,
    replaceAll: boolean,
    todayKey: string,
    nowMs: number,
  ): number;
};

/** The document's text is `texts[0]`, then each day map followed by the next text. */
export interface DocumentFrame {
  texts: string[];
  /** The ids of `entries` in document order, each with its revision. */
  dayMaps: { id: string; revision: number }[];
}

/**
 * The engine: its store, and the rules that need no document. Everything about habits and days
 * is asked of a store, by habit id.
 */
export interface Engine {
  createStore(seed: number): EngineStore;
  levelForTotal(total: number, lang: string): WhaleLevelInfo;
  /** The level a check-in that brought the total to `total` announces, or null. */
  levelUp(total: number, lang: string): WhaleLevelInfo | null;
  /** A rate as a whole percentage, halves up. */
  wholePercent(rate: number): number;
  /**
   * Merges two documents grown apart from `base` (null: they share nothing); null when `local`
   * or `other` is not a document. The rules are in docs/sync.md.
   */
  mergeDocuments(base: string | null, local: string, other: string): MergeReport | null;
}

/** The merge of two documents. */
export type DocumentMerge = Pick<Engine, 'mergeDocuments'>;

/** The pure rules the screens read besides the store's cached figures. */
export type ViewRules = Pick<Engine, 'levelForTotal' | 'levelUp' | 'wholePercent'>;

/** The store's cached, read-only figures (by habit id). */
export type StoreQueries = Pick<
  EngineStore,
  | 'revision'
  | 'documentRevision'
  | 'totalCompletionsAll'
  | 'isDone'
  | 'isSkip'
  | 'partialProgress'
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
