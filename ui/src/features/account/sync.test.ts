import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Engine } from '@kernel/engineTypes';
import { loadTestEngine } from '../../testing/testEngine';
import { ApiError, type PushResult, type ServerCopy } from './api';
import { PUSH_DELAY_MS, createSyncEngine, type SyncStatus } from './sync';

let merge: Engine;
beforeAll(async () => {
  merge = await loadTestEngine();
});

/** A document with the given habit ids. */
const documentWith = (...ids: string[]) => ({
  version: 1,
  habits: ids.map((id) => ({ id })),
  entries: {},
});

/** A store that keeps a document and its stamp, as the real one does for these calls. */
function fakeStore(stamp: number) {
  const listeners = new Set<() => void>();
  const store = {
    document: documentWith() as unknown,
    stamp,
    replaced: [] as Array<[unknown, number]>,
    getDocument: () => store.document as never,
    getUpdatedAt: () => store.stamp,
    documentCopy: () => ({
      text: JSON.stringify(store.document),
      stamp: store.stamp,
      habitCount: 0,
    }),
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    refuse: false,
    replaceFromServer(document: unknown, newStamp: number) {
      if (store.refuse) return false; // the engine refused a malformed copy
      store.replaced.push([document, newStamp]);
      store.document = document;
      store.stamp = newStamp;
      for (const listener of [...listeners]) listener(); // the takeover notifies too
      return true;
    },
    /** A local change: a habit added, a new stamp and a notification. */
    change(at: number) {
      const { habits } = store.document as { habits: unknown[] };
      store.document = { ...(store.document as object), habits: [...habits, { id: `h${at}` }] };
      store.stamp = at;
      for (const listener of [...listeners]) listener();
    },
    listenerCount: () => listeners.size,
  };
  return store;
}

function fakeClient(signedIn = true) {
  const client = {
    signedIn,
    pulls: [] as Array<ServerCopy | Error>,
    pushes: [] as Array<PushResult | Error>,
    pushed: [] as Array<[unknown, number]>,
    pullCount: 0,
    isSignedIn: () => client.signedIn,
    storedUser: () => ({ email: 'anna@example.org' }),
    async fetchServerCopy() {
      client.pullCount += 1;
      const answer = client.pulls.shift() ?? { data: null, updatedAt: 0 };
      if (answer instanceof Error) throw answer;
      return answer;
    },
    async pushServerCopy(document: unknown, updatedAt: number) {
      client.pushed.push([document, updatedAt]);
      const answer = client.pushes.shift() ?? {};
      if (answer instanceof Error) throw answer;
      return answer;
    },
  };
  return client;
}

function setup(localStamp: number, signedIn = true) {
  const store = fakeStore(localStamp);
  const client = fakeClient(signedIn);
  const engine = createSyncEngine({ store, client, merge });
  const statuses: SyncStatus[] = [];
  engine.subscribeSyncStatus((status) => statuses.push(status));
  return { store, client, engine, statuses };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('runFullSync', () => {
  it('takes over a newer server copy without pushing it back', async () => {
    const { store, client, engine, statuses } = setup(1000);
    const server = documentWith('h');
    client.pulls.push({ data: server, updatedAt: 2000 });
    engine.startSyncEngine();
    await vi.runAllTimersAsync();
    expect(store.replaced).toEqual([[server, 2000]]);
    expect(store.getUpdatedAt()).toBe(2000);
    expect(statuses).toEqual(['syncing', 'ok']);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS * 2);
    expect(client.pushed).toEqual([]);
  });

  it.each([
    { name: 'no server copy, a changed device', data: null, server: 0, local: 1000, pushes: 1 },
    { name: 'no server copy, an untouched device', data: null, server: 0, local: 0, pushes: 0 },
    { name: 'equal stamps', data: documentWith(), server: 1000, local: 1000, pushes: 0 },
    { name: 'an older server copy', data: documentWith(), server: 500, local: 1000, pushes: 1 },
    { name: 'a larger stamp without data', data: null, server: 3000, local: 1000, pushes: 0 },
  ])('$name: $pushes push(es)', async ({ data, server: serverStamp, local, pushes }) => {
    const { store, client, engine, statuses } = setup(local);
    if (local > 0) store.document = documentWith('mine'); // what the changes made
    client.pulls.push({ data, updatedAt: serverStamp });
    await engine.runFullSync();
    expect(client.pushed).toHaveLength(pushes);
    expect(store.replaced).toEqual([]);
    expect(statuses.at(-1)).toBe('ok');
  });

  it('pushes a change made while the pull was on its way instead of overwriting it', async () => {
    const { store, client, engine } = setup(1000);
    let answer!: (copy: ServerCopy) => void;
    client.fetchServerCopy = () => new Promise((resolve) => (answer = resolve));
    const run = engine.runFullSync();
    await vi.advanceTimersByTimeAsync(0); // the pull is on its way
    store.change(3000);
    answer({ data: documentWith(), updatedAt: 2000 });
    await run;
    expect(store.replaced).toEqual([]);
    expect(client.pushed.map(([, stamp]) => stamp)).toEqual([3000]);
  });

  it('ends in "error" when the engine refuses the newer server copy', async () => {
    const { store, client, engine } = setup(1000);
    store.refuse = true;
    client.pulls.push({ data: { version: 'x' }, updatedAt: 2000 });
    await engine.runFullSync();
    expect(engine.getSyncStatus()).toBe('error');
    expect(store.getUpdatedAt()).toBe(1000);
    expect(client.pushed).toEqual([]);
  });

  it('ends in "error" and leaves the document when the pull fails', async () => {
    const { store, client, engine } = setup(1000);
    client.pulls.push(new TypeError('offline'));
    await engine.runFullSync();
    expect(engine.getSyncStatus()).toBe('error');
    expect(store.replaced).toEqual([]);
  });

  it('does nothing while signed out', async () => {
    const { client, engine, statuses } = setup(1000, false);
    await engine.runFullSync();
    expect(client.pullCount).toBe(0);
    expect(statuses).toEqual([]);
  });
});

describe('pushLocalCopy', () => {
  it('takes over the copy a 409 brings and ends in "ok"', async () => {
    const { store, client, engine } = setup(1000);
    client.pushes.push({ serverData: documentWith(), serverUpdatedAt: 4000 });
    await engine.pushLocalCopy();
    expect(store.replaced).toEqual([[documentWith(), 4000]]);
    expect(engine.getSyncStatus()).toBe('ok');
  });

  it('ends in "ok" after a 409 without a usable copy', async () => {
    const { store, client, engine } = setup(1000);
    client.pushes.push({ serverData: null, serverUpdatedAt: 0 });
    await engine.pushLocalCopy();
    expect(store.replaced).toEqual([]);
    expect(engine.getSyncStatus()).toBe('ok');
  });
});

describe('takeRestoredCopy', () => {
  it('takes the restored copy over a newer local change and drops its pending push', async () => {
    const { store, client, engine } = setup(0);
    engine.startSyncEngine();
    await vi.runAllTimersAsync();
    store.change(9000); // a change whose push is still waiting, stamped after the restore
    const restored = { version: 1, habits: [{ id: 'old' }] };
    expect(engine.takeRestoredCopy({ data: restored, updatedAt: 5000 })).toBe(true);
    expect(store.replaced).toEqual([[restored, 5000]]);
    expect(engine.getSyncStatus()).toBe('ok');
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS * 2);
    expect(client.pushed).toEqual([]);
  });

  it.each([
    { name: 'no copy in the answer', data: null, refuse: false },
    { name: 'a copy the engine refuses', data: { version: 'x' }, refuse: true },
  ])('$name: not taken, status "error"', ({ data, refuse }) => {
    const { store, engine } = setup(1000);
    store.refuse = refuse;
    expect(engine.takeRestoredCopy({ data, updatedAt: 5000 })).toBe(false);
    expect(store.getUpdatedAt()).toBe(1000);
    expect(engine.getSyncStatus()).toBe('error');
  });
});

describe('startSyncEngine and the change timer', () => {
  it('started signed out: no request, status stays "idle", changes schedule nothing', async () => {
    const { store, client, engine } = setup(0, false);
    engine.startSyncEngine();
    store.change(1000);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS * 2);
    expect(client.pullCount).toBe(0);
    expect(client.pushed).toEqual([]);
    expect(engine.getSyncStatus()).toBe('idle');
  });

  it('started twice: one listener and one first sync', async () => {
    const { store, client, engine } = setup(0);
    engine.startSyncEngine();
    engine.startSyncEngine();
    await vi.runAllTimersAsync();
    expect(store.listenerCount()).toBe(1);
    expect(client.pullCount).toBe(1);
  });

  it('folds ten check-ins into one push, 4 s after the last', async () => {
    const { store, client, engine } = setup(0);
    engine.startSyncEngine();
    await vi.runAllTimersAsync();
    for (let i = 1; i <= 10; i += 1) {
      store.change(1000 + i);
      await vi.advanceTimersByTimeAsync(300);
    }
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS - 301);
    expect(client.pushed).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(client.pushed.map(([, stamp]) => stamp)).toEqual([1010]);
  });

  it('a failed push ends in "error" and the next change pushes again', async () => {
    const { store, client, engine } = setup(0);
    engine.startSyncEngine();
    await vi.runAllTimersAsync();
    client.pushes.push(new ApiError('http_500'));
    store.change(1000);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(engine.getSyncStatus()).toBe('error');
    store.change(2000);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS);
    expect(client.pushed.map(([, stamp]) => stamp)).toEqual([1000, 2000]);
    expect(engine.getSyncStatus()).toBe('ok');
  });

  it.each([
    ['a fault on the server', new ApiError('internal_error'), 'error'],
    ['no answer', new TypeError('Failed to fetch'), 'error'],
    ['a server out of space', new ApiError('storage_full'), 'server-full'],
  ] as const)(
    'a push refused by %s ends in "%s" and keeps the document',
    async (_, failure, status) => {
      const { store, client, engine } = setup(1000);
      client.pushes.push(failure);
      await engine.pushLocalCopy();
      expect(engine.getSyncStatus()).toBe(status);
      expect(store.replaced).toEqual([]);
      expect(store.getUpdatedAt()).toBe(1000);
    },
  );

  it('stops pushing once the sign-in has ended', async () => {
    const { store, client, engine } = setup(0);
    engine.startSyncEngine();
    await vi.runAllTimersAsync();
    client.signedIn = false;
    store.change(1000);
    await vi.advanceTimersByTimeAsync(PUSH_DELAY_MS * 2);
    expect(client.pushed).toEqual([]);
  });
});
