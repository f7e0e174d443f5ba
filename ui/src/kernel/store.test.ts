import { beforeAll, describe, expect, it } from 'vitest';
import type { Engine } from './engineTypes';
import { ONBOARDED_KEY, STAMP_KEY, createHabitStore, type HabitStore } from './store';
import {
  DATA_KEY,
  LEGACY_DATA_KEY,
  dayCountKey,
  dayPartKey,
  WRITER_KEY,
  readStoredDocument,
} from './storedDocument';
import { QUARANTINE_PREFIX } from './storedRecovery';
import { MemoryStorage, SharedStorage, fixedClock, loadTestEngine } from '../testing/testEngine';
import { habitFields, habitRecord } from '../testing/habits';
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

/** A store over this storage, writing at once. */
const openStore = (storage: MemoryStorage, clock = fixedClock('2025-06-11T09:00:00Z')) =>
  createHabitStore({
    engine: engine.createStore(2),
    rules: engine,
    storage,
    clock,
    scheduleWrite: (write) => write(),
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
  const open = (storage: MemoryStorage) => openStore(storage, clock);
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
    [
      'the first part gone',
      (storage) => storage.items.delete(part('read', 0)),
      { '2025-06-10': { value: 1 } },
    ],
    [
      'no count',
      (storage) => storage.items.delete(count('read')),
      JSON.parse(twoYears).entries.read,
    ],
    [
      'a count that is no number',
      (storage) => storage.items.set(count('read'), 'x'),
      JSON.parse(twoYears).entries.read,
    ],
    [
      'a count too low',
      (storage) => storage.items.set(count('read'), '1'),
      JSON.parse(twoYears).entries.read,
    ],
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
    expect(readStoredDocument(storage).intact).toBe(true);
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

describe('a damaged store', () => {
  // Four habits with five check-ins in May and five in June each: 40, in two parts a habit.
  const ids = ['run', 'read', 'swim', 'walk'];
  const monthDays = (month: string) =>
    Object.fromEntries([1, 2, 3, 4, 5].map((day) => [`2025-${month}-0${day}`, { value: 1 }]));
  const fortyCheckIns = JSON.stringify({
    version: 1,
    habits: ids.map((id, order) => habitRecord(id, { order })),
    entries: Object.fromEntries(ids.map((id) => [id, { ...monthDays('05'), ...monthDays('06') }])),
    settings: { lang: 'en' },
  });
  const part = (id: string, n: number) => dayPartKey(0, id, n);
  const quarantined = (storage: MemoryStorage) =>
    [...storage.items]
      .filter(([key]) => key.startsWith(QUARANTINE_PREFIX))
      .map(([, text]) => (JSON.parse(text) as { keys: Record<string, string> }).keys);

  interface Read {
    /** The habits shown and the check-ins they have. */
    habits: string[];
    days: number;
    /** What the message counts; no message at all when nothing was lost. */
    unreadable: number;
    habitsWithoutRecord?: number;
  }
  it.each<[string, (storage: MemoryStorage) => void, Read]>([
    [
      'the frame cut short after its habits',
      (storage) => storage.items.set(DATA_KEY, storage.items.get(DATA_KEY)!.slice(0, -12)),
      { habits: ids, days: 40, unreadable: 1 },
    ],
    [
      'the frame cut short inside a habit',
      (storage) => {
        const frame = storage.items.get(DATA_KEY)!;
        storage.items.set(DATA_KEY, frame.slice(0, frame.indexOf('swim')));
      },
      { habits: ['run', 'read'], days: 20, unreadable: 1, habitsWithoutRecord: 2 },
    ],
    [
      'a frame that is not JSON',
      (storage) => storage.items.set(DATA_KEY, '}{'),
      { habits: [], days: 0, unreadable: 1, habitsWithoutRecord: 4 },
    ],
    [
      'a frame of the wrong shape (no ids)',
      (storage) => {
        const { generation, texts } = JSON.parse(storage.items.get(DATA_KEY)!);
        storage.items.set(DATA_KEY, JSON.stringify({ generation, texts }));
      },
      { habits: ids, days: 40, unreadable: 1 },
    ],
    [
      'one part spoilt: cut inside its third day',
      (storage) => {
        const june = storage.items.get(part('read', 1))!;
        storage.items.set(part('read', 1), june.slice(0, june.indexOf('2025-06-03') + 5));
      },
      { habits: ids, days: 37, unreadable: 1 },
    ],
    [
      'one part spoilt: garbage',
      (storage) => storage.items.set(part('swim', 0), '\u0000\u0001'),
      { habits: ids, days: 35, unreadable: 1 },
    ],
    [
      'a part gone in the middle',
      (storage) => storage.items.delete(part('walk', 0)),
      { habits: ids, days: 35, unreadable: 1 },
    ],
    [
      'a spoilt count',
      (storage) => storage.items.set(dayCountKey(0, 'read'), '1x'),
      { habits: ids, days: 40, unreadable: 0 },
    ],
    [
      'a leftover old-layout key with garbage beside a good frame',
      (storage) => storage.items.set(LEGACY_DATA_KEY, '{"version":1,"habits":[{"id'),
      { habits: ids, days: 40, unreadable: 0 },
    ],
  ])('%s: reads what is there, says what is not, keeps it aside', (_, spoil, expected) => {
    const converted = setup(fortyCheckIns);
    converted.store.updateSettings({ theme: 'light' });
    const { storage } = converted;
    const before = new Map(storage.items);
    spoil(storage);
    const spoilt = Object.fromEntries(
      [...storage.items].filter(([key, text]) => before.get(key) !== text),
    );
    const writes = storage.writes;

    const store = openStore(storage);
    expect(store.getHabits().map((habit) => habit.id)).toEqual(expected.habits);
    const shownDays = expected.habits.reduce(
      (sum, id) => sum + Object.keys(store.getDayEntries(id)).length,
      0,
    );
    expect(shownDays).toBe(expected.days);
    expect(store.damage()).toEqual(
      expected.unreadable === 0
        ? null
        : {
            unreadable: expected.unreadable,
            habits: expected.habits.length,
            days: expected.days,
            habitsWithoutRecord: expected.habitsWithoutRecord ?? 0,
          },
    );
    // Days whose habit record is lost stay in the document, for a backup to bring back.
    const kept = Object.values(store.getDocument().entries).reduce(
      (sum, days) => sum + Object.keys(days).length,
      0,
    );
    expect(kept).toBe(expected.days + 10 * (expected.habitsWithoutRecord ?? 0));
    expect(storage.writes).toBe(writes); // loading writes nothing

    // The next change keeps every spoilt key aside as it was, then stores what was read.
    store.tapToday({ id: expected.habits[0] ?? 'run' });
    const aside = Object.keys(spoilt).length > 0 ? [spoilt] : [];
    expect(quarantined(storage)).toEqual(aside);
    expect(storedDocument(storage)).toEqual(store.getDocument());
    // Later changes never touch that copy, and the store reads whole again.
    store.updateSettings({ theme: 'dark' });
    expect(quarantined(storage)).toEqual(aside);
    const reopened = openStore(storage);
    expect(reopened.damage()).toBeNull();
    expect(reopened.getDocument()).toEqual(store.getDocument());
  });

  it('brings back from a backup what could not be read, keeping every day read since', () => {
    const { storage, store: before } = setup(fortyCheckIns);
    before.setEntry('run', '2025-06-05', null); // the backup lacks two of the days…
    before.setEntry('walk', '2025-05-01', null);
    const backup = before.exportJson();
    before.importJson(fortyCheckIns); // …that were checked in after it
    storage.items.set(DATA_KEY, '}{');
    const kept: string[] = [];
    const store = createHabitStore({
      engine: engine.createStore(3),
      rules: engine,
      storage,
      clock: fixedClock('2025-06-11T09:00:00Z'),
      scheduleWrite: (write) => write(),
      merge: engine,
      keepReplaced: (reason, previous) => kept.push(`${reason}:${previous.habitCount}`),
    });
    expect(store.getHabits()).toEqual([]);
    expect(store.mergeBackup(backup)).toBe(true);
    expect(store.getHabits().map((habit) => habit.id)).toEqual(ids);
    for (const id of ids) expect(Object.keys(store.getDayEntries(id))).toHaveLength(10);
    expect(kept).toEqual(['restore:0']);
    expect(store.mergeBackup('not a document')).toBe(false);
  });

  it('reads what a spoilt old-layout key holds when nothing else is stored', () => {
    const text = fortyCheckIns.slice(0, fortyCheckIns.lastIndexOf('"swim"'));
    const { store } = setup(text);
    expect(store.getHabits().map((habit) => habit.id)).toEqual(['run', 'read', 'swim', 'walk']);
    expect(store.damage()).toMatchObject({ unreadable: 1, habits: 4 });
    expect(Object.keys(store.getDayEntries('read'))).toHaveLength(10);
  });

  it('keeps a second damage aside beside the first, even within one millisecond', () => {
    const { store, storage } = setup('{oops');
    store.updateSettings({ theme: 'light' });
    storage.items.set(DATA_KEY, 'spoilt again');
    openStore(storage).updateSettings({ theme: 'dark' });
    expect(quarantined(storage)).toEqual([
      { [LEGACY_DATA_KEY]: '{oops' },
      { [DATA_KEY]: 'spoilt again' },
    ]);
  });
});

describe('tabs of one profile', () => {
  // Each tab sees the others' writes only once they are delivered to it (and hears of them then),
  // so every order of writes, lagging views and storage events can be laid out.
  const start = JSON.stringify({
    version: 1,
    habits: [habitRecord('water', { targetValue: 8 }), habitRecord('read', { order: 1 })],
    entries: {},
  });
  function twoTabs() {
    const shared = new SharedStorage(WRITER_KEY);
    shared.stored.items.set(LEGACY_DATA_KEY, start);
    const clock = fixedClock('2025-06-11T09:00:00Z');
    const tab = (name: string, seed: number) => {
      const listeners = new Set<(mark: string | null) => void>();
      const queued: (() => void)[] = [];
      const store = createHabitStore({
        engine: engine.createStore(seed),
        rules: engine,
        storage: shared.view(name),
        clock,
        scheduleWrite: (write) => queued.push(write),
        merge: engine,
        otherTabs: {
          onWritten: (listener) => {
            listeners.add(listener);
            return () => listeners.delete(listener);
          },
          inTurn: (step) => step(),
        },
      });
      return {
        store,
        write: () => queued.splice(0).forEach((write) => write()),
        /** The view brought up to date, and a storage event for each write it missed. */
        hear: () => {
          for (const mark of shared.deliver(name)) listeners.forEach((listener) => listener(mark));
        },
      };
    };
    return { storage: shared.stored, clock, tabs: { a: tab('a', 1), b: tab('b', 2) } };
  }

  it.each<[string, string[]]>([
    [
      'in turn, each hearing the other before its next change',
      ['a tap', 'a write', 'b hear', 'b tap', 'b write', 'a hear', 'a new', 'a write', 'b hear'],
    ],
    [
      'both changing before either writes, the second from a view that lags',
      ['a tap', 'b read', 'b new', 'a write', 'b write'],
    ],
    [
      'one hearing the other while a change of its own waits',
      ['a tap', 'b new', 'b write', 'a hear', 'a write'],
    ],
    [
      'never hearing each other',
      ['a tap', 'a write', 'b read', 'b write', 'a new', 'a write', 'b day05', 'b write'],
    ],
    [
      'days of one month of one habit, each written over the other',
      ['a day01', 'b day02', 'a write', 'b write', 'b day03', 'b write', 'a day04', 'a write'],
    ],
  ])('keep every change: %s', (_, steps) => {
    const { storage, clock, tabs } = twoTabs();
    let taps = 0;
    let reads = 0;
    const days: string[] = [];
    let created = false;
    for (const step of steps) {
      const [name, action] = step.split(' ') as ['a' | 'b', string];
      const { store, write, hear } = tabs[name];
      clock.set(new Date(clock.nowMs() + 1000).toISOString());
      if (action === 'tap') {
        store.tapToday({ id: 'water' });
        taps += 1;
      } else if (action === 'read') {
        store.tapToday({ id: 'read' });
        reads += 1;
      } else if (action === 'new') {
        store.createHabit(habitFields({ name: 'Плавать' }));
        created = true;
      } else if (action.startsWith('day')) {
        const day = `2025-06-${action.slice(3)}`;
        store.setEntry('water', day, { value: 1 });
        days.push(day);
      } else if (action === 'write') {
        write();
      } else {
        hear();
      }
    }
    // Then both write what waits and hear what they missed, until neither has more to say.
    for (let round = 0; round < 3; round += 1) {
      for (const { write, hear } of [tabs.a, tabs.b]) {
        write();
        hear();
      }
    }
    for (const { store } of [tabs.a, tabs.b]) {
      expect(store.getEntry('water', '2025-06-11')?.value ?? 0).toBe(taps);
      expect(store.getEntry('read', '2025-06-11')?.value ?? 0).toBe(reads);
      expect(days.filter((day) => store.getEntry('water', day)?.value === 1)).toEqual(days);
      const names = store.getHabits().map((habit) => habit.name);
      expect(names).toEqual(created ? ['water', 'read', 'Плавать'] : ['water', 'read']);
      expect(store.getDocument()).toEqual(storedDocument(storage));
    }
  });

  it("tell their subscribers when another tab's change arrives", () => {
    const { tabs } = twoTabs();
    let calls = 0;
    tabs.b.store.subscribe(() => calls++);
    tabs.b.hear(); // nothing written: nothing to tell
    expect(calls).toBe(0);
    tabs.a.store.tapToday({ id: 'water' });
    tabs.a.write();
    tabs.b.hear();
    expect(calls).toBe(1);
    expect(tabs.b.store.getEntry('water', '2025-06-11')).toEqual({ value: 1 });
  });
});
