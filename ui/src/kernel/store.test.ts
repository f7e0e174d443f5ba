import { beforeAll, describe, expect, it } from 'vitest';
import type { Engine } from './engineTypes';
import { ONBOARDED_KEY, STAMP_KEY, createHabitStore, type HabitStore } from './store';
import {
  DATA_KEY,
  LEGACY_DATA_KEY,
  dayCountKey,
  dayPartKey,
  readStoredDocument,
} from './storedDocument';
import { MemoryStorage, fixedClock, loadTestEngine } from '../testing/testEngine';
import { habitRecord } from '../testing/habits';
import type { HabitFields } from './types';

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

const water: HabitFields = {
  name: 'Пить воду',
  description: '',
  icon: '💧',
  color: 'sky',
  type: 'build',
  goalType: 'daily',
  goalTimes: 1,
  targetValue: 8,
  unit: 'стаканов',
  category: 'Здоровье',
  reminders: ['09:00'],
  gridWeeks: 0,
  gridCell: 'm',
};

/** A store whose writes wait until `runWrites` (or run at once with `immediate`). */
function setup(
  stored?: string,
  {
    immediate = true,
    reportError,
  }: { immediate?: boolean; reportError?: (e: unknown) => void } = {},
) {
  const storage = new MemoryStorage();
  if (stored !== undefined) storage.items.set(LEGACY_DATA_KEY, stored);
  const clock = fixedClock('2025-06-11T09:00:00Z');
  const queued: (() => void)[] = [];
  const store = createHabitStore({
    engine: engine.createStore(1),
    rules: engine,
    storage,
    clock,
    scheduleWrite: (write) => (immediate ? write() : queued.push(write)),
    reportError,
  });
  const runWrites = () => queued.splice(0).forEach((write) => write());
  return { storage, clock, store, runWrites, queued };
}

/** The document as stored. */
function storedDocument(storage: MemoryStorage) {
  return JSON.parse(readStoredDocument(storage).pieces!.join(''));
}

describe('loading', () => {
  it('starts from the empty document and writes nothing', () => {
    const { store, storage } = setup();
    expect(store.getDocument()).toEqual({
      version: 1,
      habits: [],
      entries: {},
      settings: {
        theme: 'dark',
        lang: 'ru',
        weekStartsMonday: true,
        notificationsEnabled: false,
        motivationEnabled: true,
        showStreaks: true,
        showCardGrid: true,
        gridLabels: true,
      },
    });
    expect(storage.writes).toBe(0);
    expect(store.getUpdatedAt()).toBe(0);
  });

  it.each([
    ['not JSON', '{oops'],
    ['another version', '{"version":2,"habits":[],"entries":{}}'],
    ['entries of the wrong kind', '{"version":1,"habits":[],"entries":[]}'],
  ])('keeps a rejected stored text (%s) until the first change', (_, text) => {
    const { store, storage } = setup(text);
    expect(store.getHabits()).toEqual([]);
    expect(storage.items.get(LEGACY_DATA_KEY)).toBe(text);
    store.updateSettings({ theme: 'light' });
    expect(storedDocument(storage).settings.theme).toBe('light');
  });

  it('fills settings the stored document lacks', () => {
    const { store } = setup('{"version":1,"habits":[],"entries":{},"settings":{"lang":"en"}}');
    expect(store.getSettings()).toMatchObject({ lang: 'en', motivationEnabled: true });
  });
});

describe('changes', () => {
  it('persist the document and a fresh stamp, then notify in order', () => {
    const { store, storage, clock } = setup();
    const calls: string[] = [];
    const first = () => calls.push('first');
    store.subscribe(first);
    store.subscribe(first); // held once
    const unsubscribe = store.subscribe(() => calls.push('second'));

    const habit = store.createHabit(water)!;
    expect(habit).toMatchObject({
      name: 'Пить воду',
      order: 0,
      createdAt: '2025-06-11',
      archived: false,
    });
    expect(calls).toEqual(['first', 'second']);
    expect(store.getUpdatedAt()).toBe(clock.nowMs());
    expect(storedDocument(storage).habits[0].id).toBe(habit.id);

    unsubscribe();
    clock.set('2025-06-11T10:00:00Z');
    expect(store.tapToday(habit)).toEqual({ value: 1, completedNow: false });
    expect(calls).toEqual(['first', 'second', 'first']);
    expect(storage.items.get(STAMP_KEY)).toBe(String(Date.parse('2025-06-11T10:00:00Z')));
  });

  it('leave earlier snapshots untouched', () => {
    const { store } = setup();
    const habit = store.createHabit(water)!;
    const before = store.getDocument();
    const habitsBefore = store.getHabits();
    store.tapToday(habit);
    store.updateHabit(habit.id, { name: 'Вода' });
    expect(before.entries).toEqual({});
    expect(habitsBefore[0]!.name).toBe('Пить воду');
    expect(store.getDocument().entries[habit.id]).toEqual({
      '2025-06-11': { value: 1, skip: false },
    });
    expect(store.getHabits()[0]!.name).toBe('Вода');
  });

  it('count a quantity habit up and down around its target', () => {
    const { store } = setup();
    const habit = store.createHabit(water)!;
    const results = Array.from({ length: 9 }, () => store.tapToday(habit));
    expect(results.map((r) => r?.completedNow)).toEqual([
      false,
      false,
      false,
      false,
      false,
      false,
      false,
      true,
      false,
    ]);
    expect(store.decrementToday(habit)).toBe(8);
    expect(store.getEntry(habit.id, '2025-06-11')).toEqual({ value: 8 });
  });

  it('stamp even a move that changes nothing', () => {
    const { store, clock } = setup();
    const habit = store.createHabit(water)!;
    clock.set('2025-06-12T00:00:00Z');
    let notified = 0;
    store.subscribe(() => notified++);
    expect(store.moveHabit(habit.id, -1)).toBe(true);
    expect(notified).toBe(1);
    expect(store.getUpdatedAt()).toBe(clock.nowMs());
  });
});

describe('writing to storage', () => {
  it("happens once after a burst of changes, with the last change's stamp", () => {
    const { store, storage, clock, runWrites, queued } = setup(undefined, { immediate: false });
    const habit = store.createHabit(water)!;
    clock.set('2025-06-11T09:00:05Z');
    store.tapToday(habit);
    store.tapToday(habit);
    expect(queued).toHaveLength(1);
    expect(storage.writes).toBe(0);
    // Readers see the change and its stamp before the write.
    expect(store.getEntry(habit.id, '2025-06-11')).toEqual({ value: 2 });
    expect(store.getUpdatedAt()).toBe(clock.nowMs());
    runWrites();
    expect(storedDocument(storage).entries[habit.id]['2025-06-11'].value).toBe(2);
    expect(storage.items.get(STAMP_KEY)).toBe(String(clock.nowMs()));
  });

  it('goes on when a subscriber throws: the others run and every change reaches storage', () => {
    const reported: unknown[] = [];
    const {
      store: failing,
      storage,
      clock,
      runWrites,
      queued,
    } = setup(undefined, {
      immediate: false,
      reportError: (error) => reported.push(error),
    });
    let later = 0;
    failing.subscribe(() => {
      throw new Error('subscriber failed');
    });
    failing.subscribe(() => later++);

    const habit = failing.createHabit(water)!; // no throw reaches the caller
    expect(later).toBe(1);
    expect(queued).toHaveLength(1);
    runWrites();
    expect(storedDocument(storage).habits).toHaveLength(1);

    // Later changes still count as the first of a new burst and are written.
    clock.set('2025-06-11T09:01:00Z');
    failing.tapToday(habit);
    failing.updateHabit(habit.id, { name: 'Вода' });
    expect(queued).toHaveLength(1);
    runWrites();
    const stored = storedDocument(storage);
    expect(stored.habits[0].name).toBe('Вода');
    expect(stored.entries[habit.id]['2025-06-11'].value).toBe(1);
    expect(storage.items.get(STAMP_KEY)).toBe(String(clock.nowMs()));
    expect(later).toBe(3);
    expect(reported).toHaveLength(3);
    expect(reported[0]).toBeInstanceOf(Error);
  });

  it('can be forced when the page goes away', () => {
    const { store, storage } = setup(undefined, { immediate: false });
    store.createHabit(water);
    store.flush();
    expect(storedDocument(storage).habits).toHaveLength(1);
  });

  it('keeps the previous document in memory and in storage when refused, and says so', () => {
    const { store, storage, runWrites } = setup(undefined, { immediate: false });
    const habit = store.createHabit(water)!;
    runWrites();
    const before = new Map(storage.items);
    const stamp = store.getUpdatedAt();
    let refusals = 0;
    let notified = 0;
    store.onRefused(() => refusals++);
    store.subscribe(() => notified++);

    // Room for the day's new part, which is written first, not for the longer frame after it.
    storage.quota = [...storage.items.values()].reduce((sum, value) => sum + value.length, 100);
    store.updateHabit(habit.id, { description: 'x'.repeat(200) });
    store.tapToday(habit);
    expect(store.getHabits()[0]!.description).toHaveLength(200); // shown at once
    runWrites();
    expect(refusals).toBe(1);
    expect(notified).toBe(3); // two changes, then the return to the stored state
    expect(store.getHabits()[0]!.description).toBe('');
    expect(store.getEntry(habit.id, '2025-06-11')).toBeUndefined();
    expect(storage.items).toEqual(before);
    expect(store.getUpdatedAt()).toBe(stamp);

    storage.quota = Infinity;
    expect(store.tapToday(habit)).toEqual({ value: 1, completedNow: false });
    runWrites();
    expect(storedDocument(storage).entries[habit.id]['2025-06-11'].value).toBe(1);
  });
});

describe('import and server copies', () => {
  it('refuses an invalid import without any change', () => {
    const { store, storage } = setup();
    store.createHabit(water);
    const before = new Map(storage.items);
    const stamp = store.getUpdatedAt();
    for (const bad of [
      '',
      '{"version":"1","habits":[],"entries":{}}',
      '{"version":1,"habits":[],"entries":null}',
    ]) {
      expect(store.importJson(bad)).toBe(false);
    }
    expect(storage.items).toEqual(before);
    expect(store.getUpdatedAt()).toBe(stamp);
  });

  it('takes language and theme from an imported file', () => {
    const { store } = setup();
    expect(
      store.importJson(
        '{"version":1,"habits":[],"entries":{},"settings":{"lang":"en","theme":"light"}}',
      ),
    ).toBe(true);
    expect(store.getSettings()).toMatchObject({ lang: 'en', theme: 'light', showStreaks: true });
  });

  it('keeps the server stamp for a server copy', () => {
    const { store } = setup();
    const serverCopy = { version: 1, habits: [], entries: {}, settings: { theme: 'amoled' } };
    expect(store.replaceFromServer(serverCopy, 1700000000123)).toBe(true);
    expect(store.getUpdatedAt()).toBe(1700000000123);
    expect(store.getSettings().theme).toBe('amoled');
    expect(store.replaceFromServer({ version: 1 }, 5)).toBe(false);
    expect(store.getUpdatedAt()).toBe(1700000000123);
  });

  it('exports with two-space indentation and non-ASCII as is', () => {
    const { store } = setup();
    store.createHabit(water);
    const text = store.exportJson();
    expect(text).toContain('\n  "habits": [\n    {\n      "name": "Пить воду",');
    expect(JSON.parse(text)).toEqual(store.getDocument());
  });
});

describe('demo document', () => {
  it('loads only with a demo parameter and only into an empty store', () => {
    const { store, storage } = setup();
    expect(store.loadDemoData('?lang=en')).toBe(false);
    expect(storage.items.has(ONBOARDED_KEY)).toBe(false);
    expect(store.loadDemoData('?demo')).toBe(true);
    expect(storage.items.get(ONBOARDED_KEY)).toBe('1');
    expect(store.getHabits().map((h) => h.id)).toEqual([
      'demo-water',
      'demo-sport',
      'demo-read',
      'demo-nosugar',
      'demo-gym',
      'demo-meditate',
    ]);
    expect(store.getEntry('demo-water', '2025-06-11')).toEqual({ value: 5 });
    expect(store.loadDemoData('?demo=1')).toBe(false);
  });
});

describe('onboarding flag', () => {
  it('is absent at first, written as "1" once seen, and kept across loads', () => {
    const { store, storage } = setup();
    expect(store.isOnboarded()).toBe(false);
    store.markOnboarded();
    expect(storage.items.get(ONBOARDED_KEY)).toBe('1');
    expect(store.isOnboarded()).toBe(true);
  });

  it('a refusing storage costs only the flag', () => {
    const { store, storage } = setup();
    storage.quota = 0;
    expect(() => store.markOnboarded()).not.toThrow();
    expect(store.isOnboarded()).toBe(false);
  });
});

describe('engine rules', () => {
  it.each([
    [9, 'ru', 0, 'Икринка'],
    [10, 'ru', 1, 'Малёк'],
    [25, 'en', 1, 'Fry'],
  ])('levelForTotal(%d, %s) is level %d, %s', (total, lang, level, name) => {
    expect(engine.levelForTotal(total, lang)).toMatchObject({ level, name, current: total });
  });
  it('has no next level at the top', () => {
    expect(engine.levelForTotal(5000, 'en')).toEqual({
      level: 7,
      name: 'Blue whale',
      current: 5000,
      nextAt: null,
      progress: 1,
    });
  });
});

describe('the stored layout', () => {
  // Two habits with days in 2024 and 2025, stored the old way (the whole text under one key).
  const twoYears = JSON.stringify({
    version: 1,
    habits: [habitRecord('read'), habitRecord('walk', { order: 1 })],
    entries: {
      read: { '2024-12-30': { value: 1 }, '2024-12-31': { value: 1 }, '2025-06-10': { value: 1 } },
      walk: { '2025-06-09': { value: 1, note: 'парк' } },
    },
    settings: { lang: 'en' },
    futureMember: { kept: true },
  });
  const part = (id: string, n: number) => dayPartKey(0, id, n);
  const count = (id: string) => dayCountKey(0, id);
  const clock = fixedClock('2025-06-11T09:00:00Z');
  /** A store over this storage, writing at once. */
  const open = (storage: MemoryStorage) =>
    createHabitStore({
      engine: engine.createStore(2),
      rules: engine,
      storage,
      clock,
      scheduleWrite: (write) => write(),
    });
  /** The keys whose value a step changed (removed ones included), a second later. */
  const changedBy = (storage: MemoryStorage, step: () => void) => {
    const before = new Map(storage.items);
    clock.set(new Date(clock.nowMs() + 1000).toISOString());
    step();
    const keys = new Set([...before.keys(), ...storage.items.keys()]);
    return [...keys].filter((key) => before.get(key) !== storage.items.get(key)).sort();
  };

  it('converts a document stored the old way at the first change, then rewrites only what changed', () => {
    const storage = new MemoryStorage();
    storage.items.set(LEGACY_DATA_KEY, twoYears);
    const store = open(storage);
    expect(storage.writes).toBe(0); // loading writes nothing
    expect(store.getEntry('walk', '2025-06-09')).toEqual({ value: 1, note: 'парк' });

    store.updateSettings({ theme: 'light' });
    expect([...storage.items.keys()].sort()).toEqual(
      [DATA_KEY, STAMP_KEY, part('read', 0), part('read', 1), count('read')]
        .concat([part('walk', 0), count('walk')])
        .sort(),
    );
    expect(storage.items.get(part('read', 0))).toBe(
      '{"2024-12-30":{"value":1},"2024-12-31":{"value":1}}',
    );
    expect(storage.items.get(count('read'))).toBe('2');
    expect(storedDocument(storage)).toEqual(store.getDocument());
    expect(storedDocument(storage).futureMember).toEqual({ kept: true });

    // A check-in: this month's part of one habit, and the stamp.
    expect(changedBy(storage, () => store.tapToday({ id: 'read' }))).toEqual(
      [STAMP_KEY, part('read', 1)].sort(),
    );
    // The first one of a month: a part more, and their count.
    clock.set('2025-07-01T09:00:00Z');
    expect(changedBy(storage, () => store.tapToday({ id: 'walk' }))).toEqual(
      [STAMP_KEY, count('walk'), part('walk', 1)].sort(),
    );
    // A habit's record: the frame.
    expect(changedBy(storage, () => store.updateHabit('walk', { name: 'Гулять' }))).toEqual(
      [DATA_KEY, STAMP_KEY].sort(),
    );
    // December's days gone: a part fewer, the later days moved up.
    store.setEntry('read', '2024-12-30', null);
    expect(changedBy(storage, () => store.setEntry('read', '2024-12-31', null))).toEqual(
      [STAMP_KEY, part('read', 0), part('read', 1), count('read')].sort(),
    );
    expect(storage.items.has(part('read', 1))).toBe(false);
    // A removed habit takes its days along.
    expect(changedBy(storage, () => store.removeHabit('walk'))).toEqual(
      [DATA_KEY, STAMP_KEY, part('walk', 0), part('walk', 1), count('walk')].sort(),
    );
    expect(storedDocument(storage)).toEqual(store.getDocument());

    // And the next start reads it back.
    const again = open(storage);
    expect(again.getDocument()).toEqual(store.getDocument());
  });

  // Storage cut short after any write of these changes (the program killed in between) must
  // still read as the document before the change or the one after it.
  it.each<[string, (store: HabitStore) => void]>([
    ['the conversion from the old layout', (store) => store.updateSettings({ theme: 'light' })],
    ['a check-in', (store) => store.tapToday({ id: 'walk' })],
    ['a removed habit', (store) => store.removeHabit('read')],
    [
      'an import over the same habits',
      (store) =>
        store.importJson(
          JSON.stringify({
            version: 1,
            habits: [habitRecord('walk')],
            entries: { walk: { '2023-01-01': { value: 3 } } },
          }),
        ),
    ],
  ])('reads as before or after when cut short: %s', (name, change) => {
    const { store, storage } = setup(twoYears);
    if (!name.startsWith('the conversion')) store.updateSettings({ lang: 'ru' });
    const start = new Map(storage.items);
    const before = store.getDocument();
    storage.log.length = 0;
    change(store);
    const after = store.getDocument();
    expect(after).not.toEqual(before);
    for (let length = 0; length <= storage.log.length; length += 1) {
      const cut = new MemoryStorage();
      for (const [key, value] of start) cut.items.set(key, value);
      for (const [key, value] of storage.log.slice(0, length)) {
        if (value === null) cut.items.delete(key);
        else cut.items.set(key, value);
      }
      const reopened = open(cut);
      expect([before, after]).toContainEqual(reopened.getDocument());
    }
  });

  it.each([
    ['a frame that is not JSON', '{oops'],
    ['a frame of the wrong shape', '{"generation":0,"texts":["{}"],"ids":["read"]}'],
  ])('starts empty from %s and keeps it until the first change', (_, frame) => {
    const storage = new MemoryStorage();
    storage.items.set(DATA_KEY, frame);
    const store = open(storage);
    expect(store.getHabits()).toEqual([]);
    expect(storage.writes).toBe(0);
    store.updateSettings({ theme: 'light' });
    expect(storedDocument(storage).settings.theme).toBe('light');
  });

  it.each<[string, (storage: MemoryStorage) => void, object]>([
    [
      'a part gone',
      (storage) => storage.items.delete(part('read', 1)),
      { '2024-12-30': { value: 1 }, '2024-12-31': { value: 1 } },
    ],
    ['the first part gone', (storage) => storage.items.delete(part('read', 0)), {}],
    ['no count', (storage) => storage.items.delete(count('read')), {}],
    ['a count that is no number', (storage) => storage.items.set(count('read'), 'x'), {}],
    [
      'a count far too high',
      (storage) => storage.items.set(count('read'), '999999999'),
      JSON.parse(twoYears).entries.read,
    ],
  ])('reads the days that are there, and the other habits as stored: %s', (_, spoil, days) => {
    const { store, storage } = setup(twoYears);
    store.updateSettings({ theme: 'light' });
    spoil(storage);
    const reopened = open(storage);
    expect(reopened.getDayEntries('read')).toEqual(days);
    expect(reopened.getDayEntries('walk')).toEqual({ '2025-06-09': { value: 1, note: 'парк' } });
    // The next change of the habit stores its days whole again.
    reopened.tapToday({ id: 'read' });
    expect(storedDocument(storage)).toEqual(reopened.getDocument());
  });

  it('removes the old key first when both layouts do not fit side by side', () => {
    const converted = setup(twoYears);
    converted.store.updateSettings({ theme: 'light' });
    const size = (storage: MemoryStorage) =>
      [...storage.items.values()].reduce((sum, value) => sum + value.length, 0);
    const { store, storage } = setup(twoYears);
    // Room for either layout, not for both.
    storage.quota = Math.max(twoYears.length, size(converted.storage)) + 10;
    expect(storage.quota).toBeLessThan(twoYears.length + size(converted.storage));
    let refusals = 0;
    store.onRefused(() => refusals++);
    store.updateSettings({ theme: 'light' });
    expect(refusals).toBe(0);
    expect(storage.items.has(LEGACY_DATA_KEY)).toBe(false);
    expect(storedDocument(storage)).toEqual(store.getDocument());
  });

  it('keeps the old key and the document when even the new layout alone does not fit', () => {
    const { store, storage } = setup(twoYears);
    storage.quota = twoYears.length; // exactly the old text
    let refusals = 0;
    store.onRefused(() => refusals++);
    store.updateSettings({ theme: 'light' });
    expect(refusals).toBe(1);
    expect([...storage.items]).toEqual([[LEGACY_DATA_KEY, twoYears]]);
    expect(store.getSettings().theme).toBe('dark');
  });
});
