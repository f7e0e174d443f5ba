// Devices against a stand-in server that keeps one copy by the server's rule (a push naming its
// base wins only over that copy, one without only with a greater stamp): every device is the
// real store, engine, server client and sync engine, reached through a fake fetch.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Engine } from '@kernel/engineTypes';
import { createHabitStore, type HabitStore } from '@kernel/store';
import { memorySyncBase } from '@kernel/syncBase';
import { MemoryStorage, fixedClock, loadTestEngine } from '../../testing/testEngine';
import { FAKE_BASE, fakeServer, type SentRequest } from '../../testing/fakeServer';
import { createAccount, type Account } from './account';
import { ACCESS_KEY, REFRESH_KEY, USER_KEY } from './api';
import { PUSH_ATTEMPTS } from './sync';

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

const HABIT = 'water';
const START = { version: 1, habits: [{ id: HABIT, name: 'Вода' }], entries: {} };

interface Copy {
  data: unknown;
  updatedAt: number;
}

/** The server's one copy and its rule; `refuse` answers the next pushes with that status. */
function syncServer(first: Copy | null = null) {
  let copy = first;
  const refuse: number[] = [];
  const server = fakeServer({
    '/api/sync': (request: SentRequest) => {
      if (request.method === 'GET') return { body: copy ?? { data: null, updatedAt: 0 } };
      const status = refuse.shift();
      if (status) return { status, body: { error: 'internal_error' } };
      const { data, updatedAt, baseUpdatedAt } = request.body as {
        data: unknown;
        updatedAt: number;
        baseUpdatedAt?: number;
      };
      const wins =
        !copy ||
        ((baseUpdatedAt === undefined || baseUpdatedAt === copy.updatedAt) &&
          updatedAt > copy.updatedAt);
      if (!wins) return { status: 409, body: { error: 'stale_copy', ...copy } };
      copy = { data, updatedAt };
      return { body: { ok: true, updatedAt } };
    },
  });
  return {
    ...server,
    refuse,
    copy: () => copy,
    /** The days checked in on the server's copy. */
    days: () => daysOf(copy?.data),
    pushes: () => server.to('/api/sync').filter((r) => r.method === 'PUT'),
  };
}

function daysOf(document: unknown): string[] {
  const entries = (document as { entries?: Record<string, Record<string, unknown>> })?.entries;
  return Object.keys(entries?.[HABIT] ?? {}).sort();
}

interface Device {
  store: HabitStore;
  account: Account;
  clock: ReturnType<typeof fixedClock>;
  checkIn(day: string): void;
  days(): string[];
  /** The page closes and opens again: local storage and the kept base stay. */
  restart(): Device;
}

/** A signed-in device; `document` is what it holds at first (stamp 0: never changed). */
function device(
  server: ReturnType<typeof syncServer>,
  options: {
    clock?: string;
    storage?: MemoryStorage;
    bases?: ReturnType<typeof memorySyncBase>;
    keepReplaced?: (reason: string, previous: { text: string }) => void;
  },
): Device {
  const storage = options.storage ?? new MemoryStorage();
  const bases = options.bases ?? memorySyncBase();
  storage.setItem(ACCESS_KEY, 'a');
  storage.setItem(REFRESH_KEY, 'r');
  storage.setItem(USER_KEY, JSON.stringify({ email: 'anna@example.org' }));
  const clock = fixedClock(options.clock ?? '2025-06-11T09:00:00Z');
  const store = createHabitStore({
    engine: engine.createStore(1),
    rules: engine,
    storage,
    clock,
    scheduleWrite: (write) => write(),
    keepReplaced: options.keepReplaced,
  });
  const account = createAccount({
    store,
    baseUrl: FAKE_BASE,
    fetch: server.fetch,
    storage,
    merge: engine,
    bases,
  });
  return {
    store,
    account,
    clock,
    checkIn(day) {
      store.setEntry(HABIT, day, { value: 1 });
    },
    days: () => daysOf(store.getDocument()),
    restart: () => device(server, { ...options, storage, bases }),
  };
}

const day = (n: number) => `2025-06-${String(n).padStart(2, '0')}`;

/** Two devices that have both taken the server's first copy. */
async function twoDevices(clockB?: string) {
  const server = syncServer({ data: START, updatedAt: Date.parse('2025-06-11T09:00:00Z') });
  const a = device(server, {});
  const b = device(server, { clock: clockB });
  await a.account.sync.runFullSync();
  await b.account.sync.runFullSync();
  return { server, a, b };
}

describe('two devices', () => {
  it('alternating check-ins, each pushed before the other device pulled: all kept', async () => {
    const { server, a, b } = await twoDevices();
    for (let n = 1; n <= 10; n += 1) {
      const side = n % 2 ? a : b;
      side.clock.set(`2025-06-11T09:${String(n).padStart(2, '0')}:00Z`);
      side.checkIn(day(n));
      await side.account.sync.pushLocalCopy();
    }
    expect(server.days()).toEqual([...Array(10)].map((_, i) => day(i + 1)));
    // Every push after the first of each device met the other's copy and merged with it.
    expect(b.account.sync.getSyncStatus()).toBe('merged');
    await a.account.sync.runFullSync();
    await b.account.sync.runFullSync();
    expect(a.days()).toEqual(server.days());
    expect(b.days()).toEqual(server.days());
    // Every push named its base, and no stamp fell to or below it.
    for (const push of server.pushes()) {
      const body = push.body as { updatedAt: number; baseUpdatedAt?: number };
      expect(body.baseUpdatedAt).toBeTypeOf('number');
      expect(body.updatedAt).toBeGreaterThan(body.baseUpdatedAt!);
    }
  });

  it('a device whose clock is ten minutes behind the copy it took still gets its check-ins in', async () => {
    const { server, a, b } = await twoDevices('2025-06-11T08:50:00Z');
    a.checkIn(day(1));
    await a.account.sync.pushLocalCopy();
    b.checkIn(day(2));
    await b.account.sync.pushLocalCopy();
    a.checkIn(day(3));
    await a.account.sync.pushLocalCopy();
    expect(server.days()).toEqual([day(1), day(2), day(3)]);
    await b.account.sync.runFullSync();
    expect(b.days()).toEqual(server.days());
  });

  it('changes made offline are merged at "sync now", not replaced', async () => {
    const { server, a, b } = await twoDevices();
    server.refuse.push(503, 503); // A is offline for its two pushes
    a.checkIn(day(1));
    await a.account.sync.pushLocalCopy();
    a.checkIn(day(2));
    await a.account.sync.pushLocalCopy();
    expect(a.account.sync.getSyncStatus()).toBe('error');
    b.checkIn(day(3));
    await b.account.sync.pushLocalCopy();
    await a.account.sync.runFullSync();
    expect(a.account.sync.getSyncStatus()).toBe('merged');
    expect(server.days()).toEqual([day(1), day(2), day(3)]);
    expect(a.days()).toEqual(server.days());
  });

  it('a push that failed stays pending across a restart and is merged at start', async () => {
    const { server, a, b } = await twoDevices();
    server.refuse.push(500);
    a.checkIn(day(1));
    await a.account.sync.pushLocalCopy();
    b.checkIn(day(2));
    await b.account.sync.pushLocalCopy();
    const again = a.restart();
    expect(again.days()).toEqual([day(1)]);
    await again.account.sync.runFullSync();
    expect(server.days()).toEqual([day(1), day(2)]);
    expect(again.days()).toEqual(server.days());
  });

  it('gives up after a few pushes when other devices keep winning, the change still pending', async () => {
    const { server, a } = await twoDevices();
    a.checkIn(day(1));
    // Each push of A is refused by a copy another device has just pushed.
    let other = server.copy()!.updatedAt;
    const original = server.handlers['/api/sync']!;
    server.handlers['/api/sync'] = (request) => {
      if (request.method === 'GET') return original(request);
      other += 1000;
      return { status: 409, body: { error: 'stale_copy', data: START, updatedAt: other } };
    };
    await a.account.sync.pushLocalCopy();
    expect(server.pushes()).toHaveLength(PUSH_ATTEMPTS);
    expect(a.account.sync.getSyncStatus()).toBe('error');
    server.handlers['/api/sync'] = original;
    a.clock.set('2025-06-11T09:30:00Z');
    a.checkIn(day(2));
    await a.account.sync.pushLocalCopy();
    expect(server.days()).toEqual([day(1), day(2)]);
  });

  it('keeps the document as it was before a merge took the server copy in', async () => {
    const server = syncServer({ data: START, updatedAt: 1000 });
    const kept: string[] = [];
    const a = device(server, {
      keepReplaced: (reason, previous) =>
        kept.push(`${reason} ${daysOf(JSON.parse(previous.text))}`),
    });
    const b = device(server, {});
    await a.account.sync.runFullSync();
    await b.account.sync.runFullSync();
    a.checkIn(day(1));
    b.checkIn(day(2));
    await b.account.sync.pushLocalCopy();
    await a.account.sync.pushLocalCopy();
    expect(kept.at(-1)).toBe(`sync ${day(1)}`);
    expect(a.days()).toEqual([day(1), day(2)]);
  });
});

describe('a device that kept no base yet', () => {
  it('synced before by stamps alone: equal stamps are one copy, nothing is pushed', async () => {
    const server = syncServer({ data: START, updatedAt: 5000 });
    const storage = new MemoryStorage();
    storage.setItem('vorenta-data-v1', JSON.stringify(START));
    storage.setItem('vorenta-updated-at', '5000');
    const a = device(server, { storage });
    await a.account.sync.runFullSync();
    expect(a.account.sync.getSyncStatus()).toBe('ok');
    expect(server.pushes()).toHaveLength(0);
  });

  it('with changes of its own and a different server copy: keeps both', async () => {
    const server = syncServer({
      data: { ...START, entries: { [HABIT]: { [day(2)]: { value: 1 } } } },
      updatedAt: 9000,
    });
    const storage = new MemoryStorage();
    storage.setItem('vorenta-data-v1', JSON.stringify(START));
    storage.setItem('vorenta-updated-at', '5000');
    const a = device(server, { storage });
    a.checkIn(day(1));
    await a.account.sync.runFullSync();
    expect(server.days()).toEqual([day(1), day(2)]);
    expect(a.days()).toEqual(server.days());
  });

  it.each([
    { local: 5000, server: 9000, name: 'на сервере' },
    { local: 9500, server: 9000, name: 'здесь' },
  ])('a habit renamed on both sides keeps the newer name by stamp: $name', async (c) => {
    const renamed = (name: string) => ({ ...START, habits: [{ id: HABIT, name }] });
    const server = syncServer({ data: renamed('на сервере'), updatedAt: c.server });
    const storage = new MemoryStorage();
    storage.setItem('vorenta-data-v1', JSON.stringify(renamed('здесь')));
    storage.setItem('vorenta-updated-at', String(c.local));
    const a = device(server, { storage });
    await a.account.sync.runFullSync();
    expect(a.store.getHabit(HABIT)?.name).toBe(c.name);
    expect((server.copy()!.data as typeof START).habits[0]!.name).toBe(c.name);
  });
});

it('a stamp the server finds too far ahead is reported by its code', async () => {
  const server = syncServer();
  server.handlers['/api/sync'] = () => ({ status: 400, body: { error: 'clock_ahead' } });
  const a = device(server, {});
  a.checkIn(day(1));
  await a.account.sync.pushLocalCopy();
  expect(a.account.sync.getSyncStatus()).toBe('error');
  expect(a.account.sync.failureCode()).toBe('clock_ahead');
});
