import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { SnapshotMeta } from './backupDatabase';
import {
  KEEP_LATEST,
  createBackups,
  dailyCutoff,
  documentCheck,
  readMeta,
  snapshotsToDrop,
  type BackupReason,
} from './backups';
import type { Engine } from './engineTypes';
import { createHabitStore } from './store';
import { MemorySnapshots } from '../testing/backups';
import { MemoryStorage, loadTestEngine } from '../testing/testEngine';
import { habitFields } from '../testing/habits';

const DAY_MS = 86_400_000;
/** Stands in for the engine's check here; the store's cases below use the engine's own. */
const isDocument = (text: string) => text.startsWith('{');
/** Noon, local time, on 11 June 2025. */
const NOON = new Date(2025, 5, 11, 12, 0, 0).getTime();

function manualClock(start = NOON) {
  let now = start;
  return {
    nowMs: () => now,
    advance(ms: number) {
      now += ms;
    },
  };
}

const copy = (text = '{"version":1,"habits":[],"entries":{}}', stamp = 5, habitCount = 0) => ({
  text,
  stamp,
  habitCount,
});

const meta = (id: number, daysAgo: number, reason: BackupReason, day = ''): SnapshotMeta => ({
  id,
  takenAt: NOON - daysAgo * DAY_MS + id,
  reason,
  day,
  stamp: 1,
  habitCount: 0,
});

describe('snapshotsToDrop', () => {
  const cutoff = '2025-05-13';

  it('keeps the newest 20 and drops the older ones, oldest first', () => {
    const metas = Array.from({ length: 23 }, (_, i) => meta(i + 1, 0, 'import'));
    expect(snapshotsToDrop(metas, cutoff)).toEqual([3, 2, 1]);
    expect(snapshotsToDrop(metas.slice(0, KEEP_LATEST), cutoff)).toEqual([]);
  });

  it.each([
    ['a daily copy of the last 30 days beyond the newest 20', 'daily', '2025-05-13', false],
    ['a daily copy older than 30 days', 'daily', '2025-05-12', true],
    ['an import copy beyond the newest 20, however recent', 'import', '2025-06-11', true],
    ['a sync copy beyond the newest 20', 'sync', '2025-06-10', true],
  ] as const)('%s: dropped %s', (_, reason, day, dropped) => {
    const newest = Array.from({ length: 20 }, (_, i) => meta(100 + i, 0, 'import', '2025-06-11'));
    const old = { ...meta(1, 10, reason, day) };
    expect(snapshotsToDrop([...newest, old], cutoff)).toEqual(dropped ? [1] : []);
  });

  it('keeps an old daily copy while it is among the newest 20', () => {
    expect(snapshotsToDrop([meta(1, 90, 'daily', '2025-03-13')], cutoff)).toEqual([]);
  });

  it('counts today and the 29 days before as the daily window', () => {
    expect(dailyCutoff({ nowMs: () => NOON })).toBe('2025-05-13');
  });
});

describe('readMeta', () => {
  const good = { takenAt: 1, reason: 'sync', day: '2025-06-11', stamp: 2, habitCount: 3 };

  it('reads a whole record', () => {
    expect(readMeta(7, good)).toEqual({ id: 7, ...good });
  });

  it.each([
    ['a key that is no number', 'x', good],
    ['no record', 7, null],
    ['a text', 7, 'snapshot'],
    ['an unknown reason', 7, { ...good, reason: 'magic' }],
    ['no stamp', 7, { ...good, stamp: undefined }],
    ['a stamp that is text', 7, { ...good, stamp: '2' }],
    ['a malformed day', 7, { ...good, day: '11.06.2025' }],
    ['a negative habit count', 7, { ...good, habitCount: -1 }],
    ['a fractional habit count', 7, { ...good, habitCount: 1.5 }],
  ])('refuses %s', (_, id, value) => {
    expect(readMeta(id, value)).toBeNull();
  });
});

describe('createBackups', () => {
  it('lists kept copies newest first with their reason and habit count', async () => {
    const database = new MemorySnapshots();
    const clock = manualClock();
    const backups = createBackups({ database, isDocument, clock });
    await backups.snapshotBeforeTakeover('import', copy('{"a":1}', 10, 2));
    clock.advance(60_000);
    await backups.snapshotBeforeTakeover('sync', copy('{"b":2}', 20, 3));
    const list = await backups.list();
    expect(list.map(({ reason, habitCount, takenAt }) => [reason, habitCount, takenAt])).toEqual([
      ['sync', 3, NOON + 60_000],
      ['import', 2, NOON],
    ]);
    expect(await backups.textOf(list[1]!.id)).toBe('{"a":1}');
  });

  it('keeps 20 of 21 copies, dropping the oldest', async () => {
    const database = new MemorySnapshots();
    const clock = manualClock();
    const backups = createBackups({ database, isDocument, clock });
    for (let i = 1; i <= 21; i += 1) {
      clock.advance(1000);
      await backups.snapshotBeforeTakeover('import', copy(`{"n":${i}}`));
    }
    const list = await backups.list();
    expect(list).toHaveLength(20);
    expect(await backups.textOf(list.at(-1)!.id)).toBe('{"n":2}');
    expect(database.texts.size).toBe(20);
  });

  it('reports a copy that cannot be written and still resolves', async () => {
    const database = new MemorySnapshots();
    database.failWrites = true;
    const onFailed = vi.fn();
    const backups = createBackups({ database, isDocument, clock: manualClock(), onFailed });
    await expect(backups.snapshotBeforeTakeover('import', copy())).resolves.toBe(false);
    expect(onFailed).toHaveBeenCalledOnce();
  });

  it('never lists a corrupt record or one whose text is gone', async () => {
    const database = new MemorySnapshots();
    const backups = createBackups({ database, isDocument, clock: manualClock() });
    await backups.snapshotBeforeTakeover('import', copy());
    await backups.snapshotBeforeTakeover('sync', copy());
    database.metas.set(99, { takenAt: 'yesterday' });
    database.metas.set('odd', {
      takenAt: 1,
      reason: 'import',
      day: '2025-06-11',
      stamp: 1,
      habitCount: 0,
    });
    database.texts.delete(2);
    expect((await backups.list()).map((item) => item.id)).toEqual([1]);
  });

  it('never offers a copy whose text is not a document, and reads each text once', async () => {
    const database = new MemorySnapshots();
    const read = vi.spyOn(database, 'text');
    const backups = createBackups({ database, isDocument, clock: manualClock() });
    await backups.snapshotBeforeTakeover('import', copy());
    await backups.snapshotBeforeTakeover('sync', copy('truncated'));
    await backups.snapshotBeforeTakeover('daily', copy());
    database.texts.set(3, 'spoilt on disk');
    expect((await backups.list()).map((item) => item.id)).toEqual([1]);
    expect((await backups.list()).map((item) => item.id)).toEqual([1]);
    expect(read).toHaveBeenCalledTimes(3);
  });

  it('lists nothing when the database cannot be read', async () => {
    const database = new MemorySnapshots();
    database.records = () => Promise.reject(new Error('closed'));
    expect(await createBackups({ database, isDocument, clock: manualClock() }).list()).toEqual([]);
  });

  it('keeps one daily copy per day, taken at the first change', async () => {
    const database = new MemorySnapshots();
    const clock = manualClock();
    const backups = createBackups({ database, isDocument, clock });
    const current = vi.fn(() => copy('{"day":1}'));
    // Nothing stored yet: nothing to keep.
    await backups.snapshotDaily(() => null);
    clock.advance(DAY_MS);
    await backups.snapshotDaily(current);
    await backups.snapshotDaily(current);
    // A page opened later the same day finds the copy already there.
    await createBackups({ database, isDocument, clock }).snapshotDaily(current);
    clock.advance(DAY_MS);
    await backups.snapshotDaily(current);
    const list = await backups.list();
    expect(list.map((item) => item.reason)).toEqual(['daily', 'daily']);
    expect(current).toHaveBeenCalledTimes(3);
  });

  it('reports a daily copy that cannot be written once, not at every change', async () => {
    const database = new MemorySnapshots();
    database.failWrites = true;
    const onFailed = vi.fn();
    const clock = manualClock();
    const backups = createBackups({ database, isDocument, clock, onFailed });
    await backups.snapshotDaily(() => copy());
    await backups.snapshotDaily(() => copy());
    expect(onFailed).toHaveBeenCalledOnce();
    clock.advance(DAY_MS);
    database.failWrites = false;
    await backups.snapshotDaily(() => copy());
    expect(await backups.list()).toHaveLength(1);
  });
});

describe('the store hands every replaced document to the backups', () => {
  let engine: Engine;
  beforeAll(async () => {
    engine = await loadTestEngine();
  });

  function setup() {
    const database = new MemorySnapshots();
    const clock = manualClock();
    const backups = createBackups({ database, isDocument, clock });
    const written: Promise<boolean>[] = [];
    const store = createHabitStore({
      engine: engine.createStore(3),
      rules: engine,
      storage: new MemoryStorage(),
      clock,
      scheduleWrite: (write) => write(),
      keepReplaced: (reason, previous) => {
        written.push(backups.snapshotBeforeTakeover(reason, previous));
      },
    });
    const settled = () => Promise.all(written);
    return { store, backups, clock, settled, database };
  }

  const fileWith = (name: string) =>
    JSON.stringify({
      version: 1,
      habits: [{ ...habitFields({ name }), id: 'x', order: 0 }],
      entries: {},
    });

  it('keeps the document before an import, and a restore brings it back', async () => {
    const { store, backups, clock, settled } = setup();
    store.createHabit(habitFields({ name: 'Старая' }));
    const before = store.exportJson();
    const stampBefore = store.getUpdatedAt();
    clock.advance(1000);
    expect(store.importJson(fileWith('Новая'))).toBe(true);
    await settled();
    const [kept] = await backups.list();
    expect(kept).toMatchObject({ reason: 'import', habitCount: 1 });
    expect(JSON.parse((await backups.textOf(kept!.id))!)).toEqual(JSON.parse(before));

    clock.advance(1000);
    expect(store.importJson((await backups.textOf(kept!.id))!, 'restore')).toBe(true);
    await settled();
    expect(store.getHabits().map((habit) => habit.name)).toEqual(['Старая']);
    // The restore was itself kept first, so it can be undone too.
    const list = await backups.list();
    expect(list.map((item) => item.reason)).toEqual(['restore', 'import']);
    expect(JSON.parse((await backups.textOf(list[0]!.id))!).habits[0].name).toBe('Новая');
    expect(stampBefore).toBeLessThan(store.getUpdatedAt());
  });

  it('keeps the local copy with its stamp before a server copy takes over', async () => {
    const { store, backups, settled, database } = setup();
    store.createHabit(habitFields({ name: 'Местная' }));
    const stamp = store.getUpdatedAt();
    expect(store.replaceFromServer({ version: 1, habits: [], entries: {} }, 42)).toBe(true);
    await settled();
    const [kept] = await backups.list();
    expect(kept).toMatchObject({ reason: 'sync', habitCount: 1 });
    expect(database.metas.get(kept!.id)).toMatchObject({ stamp });
    expect(stamp).not.toBe(42);
  });

  it('keeps nothing when a server copy or an import equals the local document', async () => {
    const { store, backups, settled } = setup();
    store.createHabit(habitFields({ name: 'Местная' }));
    const same = store.getDocument();
    expect(store.replaceFromServer(structuredClone(same), 42)).toBe(true);
    // The stamp still follows the copy taken over.
    expect(store.getUpdatedAt()).toBe(42);
    expect(store.importJson(store.exportJson())).toBe(true);
    await settled();
    expect(await backups.list()).toEqual([]);
  });

  it("keeps, at the day's first change, the document as it was before that change", async () => {
    const database = new MemorySnapshots();
    const clock = manualClock();
    const backups = createBackups({
      database,
      clock,
      isDocument: documentCheck(engine.createStore(1)),
    });
    const writes: Array<() => void> = [];
    const store = createHabitStore({
      engine: engine.createStore(3),
      rules: engine,
      storage: new MemoryStorage(),
      clock,
      scheduleWrite: (write) => writes.push(write),
    });
    const daily: Promise<void>[] = [];
    store.subscribe(() => daily.push(backups.snapshotDaily(() => store.storedCopy())));
    const change = async (...names: string[]) => {
      for (const name of names) store.createHabit(habitFields({ name }));
      for (const write of writes.splice(0)) write();
      await Promise.all(daily);
    };
    await change('Вчерашняя');
    // Nothing was stored before the first change ever: there is nothing to go back to.
    expect(await backups.list()).toEqual([]);
    clock.advance(DAY_MS);
    await change('Сегодняшняя', 'Ещё одна');
    const [kept, ...others] = await backups.list();
    expect(others).toEqual([]);
    expect(kept).toMatchObject({ reason: 'daily', habitCount: 1 });
    const text = (await backups.textOf(kept!.id))!;
    expect(JSON.parse(text).habits.map((habit: { name: string }) => habit.name)).toEqual([
      'Вчерашняя',
    ]);
    // And it undoes the day's changes.
    expect(store.importJson(text, 'restore')).toBe(true);
    expect(store.getHabits().map((habit) => habit.name)).toEqual(['Вчерашняя']);
  });

  it('offers only copies the engine takes back as documents', async () => {
    const database = new MemorySnapshots();
    const backups = createBackups({
      database,
      clock: manualClock(),
      isDocument: documentCheck(engine.createStore(1)),
    });
    const cases = ['{"version":1,"habits":[],"entries":{}}', '{"version":2}', '{"habits": [', '[]'];
    for (const text of cases) await backups.snapshotBeforeTakeover('import', copy(text));
    expect((await backups.list()).map((item) => item.id)).toEqual([1]);
  });

  it('keeps nothing for a refused import', async () => {
    const { store, backups, settled } = setup();
    expect(store.importJson('{"version":2,"habits":[],"entries":{}}')).toBe(false);
    expect(store.replaceFromServer({ version: 1 }, 5)).toBe(false);
    await settled();
    expect(await backups.list()).toEqual([]);
  });
});
