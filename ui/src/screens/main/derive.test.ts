import { beforeAll, describe, expect, it } from 'vitest';
import { createHabitStore } from '@kernel/store';
import { MemoryStorage, fixedClock, loadTestEngine } from '../../testing/testEngine';
import type { Engine } from '@kernel/engineTypes';
import type { Entry, Habit, HabitFields } from '@kernel/types';
import { activeHabits, categoriesOf, doneTodayCount, visibleHabits } from './derive';
import { habitRecord } from '../../testing/habits';

const habit = (id: string, fields: Partial<Habit> = {}): Habit => habitRecord(id, fields);

// Document order differs from display order on purpose.
const habits: Habit[] = [
  habit('water', { name: 'Пить воду', category: 'Здоровье', order: 2 }),
  habit('run', { name: 'Бег', description: 'Утром в парке', category: 'Спорт', order: 0 }),
  habit('old', { name: 'Старая', category: 'Дом', order: 1, archived: true }),
  habit('read', { name: 'Читать', category: 'Учёба', order: 1 }),
  habit('nap', { name: 'Сон днём', category: 'Здоровье', order: 3 }),
];
const ids = (list: readonly Habit[]) => list.map((h) => h.id);

describe('visible habits', () => {
  const active = activeHabits(habits);

  it.each([
    ['no filter: every active habit by order', '', '', ['run', 'read', 'water', 'nap']],
    ['search of blanks only', '', '   ', ['run', 'read', 'water', 'nap']],
    ['capital letters match small ones', '', 'ВОДУ', ['water']],
    ['text found only in a description', '', 'парке', ['run']],
    ['search text trimmed', '', '  бег ', ['run']],
    ['category filter', 'Здоровье', '', ['water', 'nap']],
    ['category and search together', 'Здоровье', 'сон', ['nap']],
    ['nothing matches', 'Спорт', 'вода', []],
    ['archived habits never show', 'Дом', '', []],
  ])('%s', (_, category, search, expected) => {
    expect(ids(visibleHabits(active, category, search))).toEqual(expected);
  });

  it('keeps document order between habits of equal order', () => {
    const tied = [habit('b', { order: 1 }), habit('a', { order: 1 }), habit('c', { order: 0 })];
    expect(ids(visibleHabits(tied, '', ''))).toEqual(['c', 'b', 'a']);
  });

  it('treats a missing description as empty', () => {
    const bare = { ...habit('x', { name: 'Йога' }), description: undefined } as unknown as Habit;
    expect(ids(visibleHabits([bare], '', 'йога'))).toEqual(['x']);
    expect(ids(visibleHabits([bare], '', 'undefined'))).toEqual([]);
  });
});

describe('categories', () => {
  it('lists distinct categories of active habits in first-appearance order', () => {
    expect(categoriesOf(activeHabits(habits))).toEqual(['Здоровье', 'Спорт', 'Учёба']);
  });
});

// The header counts by the engine's day rule, the one the cards' check-in buttons show.
describe('done today', () => {
  let engine: Engine;
  beforeAll(async () => {
    engine = await loadTestEngine();
  });
  const quantity = habit('q', { targetValue: 8 });
  it.each<[string, Entry | undefined, boolean]>([
    ['no entry', undefined, false],
    ['below the target', { value: 7 }, false],
    ['at the target', { value: 8 }, true],
    ['above the target', { value: 9 }, true],
    ['a skip, whatever its value', { value: 8, skip: true }, false],
    ['a note only', { value: 0, note: 'x' }, false],
  ])('%s', (_, entry, done) => {
    const store = engine.createStore(1);
    const entries = entry ? { q: { '2025-06-11': entry } } : {};
    store.load(JSON.stringify({ version: 1, habits: [quantity], entries }));
    const count = doneTodayCount([quantity], '2025-06-11', store.isDone);
    expect(count).toBe(done ? 1 : 0);
  });

  it('counts active habits done on the given day only', () => {
    const entries: Record<string, Record<string, Entry>> = {
      water: { '2025-06-11': { value: 1 } },
      run: { '2025-06-10': { value: 1 } },
      old: { '2025-06-11': { value: 1 } },
      read: { '2025-06-11': { value: 1, skip: true } },
      nap: { '2025-06-11': { value: 1 } },
    };
    const store = engine.createStore(1);
    store.load(JSON.stringify({ version: 1, habits, entries }));
    const count = doneTodayCount(activeHabits(habits), '2025-06-11', store.isDone);
    expect(count).toBe(2);
  });
});

describe('moving with a filter active', () => {
  let engine: Engine;
  beforeAll(async () => {
    engine = await loadTestEngine();
  });

  it('swaps with the neighbour in the full order, even a hidden one', () => {
    const store = createHabitStore({
      engine: engine.createStore(7),
      rules: engine,
      storage: new MemoryStorage(),
      clock: fixedClock('2025-06-11T09:00:00Z'),
    });
    const make = (name: string, category: string) =>
      store.createHabit({ ...habit(name), name, category } as HabitFields)!.id;
    const a = make('A', 'Спорт');
    make('B', 'Дом');
    const c = make('C', 'Спорт');

    const shown = () => ids(visibleHabits(activeHabits(store.getHabits()), 'Спорт', ''));
    expect(shown()).toEqual([a, c]);
    // C's neighbour above is the hidden B: the swap happens, the visible order stays.
    store.moveHabit(c, -1);
    expect(shown()).toEqual([a, c]);
    expect(ids(visibleHabits(activeHabits(store.getHabits()), '', ''))).toEqual([
      a,
      c,
      expect.any(String),
    ]);
    store.moveHabit(c, -1);
    expect(shown()).toEqual([c, a]);
  });
});
