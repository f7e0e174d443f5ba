// Where the local backups live: IndexedDB of the page's own origin (local storage is too small
// for twenty copies of a document). The small records (when, why, how many habits) and the
// document texts are kept apart, so listing and pruning never read the texts.
import { lazyDatabase } from './indexedDb';

/** What is known about one kept copy without reading its text. */
export interface SnapshotMeta {
  id: number;
  /** Milliseconds since 1970, when the copy was taken. */
  takenAt: number;
  reason: string;
  /** The local day it was taken on. */
  day: string;
  /** The update stamp the document had. */
  stamp: number;
  habitCount: number;
}

export interface SnapshotDatabase {
  /** Stores a copy; rejects when it cannot be written. */
  add(meta: Omit<SnapshotMeta, 'id'>, text: string): Promise<void>;
  /** Every stored record as read, unchecked (a record may be corrupt), with its key. */
  records(): Promise<Array<{ id: IDBValidKey; value: unknown }>>;
  /** The ids that have a text. */
  textIds(): Promise<Set<number>>;
  /** A copy's text, or null. */
  text(id: number): Promise<string | null>;
  remove(ids: readonly IDBValidKey[]): Promise<void>;
}

export const BACKUP_DATABASE = 'vorenta-backups';
const META = 'meta';
const TEXTS = 'texts';

const settle = <T>(request: IDBRequest<T>): Promise<T> =>
  new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });

const finished = (transaction: IDBTransaction): Promise<void> =>
  new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error ?? new Error('IndexedDB failed'));
    transaction.onabort = () => reject(transaction.error ?? new Error('IndexedDB aborted'));
  });

/** The backups in IndexedDB, opened on first use; a failed open is retried on the next call. */
export function indexedDbSnapshots(
  factory: IDBFactory | undefined = globalThis.indexedDB,
): SnapshotDatabase {
  const database = lazyDatabase(factory, BACKUP_DATABASE, (db) => {
    db.createObjectStore(META, { autoIncrement: true });
    db.createObjectStore(TEXTS);
  });

  return {
    async add(meta, text) {
      const transaction = (await database()).transaction([META, TEXTS], 'readwrite');
      const done = finished(transaction);
      // The text goes in from the success callback, inside the same transaction.
      const request = transaction.objectStore(META).add(meta);
      request.onsuccess = () => transaction.objectStore(TEXTS).put(text, request.result);
      await done;
    },
    async records() {
      const store = (await database()).transaction(META).objectStore(META);
      const [keys, values] = await Promise.all([
        settle(store.getAllKeys()),
        settle(store.getAll()),
      ]);
      return keys.map((id, index) => ({ id, value: values[index] }));
    },
    async textIds() {
      const store = (await database()).transaction(TEXTS).objectStore(TEXTS);
      const keys = await settle(store.getAllKeys());
      return new Set(keys.filter((key): key is number => typeof key === 'number'));
    },
    async text(id) {
      const store = (await database()).transaction(TEXTS).objectStore(TEXTS);
      const value: unknown = await settle(store.get(id));
      return typeof value === 'string' ? value : null;
    },
    async remove(ids) {
      if (ids.length === 0) return;
      const transaction = (await database()).transaction([META, TEXTS], 'readwrite');
      const done = finished(transaction);
      for (const id of ids) {
        transaction.objectStore(META).delete(id);
        transaction.objectStore(TEXTS).delete(id);
      }
      await done;
    },
  };
}
