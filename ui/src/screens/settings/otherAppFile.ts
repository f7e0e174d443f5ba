// Telling a file picked for import from another app apart by its bytes, and previewing it with
// the engine: a SQLite backup, a zip archive, a JSON export, or a CSV table. The same code runs
// in the import worker, with an engine of its own, so a large file never holds up the window.
import { createContext } from 'preact';
import type { TranslationTable } from '@kernel/i18n';
import type {
  AppExport,
  CsvColumns,
  CsvImportPreview,
  HabitStore,
  ImportPlan,
} from '@kernel/store';
import { MAX_IMPORT_BYTES } from './importFile';
import { looksLikeZip, unzipTextFiles } from './zipArchive';

const SQLITE_MAGIC = 'SQLite format 3\0';

/** What a picked file turned out to be: a table, an archive the engine reads. */
export type Chosen =
  | { kind: 'csv'; text: string; preview: CsvImportPreview }
  | { kind: 'app'; source: AppExport; plan: ImportPlan };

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

/** The store's two previews, which read and change nothing. */
export type Previewer = Pick<HabitStore, 'previewAppImport' | 'previewCsvImport'>;

/** The file's text, or null when not UTF-8 (a byte-order mark is dropped). */
function decodeText(bytes: Uint8Array): string | null {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

function looksLikeSqlite(bytes: Uint8Array): boolean {
  return [...SQLITE_MAGIC].every((char, index) => bytes[index] === char.charCodeAt(0));
}

export async function previewOtherAppFile(
  bytes: Uint8Array<ArrayBuffer>,
  previewer: Previewer,
): Promise<Chosen | RefusalKey> {
  if (bytes.length > MAX_IMPORT_BYTES) return 'importTooLarge';
  if (looksLikeSqlite(bytes)) {
    const source = { database: bytes };
    const plan = previewer.previewAppImport(source);
    return plan ? { kind: 'app', source, plan } : 'importUnknownDatabase';
  }
  if (looksLikeZip(bytes)) {
    const files = await unzipTextFiles(bytes, ['.csv']);
    if (!files) return 'importBrokenArchive';
    const source = { files };
    const plan = previewer.previewAppImport(source);
    return plan ? { kind: 'app', source, plan } : 'importUnknownArchive';
  }
  const text = decodeText(bytes);
  if (text === null) return 'importNotTable';
  // An object (Beaver Habit Tracker's export, or this program's own) or an array (Table
  // Habit's): the engine tells them apart.
  if (/^[{[]/.test(text.trimStart())) {
    const source = { json: text };
    const plan = previewer.previewAppImport(source);
    return plan ? { kind: 'app', source, plan } : 'importUnknownJson';
  }
  const preview = previewer.previewCsvImport(text, null);
  return preview ? { kind: 'csv', text, preview } : 'importNotTable';
}

/** A reading under way: its outcome, and a way to stop it (the outcome then never comes). */
export interface Reading<T> {
  result: Promise<T>;
  cancel(): void;
}

/** Reads and previews picked files; the shell gives one that works in a worker. */
export interface OtherAppReader {
  /** `onProgress` hears the share of the file read so far, from 0 to 1. */
  read(file: File, onProgress: (share: number) => void): Reading<Chosen | RefusalKey>;
  /** A CSV read again with other columns; null when they give no table. */
  previewColumns(text: string, columns: CsvColumns): Reading<CsvImportPreview | null>;
}

/** Reads on the page's own thread, with the page's store: for tests and pages without workers. */
export function readerOnThePage(previewer: Previewer): OtherAppReader {
  const reading = <T>(work: () => Promise<T>): Reading<T> => ({ result: work(), cancel() {} });
  return {
    read: (file, onProgress) =>
      reading(async () => {
        if (file.size > MAX_IMPORT_BYTES) return 'importTooLarge';
        const bytes = new Uint8Array(await file.arrayBuffer());
        onProgress(1);
        return previewOtherAppFile(bytes, previewer);
      }),
    previewColumns: (text, columns) =>
      reading(async () => previewer.previewCsvImport(text, columns)),
  };
}

/** The shell's reader; without one the screen reads on the page. */
export const OtherAppReaderContext = createContext<OtherAppReader | null>(null);
