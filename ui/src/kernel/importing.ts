// Bringing data in from a file: the size every import refuses above, and what reading a file
// of another tracker gives. The reading itself (the importers' own wasm module, in a worker)
// lives in ui/src/engine/; the settings screen reaches it through the context below, which the
// shell provides, and hands the habits it found to the store's applyImport.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { TranslationTable } from './i18n';
import type { GoalType } from './types';

/** Far above any real document (thirty habits over five years export to about 1.2 MB). */
export const MAX_IMPORT_BYTES = 16 * 1024 * 1024;

/** Which CSV columns hold the date, the habit and the value (-1: none). */
export interface CsvColumns {
  date: number;
  habit: number;
  value: number;
}

/** What an import would bring, before anything changes. */
export interface ImportPlan {
  dateFormat: string;
  habits: {
    name: string;
    targetValue: number;
    checkIns: number;
    first: string;
    last: string;
    goalType: GoalType;
    goalTimes: number;
    /** A "weekdays" goal's days, ISO numbers (1 = Monday); empty for other goals. */
    weekdays: number[];
    archived: boolean;
    skips: number;
  }[];
  skipped: { line: number; reason: 'date' | 'habit' | 'value' }[];
  skippedCount: number;
  /** What was carried over only approximately, and the original setting. */
  notices: { habit: string; reason: 'frequency' | 'atMost' | 'target'; detail: string }[];
  /** The schema version a database backup names; 0 for other files and when it names none. */
  schemaVersion: number;
}

/** The kind of file the engine read (core/import/include/vorenta/import/import.hpp). */
export type ImportSource = 'csv' | 'loopArchive' | 'loopDatabase' | 'beaver' | 'tableHabit';

/** A picked file as the engine read it. */
export interface ImportPreview {
  source: ImportSource;
  plan: ImportPlan;
  /** A CSV's header and the columns read, which the user may change; empty for the others. */
  header: string[];
  columns: CsvColumns;
  /** The habits with their days as the store's applyImport takes them. */
  habits: string;
  /** A CSV's bytes as picked, to read it again with other columns; empty for the others. */
  bytes: Uint8Array<ArrayBuffer>;
}

/** The text shown when a file cannot be previewed. */
export type RefusalKey = keyof Pick<
  TranslationTable,
  | 'importTooLarge'
  | 'importNotTable'
  | 'importUnknownDatabase'
  | 'importBrokenArchive'
  | 'importUnknownArchive'
  | 'importUnknownJson'
>;

/** A reading under way: its outcome, and a way to stop it (the outcome then never comes). */
export interface Reading<T> {
  result: Promise<T>;
  cancel(): void;
}

/** Reads and previews picked files; nothing it does changes the document. */
export interface OtherAppReader {
  /** `onProgress` hears the share of the file read so far, from 0 to 1. */
  read(file: File, onProgress: (share: number) => void): Reading<ImportPreview | RefusalKey>;
  /** A CSV read again with other columns; null when they give no table. */
  rereadColumns(preview: ImportPreview, columns: CsvColumns): Reading<ImportPreview | null>;
}

export const OtherAppReaderContext = createContext<OtherAppReader | null>(null);

export function useOtherAppReader(): OtherAppReader {
  const reader = useContext(OtherAppReaderContext);
  if (!reader) throw new Error('Reading files of other apps needs the reader of the shell');
  return reader;
}
