// The sync base: the last copy of the document this device and the server both held (the copy
// it last took over, or that the server accepted from it), with the server's stamp of it. A
// local change is pending while the document differs from it, and the base is what a merge
// compares both sides with (docs/sync.md). It lives in IndexedDB beside the local backups, so a
// change not yet pushed is still known as one after a restart.
import { lazyDatabase } from './indexedDb';

/** The base of one account (by its identifier), as the server stamped it. */
export interface SyncBase {
  account: string;
  text: string;
  stamp: number;
  /** The server's entity tag of this very copy, when a pull brought it; a pull names it. */
  tag?: string;
}

export interface SyncBaseStore {
  /** The stored base, or null when there is none or it cannot be read. */
  read(): Promise<SyncBase | null>;
  /** Keeps the base; rejects when it cannot be written. */
  write(base: SyncBase): Promise<void>;
}

export const SYNC_BASE_DATABASE = 'vorenta-sync';
const STORE = 'base';
const KEY = 'base';

/** The record when every member is as written, else null. */
export function readSyncBase(value: unknown): SyncBase | null {
  if (typeof value !== 'object' || value === null) return null;
  const { account, text, stamp, tag } = value as Record<string, unknown>;
  if (typeof account !== 'string' || typeof text !== 'string') return null;
  if (typeof stamp !== 'number' || !Number.isFinite(stamp) || stamp < 0) return null;
  return typeof tag === 'string' && tag !== ''
    ? { account, text, stamp, tag }
    : { account, text, stamp };
}

const settle = <T>(request: IDBRequest<T>): Promise<T> =>
  new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });

/** The base in IndexedDB, opened on first use; a failed open is retried on the next call. */
export function indexedDbSyncBase(
  factory: IDBFactory | undefined = globalThis.indexedDB,
): SyncBaseStore {
  const database = lazyDatabase(factory, SYNC_BASE_DATABASE, (db) => db.createObjectStore(STORE));
  return {
    async read() {
      try {
        const store = (await database()).transaction(STORE).objectStore(STORE);
        return readSyncBase(await settle(store.get(KEY)));
      } catch {
        return null;
      }
    },
    async write(base) {
      const transaction = (await database()).transaction(STORE, 'readwrite');
      const done = new Promise<void>((resolve, reject) => {
        transaction.oncomplete = () => resolve();
        transaction.onerror = () => reject(transaction.error ?? new Error('IndexedDB failed'));
        transaction.onabort = () => reject(transaction.error ?? new Error('IndexedDB aborted'));
      });
      transaction.objectStore(STORE).put(base, KEY);
      await done;
    },
  };
}

/** A base kept for the page's lifetime only (tests, and where IndexedDB is missing). */
export function memorySyncBase(): SyncBaseStore & { stored: SyncBase | null } {
  const memory = {
    stored: null as SyncBase | null,
    read: () => Promise.resolve(memory.stored),
    write(base: SyncBase) {
      memory.stored = base;
      return Promise.resolve();
    },
  };
  return memory;
}
