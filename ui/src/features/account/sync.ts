// The sync engine: keeps the one document of a signed-in user equal on all their devices. The
// whole document is the unit; the copy with the larger update stamp wins, and the server has
// the last word when it refuses a push. A burst of local changes gives one push, 4 s after the
// last change. Nothing runs while nobody is signed in.
import type { HabitStore } from '@kernel/store';
import type { ServerClient, ServerCopy } from './api';

export type SyncStatus = 'idle' | 'syncing' | 'ok' | 'error';

export const PUSH_DELAY_MS = 4000;

export interface SyncEngine {
  /** Starts once: listens to the store and runs a first full sync when signed in. */
  startSyncEngine(): void;
  /** Pull, then take over the newer server copy or push the newer local one. Never fails. */
  runFullSync(): Promise<void>;
  /** Sends the local document; a refusal brings the server's copy. Never fails. */
  pushLocalCopy(): Promise<void>;
  /**
   * Takes over a copy the server has just made the account's current one (a restore), whatever
   * the local stamp: a full sync would push a local change with a larger stamp over it. Gives
   * whether the copy was taken; the status follows.
   */
  takeRestoredCopy(copy: ServerCopy): boolean;
  getSyncStatus(): SyncStatus;
  subscribeSyncStatus(listener: (status: SyncStatus) => void): () => void;
}

export interface SyncDependencies {
  store: Pick<HabitStore, 'getDocument' | 'getUpdatedAt' | 'subscribe' | 'replaceFromServer'>;
  client: Pick<ServerClient, 'isSignedIn' | 'fetchServerCopy' | 'pushServerCopy'>;
}

export function createSyncEngine({ store, client }: SyncDependencies): SyncEngine {
  let status: SyncStatus = 'idle';
  const listeners = new Set<(status: SyncStatus) => void>();
  // Set only around the synchronous takeover, so the one change it causes is not pushed back.
  let applying = false;
  let pushTimer: ReturnType<typeof setTimeout> | null = null;
  let started = false;

  const setSyncStatus = (next: SyncStatus): void => {
    status = next;
    for (const listener of [...listeners]) listener(next);
  };

  /** Gives false when the engine refused the copy; the local document then stays as it was. */
  const takeOver = (data: unknown, stamp: number): boolean => {
    applying = true;
    try {
      return store.replaceFromServer(data, stamp);
    } finally {
      applying = false;
    }
  };

  const engine: SyncEngine = {
    startSyncEngine() {
      if (started) return;
      started = true;
      store.subscribe(() => {
        if (applying || !client.isSignedIn()) return;
        if (pushTimer !== null) clearTimeout(pushTimer);
        pushTimer = setTimeout(() => {
          pushTimer = null;
          void engine.pushLocalCopy();
        }, PUSH_DELAY_MS);
      });
      if (client.isSignedIn()) void engine.runFullSync();
    },

    async runFullSync() {
      if (!client.isSignedIn()) return;
      setSyncStatus('syncing');
      let local: number;
      let server: { data: unknown; updatedAt: number };
      try {
        server = await client.fetchServerCopy();
        // Read only now: a change made while the pull was on its way makes the local copy
        // the newer one, so it is pushed rather than overwritten.
        local = store.getUpdatedAt();
        if (server.data != null && server.updatedAt > local) {
          // A copy that cannot be taken leaves the devices apart: not "ok".
          setSyncStatus(takeOver(server.data, server.updatedAt) ? 'ok' : 'error');
          return;
        }
      } catch {
        setSyncStatus('error');
        return;
      }
      if (local > server.updatedAt) await engine.pushLocalCopy();
      else setSyncStatus('ok');
    },

    async pushLocalCopy() {
      try {
        const answer = await client.pushServerCopy(store.getDocument(), store.getUpdatedAt());
        const taken =
          answer.serverData == null ||
          !answer.serverUpdatedAt ||
          takeOver(answer.serverData, answer.serverUpdatedAt);
        setSyncStatus(taken ? 'ok' : 'error');
      } catch {
        setSyncStatus('error');
      }
    },

    takeRestoredCopy(copy) {
      // The change a pending push would send is replaced too (the store keeps it as a backup).
      if (pushTimer !== null) clearTimeout(pushTimer);
      pushTimer = null;
      const taken = copy.data != null && copy.updatedAt > 0 && takeOver(copy.data, copy.updatedAt);
      setSyncStatus(taken ? 'ok' : 'error');
      return taken;
    },

    getSyncStatus: () => status,
    subscribeSyncStatus(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return engine;
}
