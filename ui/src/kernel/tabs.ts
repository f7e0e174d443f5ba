// Tabs and windows of one profile in the browser edition share local storage, yet each holds the
// document in memory. This is how a store hears that another one wrote the document, and how
// their writes take turns. (The desktop window is the only one of its profile: it has neither.)
import { WRITER_KEY } from './storedDocument';

export interface OtherTabs {
  /** Calls `listener` with the mark of each write of another tab (null: storage was cleared). */
  onWritten(listener: (mark: string | null) => void): () => void;
  /** Runs `step` while no other tab runs one of its own (later, when one does). */
  inTurn(step: () => void): void;
}

/** The tabs of this page's profile: storage events and, where the engine has them, Web Locks. */
export function browserTabs(page: Window): OtherTabs {
  const locks = page.navigator.locks as LockManager | undefined;
  return {
    onWritten(listener) {
      // Every write ends with its mark: one event a write.
      const onStorage = (event: StorageEvent) => {
        if (event.storageArea !== page.localStorage) return;
        if (event.key === WRITER_KEY || event.key === null) listener(event.newValue);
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

/** How many writes back a mark names. */
export const MARK_DEPTH = 8;

/**
 * What one tab knows of the writes of all: each write leaves a mark under WRITER_KEY, its own
 * token followed by the tokens of the writes it built on, newest first. A write that does not
 * list this tab's last one was made without it (a tab whose view of storage lagged behind), and
 * so must be merged rather than taken as it is. The tab keeps the documents of the last few marks
 * it read or wrote, to merge against the newest one that every write since built on.
 */
export class WriteHistory {
  private readonly documents = new Map<string, () => string>();
  private last: readonly string[] = [''];
  private heard: string[][] = [];
  private count = 0;

  constructor(private readonly tabId: string) {}

  /** The tokens of a stored mark, newest first ("" stands for storage before any mark). */
  static parse(mark: string | null): string[] {
    const tokens = (mark ?? '').split(' ').filter(Boolean);
    return tokens.length < MARK_DEPTH ? [...tokens, ''] : tokens;
  }

  /**
   * This tab read or wrote the document under this mark (its first token); its text is made
   * only if a merge needs it.
   */
  remember(tokens: readonly string[], documentText: () => string): void {
    const token = tokens[0] ?? '';
    let text: string | undefined;
    this.documents.delete(token);
    this.documents.set(token, () => (text ??= documentText()));
    while (this.documents.size > 4) this.documents.delete(this.documents.keys().next().value!);
    this.last = tokens;
    this.heard = [];
  }

  /** Another tab's write was heard of (its mark); it may no longer be the stored one. */
  hear(mark: string | null): void {
    // A write the last one read or written here built on is known already.
    const tokens = WriteHistory.parse(mark);
    if (!this.last.includes(tokens[0]!)) this.heard.push(tokens);
  }

  /** Whether storage (under these tokens) or a write heard of holds what this tab lacks. */
  othersWrote(stored: readonly string[]): boolean {
    return stored[0] !== this.last[0] || this.heard.length > 0;
  }

  /** Whether the stored writes all built on this tab's last one, and none other was heard. */
  followsMine(stored: readonly string[]): boolean {
    return this.heard.length === 0 && stored.includes(this.last[0]!);
  }

  /** The newest document kept that every write since built on; null when none is known. */
  commonBase(stored: readonly string[]): string | null {
    const lines = [stored, ...this.heard];
    const newestFirst = [...this.documents.keys()].reverse();
    const shared = newestFirst.find((token) => lines.every((line) => line.includes(token)));
    return shared === undefined ? null : this.documents.get(shared)!();
  }

  /** The mark of this tab's next write over these stored tokens. */
  nextMark(stored: readonly string[]): { tokens: string[]; text: string } {
    this.count += 1;
    const tokens = [`${this.tabId}:${this.count}`, ...stored.filter(Boolean)].slice(0, MARK_DEPTH);
    return { tokens, text: tokens.join(' ') };
  }
}
