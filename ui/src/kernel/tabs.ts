// Tabs and windows of one profile in the browser edition share local storage, yet each holds the
// document in memory. This is how a store hears that another one wrote the document, and how
// their writes take turns. (The desktop window is the only one of its profile: it has neither.)
import { DATA_KEY, LEGACY_DATA_KEY, STAMP_KEY, WRITER_KEY } from './storedDocument';

export interface OtherTabs {
  /** Calls `listener` when another tab may have written the document, once per burst. */
  onWritten(listener: () => void): () => void;
  /** Runs `step` while no other tab runs one of its own (later, when one does). */
  inTurn(step: () => void): void;
}

/** Whether a change of this key (null: all cleared) may be another tab's write. */
function isDocumentKey(key: string | null): boolean {
  return (
    key === null ||
    key === WRITER_KEY ||
    key === STAMP_KEY ||
    key === LEGACY_DATA_KEY ||
    key.startsWith(DATA_KEY)
  );
}

/** The tabs of this page's profile: storage events and, where the engine has them, Web Locks. */
export function browserTabs(page: Window): OtherTabs {
  const locks = page.navigator.locks as LockManager | undefined;
  return {
    onWritten(listener) {
      // A write changes several keys, each with an event of its own: one call for them all.
      let queued = false;
      const onStorage = (event: StorageEvent) => {
        if (event.storageArea !== page.localStorage || !isDocumentKey(event.key) || queued) return;
        queued = true;
        setTimeout(() => {
          queued = false;
          listener();
        }, 0);
      };
      page.addEventListener('storage', onStorage);
      return () => page.removeEventListener('storage', onStorage);
    },
    inTurn(step) {
      if (!locks) {
        step();
        return;
      }
      // Where the lock cannot be had (an opaque origin), the step runs all the same.
      let ran = false;
      void locks
        .request('vorenta-document', () => {
          ran = true;
          step();
        })
        .catch(() => {
          if (!ran) step();
        });
    },
  };
}
