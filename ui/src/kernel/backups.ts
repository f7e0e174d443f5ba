// Local backups: before anything replaces the whole document (an import, a newer server copy,
// a restore) or deletes a habit, and once a day on the first change, a copy of the document
// and its stamp is kept. The last 20 copies and the daily ones of the last 30 days stay; the
// rest are dropped, oldest first. Keeping a copy never holds up the change it guards: the copy is taken synchronously and
// written afterwards, and a failed write is reported through `onFailed`.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { SnapshotDatabase, SnapshotMeta } from './backupDatabase';
import { todayKey, type Clock } from './clock';
import type { EngineStore } from './engineTypes';

export type BackupReason = 'import' | 'sync' | 'restore' | 'daily' | 'vacation' | 'delete';
const REASONS: readonly string[] = [
  'import',
  'sync',
  'restore',
  'daily',
  'vacation',
  'delete',
] satisfies BackupReason[];

export const KEEP_LATEST = 20;
export const KEEP_DAILY_DAYS = 30;

/** The document as it stood, taken synchronously before it changes. */
export interface DocumentCopy {
  text: string;
  stamp: number;
  habitCount: number;
}

/** A restorable copy as the settings list shows it. */
export interface BackupSummary {
  id: number;
  takenAt: number;
  reason: BackupReason;
  habitCount: number;
}

export interface Backups {
  /** Keeps the copy; resolves false (and reports) when it could not be written. */
  snapshotBeforeTakeover(reason: BackupReason, copy: DocumentCopy): Promise<boolean>;
  /**
   * Keeps a daily copy unless today already has one (or failed to); called on every change with
   * the document as it was stored before that change (null when nothing was stored yet).
   */
  snapshotDaily(copy: () => DocumentCopy | null): Promise<void>;
  /** The restorable copies, newest first; corrupt records and texts are left out. */
  list(): Promise<BackupSummary[]>;
  /** A copy's document text, or null when it is gone or unreadable. */
  textOf(id: number): Promise<string | null>;
  /** Called after a copy was written, so a shown list can refresh. */
  subscribe(listener: () => void): () => void;
}

export interface BackupDependencies {
  database: SnapshotDatabase;
  clock: Clock;
  /** Whether a kept text would be taken back as a document (the engine's import check). */
  isDocument: (text: string) => boolean;
  onFailed?: () => void;
}

const isFiniteNumber = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);

/** The record when every member is as written, else null. */
export function readMeta(id: IDBValidKey, value: unknown): SnapshotMeta | null {
  if (typeof id !== 'number' || typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  const { takenAt, reason, day, stamp, habitCount } = record;
  if (!isFiniteNumber(takenAt) || !isFiniteNumber(stamp)) return null;
  if (typeof reason !== 'string' || !REASONS.includes(reason)) return null;
  if (typeof day !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(day)) return null;
  if (!Number.isSafeInteger(habitCount) || (habitCount as number) < 0) return null;
  return { id, takenAt, reason, day, stamp, habitCount: habitCount as number };
}

/**
 * The engine's own import check on a store kept for it alone, so the document in use is never
 * touched; the store is emptied again after each check.
 */
export function documentCheck(checker: Pick<EngineStore, 'importJson' | 'load'>) {
  return (text: string): boolean => {
    const taken = checker.importJson(text);
    checker.load(null);
    return taken;
  };
}

/** The first local day whose daily copies are still kept: today and the 29 days before. */
export function dailyCutoff(clock: Clock): string {
  const now = new Date(clock.nowMs());
  const first = new Date(now.getFullYear(), now.getMonth(), now.getDate() - (KEEP_DAILY_DAYS - 1));
  return todayKey({ nowMs: () => first.getTime() });
}

/** Which copies to drop: all but the newest 20 and the daily ones from `cutoff` on. */
export function snapshotsToDrop(metas: readonly SnapshotMeta[], cutoff: string): number[] {
  const newestFirst = [...metas].sort((a, b) => b.takenAt - a.takenAt || b.id - a.id);
  return newestFirst
    .filter(
      (meta, index) => index >= KEEP_LATEST && !(meta.reason === 'daily' && meta.day >= cutoff),
    )
    .map((meta) => meta.id);
}

export function createBackups({
  database,
  clock,
  isDocument,
  onFailed,
}: BackupDependencies): Backups {
  const listeners = new Set<() => void>();
  // The day whose daily copy is known to exist (or is being written) in this page.
  let dailyDone: string | null = null;
  // Whether each copy's text reads as a document, checked once: a kept text never changes.
  const restorable = new Map<number, boolean>();
  const isRestorable = async (id: number): Promise<boolean> => {
    let known = restorable.get(id);
    if (known === undefined) {
      const text = await database.text(id);
      known = text !== null && isDocument(text);
      restorable.set(id, known);
    }
    return known;
  };

  // Corrupt records are skipped here and so never listed; they age out of nothing and stay.
  const readable = async (): Promise<SnapshotMeta[]> =>
    (await database.records()).flatMap(({ id, value }) => readMeta(id, value) ?? []);

  const prune = async (): Promise<void> => {
    await database.remove(snapshotsToDrop(await readable(), dailyCutoff(clock)));
  };

  const keep = async (reason: BackupReason, copy: DocumentCopy): Promise<boolean> => {
    try {
      const takenAt = clock.nowMs();
      await database.add(
        { takenAt, reason, day: todayKey(clock), stamp: copy.stamp, habitCount: copy.habitCount },
        copy.text,
      );
    } catch {
      onFailed?.();
      return false;
    }
    try {
      await prune();
    } catch {
      // The copy is kept; pruning is tried again after the next one.
    }
    for (const listener of [...listeners]) listener();
    return true;
  };

  return {
    snapshotBeforeTakeover: keep,

    async snapshotDaily(copy) {
      const today = todayKey(clock);
      if (dailyDone === today) return;
      dailyDone = today;
      // Taken now, before the next change, even though the check below waits for the database.
      const current = copy();
      if (current === null) return;
      let hasToday = false;
      try {
        hasToday = (await readable()).some((m) => m.reason === 'daily' && m.day === today);
      } catch {
        // Unreadable database: the write below fails too and reports it.
      }
      // A failed write is reported and not retried until tomorrow: where IndexedDB is missing
      // altogether, every change would otherwise bring the same message again.
      if (!hasToday) await keep('daily', current);
    },

    async list() {
      try {
        const [metas, texts] = await Promise.all([readable(), database.textIds()]);
        const withText = metas.filter((meta) => texts.has(meta.id));
        const checked = await Promise.all(withText.map((meta) => isRestorable(meta.id)));
        return withText
          .filter((_, index) => checked[index])
          .sort((a, b) => b.takenAt - a.takenAt || b.id - a.id)
          .map(({ id, takenAt, reason, habitCount }) => ({
            id,
            takenAt,
            reason: reason as BackupReason,
            habitCount,
          }));
      } catch {
        return [];
      }
    },

    async textOf(id) {
      try {
        return await database.text(id);
      } catch {
        return null;
      }
    },

    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The page's backups, provided by the shell to the screens that list or restore them. */
export const BackupsContext = createContext<Backups | null>(null);

export function useBackups(): Backups {
  const backups = useContext(BackupsContext);
  if (!backups) throw new Error('This part of the interface needs the backups of the shell');
  return backups;
}
