// The sync engine: keeps the one document of a signed-in user equal on all their devices
// without losing what any of them did. The device keeps the base, the last copy it and the
// server both held (`kernel/syncBase`); a local change is pending while the document differs
// from it, and every push names the base's stamp, so the server takes it only over that very
// copy. When the server holds a newer copy than the base (a 409, or a pull) and local changes
// are pending, the engine merges base, local and server copies (docs/sync.md) and pushes the
// merge on the server's copy, a few times at most when other devices keep winning the race. A
// burst of local changes gives one push, 4 s after the last change; a failed push stays pending
// and goes with the next change, sync or start. Nothing runs while nobody is signed in.
import type { DocumentMerge, MergeReport } from '@kernel/engineTypes';
import type { HabitStore } from '@kernel/store';
import { memorySyncBase, type SyncBase, type SyncBaseStore } from '@kernel/syncBase';
import { ApiError, type ServerClient, type ServerCopy } from './api';

/**
 * "merged": the last sync succeeded by merging this device's changes with the server's copy.
 * "server-full": the server's disk is full; the local copy stays and is pushed later.
 */
export type SyncStatus = 'idle' | 'syncing' | 'ok' | 'merged' | 'error' | 'server-full';

/** The status a failed sync shows: a full server is said apart from other failures. */
const failedStatus = (error: unknown): SyncStatus =>
  error instanceof ApiError && error.code === 'storage_full' ? 'server-full' : 'error';

export const PUSH_DELAY_MS = 4000;
/** Pushes of one merge at most, when other devices' pushes keep replacing the server's copy. */
export const PUSH_ATTEMPTS = 4;

export interface SyncEngine {
  /** Starts once: listens to the store and runs a first full sync when signed in. */
  startSyncEngine(): void;
  /** Pull, then take over, push or merge as the base says. Never fails. */
  runFullSync(): Promise<void>;
  /** Sends the local document; a refusal brings the server's copy to merge with. Never fails. */
  pushLocalCopy(): Promise<void>;
  /**
   * Takes over a copy the server has just made the account's current one (a restore), whatever
   * the local changes: they are given up (the store keeps them as a backup). Gives whether the
   * copy was taken; the status follows.
   */
  takeRestoredCopy(copy: ServerCopy): boolean;
  getSyncStatus(): SyncStatus;
  /** The server's code when the last sync failed with one ("clock_ahead"), else null. */
  failureCode(): string | null;
  subscribeSyncStatus(listener: (status: SyncStatus) => void): () => void;
}

export interface SyncDependencies {
  store: Pick<
    HabitStore,
    'getDocument' | 'getUpdatedAt' | 'documentCopy' | 'subscribe' | 'replaceFromServer'
  >;
  client: Pick<ServerClient, 'isSignedIn' | 'fetchServerCopy' | 'pushServerCopy' | 'storedUser'>;
  /** The engine's three-way merge. */
  merge: DocumentMerge;
  /** Where the base is kept; by default for the page's lifetime only. */
  bases?: SyncBaseStore;
}

/**
 * What bringing the server's copy in left to do: push the document on it (after merging the
 * two, when "merged"), nothing (the copy was taken over), or nothing possible (refused).
 */
type Reconciled = 'merged' | 'push' | 'taken' | 'refused';

export function createSyncEngine({
  store,
  client,
  merge,
  bases = memorySyncBase(),
}: SyncDependencies): SyncEngine {
  let status: SyncStatus = 'idle';
  let failure: string | null = null;
  const listeners = new Set<(status: SyncStatus) => void>();
  // Set only around the synchronous takeover, so the one change it causes is not pushed back.
  let applying = false;
  let pushTimer: ReturnType<typeof setTimeout> | null = null;
  let started = false;

  const setSyncStatus = (next: SyncStatus, error: unknown = null): void => {
    status = next;
    failure = error instanceof ApiError ? error.code : null;
    for (const listener of [...listeners]) listener(next);
  };

  // One sync at a time: a push and a full sync overlapping would each push on the same base,
  // and the second would only bring back the first.
  let queue: Promise<void> = Promise.resolve();
  const exclusive = (task: () => Promise<void>): Promise<void> => {
    const run = queue.then(task);
    queue = run.catch(() => {});
    return run;
  };

  // The base of the signed-in account, kept here as well as in storage. Storage is read again
  // for every sync, since another tab of the profile may have moved it on; of the two, the one
  // with the greater stamp is the later (a server copy's stamp only grows).
  let loaded: SyncBase | null = null;
  const accountKey = (): string => client.storedUser()?.email ?? '';
  const currentBase = async (): Promise<SyncBase | null> => {
    const stored = await bases.read().catch(() => null);
    if (stored && (!loaded || stored.stamp > loaded.stamp)) loaded = stored;
    return loaded && loaded.account === accountKey() ? loaded : null;
  };
  const keepBase = (text: string, stamp: number): void => {
    loaded = { account: accountKey(), text, stamp };
    // Not kept across a restart when storage refuses it: the next merge then has no base and
    // keeps everything either side holds.
    void bases.write(loaded).catch(() => {});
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
  /** Takes the server's copy as the document and as the base. */
  const takeServerCopy = (copy: ServerCopy): boolean => {
    if (!takeOver(copy.data, copy.updatedAt)) return false;
    keepBase(store.documentCopy().text, copy.updatedAt);
    return true;
  };

  /**
   * Merges the local document with the server's copy. Without a base, values both hold
   * differently go to the copy with the greater stamp (the newer one by its device's clock).
   */
  const mergeWith = (base: SyncBase | null, server: ServerCopy): MergeReport | null => {
    const local = store.documentCopy();
    const serverText = JSON.stringify(server.data);
    if (base || local.stamp >= server.updatedAt) {
      return merge.mergeDocuments(base?.text ?? null, local.text, serverText);
    }
    const swapped = merge.mergeDocuments(null, serverText, local.text);
    return (
      swapped && { ...swapped, tookOther: swapped.changedOther, changedOther: swapped.tookOther }
    );
  };

  /**
   * Brings the server's copy in: taken over when it holds everything this device has, else
   * merged into the store, to be pushed on that copy.
   */
  const reconcile = (base: SyncBase | null, server: ServerCopy): Reconciled => {
    const merged = mergeWith(base, server);
    if (!merged) return 'refused';
    if (!merged.changedOther) return takeServerCopy(server) ? 'taken' : 'refused';
    if (!merged.tookOther) return 'push';
    // Stamped above the server's copy, so a client that compares stamps takes it too.
    const stamp = Math.max(store.getUpdatedAt(), server.updatedAt + 1);
    return takeOver(JSON.parse(merged.document), stamp) ? 'merged' : 'refused';
  };

  const baseOf = (server: ServerCopy): SyncBase => ({
    account: accountKey(),
    text: JSON.stringify(server.data),
    stamp: server.updatedAt,
  });

  /**
   * Pushes until the server takes the document, merging with each copy that refuses it; the
   * status says "merged" when a merge brought the server's changes in on the way.
   */
  const pushOn = async (start: SyncBase | null, mergedBefore = false): Promise<void> => {
    let base = start;
    let mergedAny = mergedBefore;
    for (let attempt = 0; attempt < PUSH_ATTEMPTS; attempt += 1) {
      const sent = store.documentCopy();
      // Never below the base: a device whose clock is behind still moves the stamp on.
      const stamp = base ? Math.max(sent.stamp, base.stamp + 1) : sent.stamp;
      const answer = await client.pushServerCopy(store.getDocument(), stamp, base?.stamp);
      if (answer.serverData == null || !answer.serverUpdatedAt) {
        // Taken (or refused without a usable copy, which only an older server does).
        if (answer.serverData === undefined) keepBase(sent.text, stamp);
        setSyncStatus(mergedAny ? 'merged' : 'ok');
        return;
      }
      const server = { data: answer.serverData, updatedAt: answer.serverUpdatedAt };
      const outcome = reconcile(base, server);
      if (outcome === 'refused') return setSyncStatus('error');
      if (outcome === 'taken') return setSyncStatus(mergedAny ? 'merged' : 'ok');
      mergedAny ||= outcome === 'merged';
      base = baseOf(server);
    }
    // Other devices kept winning: still pending, tried again on the next change or sync.
    setSyncStatus('error');
  };

  /** Whether the document holds changes the base does not (without one: any change at all). */
  const pending = (base: SyncBase | null): boolean =>
    base ? store.documentCopy().text !== base.text : store.getUpdatedAt() > 0;

  const fullSync = async (): Promise<void> => {
    if (!client.isSignedIn()) return;
    setSyncStatus('syncing');
    try {
      const server = await client.fetchServerCopy();
      // Read only now: a change made while the pull was on its way counts as pending.
      const base = await currentBase();
      if (server.data == null) {
        // No copy to replace. Without a base, a stamp without a copy (never answered by this
        // server) still holds off an older document, as it did before bases.
        const newer = base !== null || store.getUpdatedAt() > server.updatedAt;
        if (pending(base) && newer) await pushOn(null);
        else setSyncStatus('ok');
        return;
      }
      if (base && server.updatedAt === base.stamp) {
        // The server holds the base still: push what is pending, if anything.
        if (pending(base)) await pushOn(base);
        else setSyncStatus('ok');
        return;
      }
      if (!pending(base)) {
        setSyncStatus(takeServerCopy(server) ? 'ok' : 'error');
        return;
      }
      if (!base && store.getUpdatedAt() === server.updatedAt) {
        // Synced before the device kept bases: equal stamps are one copy.
        keepBase(store.documentCopy().text, server.updatedAt);
        setSyncStatus('ok');
        return;
      }
      const outcome = reconcile(base, server);
      if (outcome === 'refused') setSyncStatus('error');
      else if (outcome === 'taken') setSyncStatus('ok');
      else await pushOn(baseOf(server), outcome === 'merged');
    } catch (error) {
      setSyncStatus(failedStatus(error), error);
    }
  };

  const push = async (): Promise<void> => {
    try {
      const base = await currentBase();
      // A change undone before its push leaves nothing to send.
      if (base && !pending(base)) return setSyncStatus('ok');
      await pushOn(base);
    } catch (error) {
      setSyncStatus(failedStatus(error), error);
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

    runFullSync: () => exclusive(fullSync),
    pushLocalCopy: () => exclusive(push),

    takeRestoredCopy(copy) {
      // The change a pending push would send is replaced too (the store keeps it as a backup).
      if (pushTimer !== null) clearTimeout(pushTimer);
      pushTimer = null;
      const taken = copy.data != null && copy.updatedAt > 0 && takeServerCopy(copy);
      setSyncStatus(taken ? 'ok' : 'error');
      return taken;
    },

    getSyncStatus: () => status,
    failureCode: () => failure,
    subscribeSyncStatus(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return engine;
}
