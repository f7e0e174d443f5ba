// The rules through the engine's JavaScript surface, against the real wasm: each case loads a
// store with a small fixture document and asks it by habit id, as the interface does.
import { beforeAll, describe, expect, it } from 'vitest';
import { DayState, type Engine, type EngineStore } from '../kernel/engineTypes';
import { withAlpha } from '../kernel/palette';
import { loadTestEngine } from '../testing/testEngine';
import type { DayEntries, Habit } from '@kernel/types';

const TODAY = '2025-06-11'; // a Wednesday

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

function days(done: string[], skipped: string[] = [], value = 1): DayEntries {
  const map: DayEntries = {};
  for (const key of done) map[key] = { value };
  for (const key of skipped) map[key] = { value: 0, skip: true };
  return map;
}

function range(first: string, last: string): string[] {
  const out: string[] = [];
  for (let d = new Date(`${first}T00:00:00Z`); d <= new Date(`${last}T00:00:00Z`);) {
    out.push(d.toISOString().slice(0, 10));
    d = new Date(d.getTime() + 86_400_000);
  }
  return out;
}

/** A store holding the given habits (each gets an id "h0", "h1", ... unless it has one). */
function storeWith(habits: Partial<Habit>[], entries: Record<string, unknown> = {}): EngineStore {
  const store = engine.createStore(1);
  const records = habits.map((habit, i) => ({ id: `h${i}`, ...habit }));
  store.load(JSON.stringify({ version: 1, habits: records, entries }));
  return store;
}

/** One habit and its days: the store and the habit's id. */
function oneHabit(habit: Partial<Habit>, map: unknown = {}): EngineStore {
  return storeWith([{ id: 'h', ...habit }], { h: map });
}

const daily: Partial<Habit> = { goalType: 'daily', targetValue: 1, createdAt: '2025-06-01' };

describe('rules through a store', () => {
  it('judges single days', () => {
    const water = oneHabit(
      { targetValue: 8, createdAt: '2025-06-01' },
      {
        '2025-06-01': { value: 12 },
        '2025-06-02': { value: 8, skip: true },
        '2025-06-03': { value: 4 },
        '2025-06-04': { value: 4, skip: true },
      },
    );
    expect(water.isDone('h', '2025-06-01')).toBe(true);
    expect(water.isDone('h', '2025-06-02')).toBe(false);
    expect(water.isSkip('h', '2025-06-02')).toBe(true);
    expect(water.isDone('h', '2025-06-05')).toBe(false); // no entry
    expect(water.partialProgress('h', '2025-06-03')).toBe(0.5);
    expect(water.partialProgress('h', '2025-06-01')).toBe(1);
    expect(water.partialProgress('h', '2025-06-04')).toBe(0);
    const noted = oneHabit({}, { '2025-06-01': { value: 0, note: 'only a note' } });
    expect(noted.isDone('h', '2025-06-01')).toBe(false);
    expect(water.isDone('nobody', '2025-06-01')).toBe(false);
    expect(water.isDone('h', '2025-6-1')).toBe(false);
  });

  // The days a week or month needs after its skips: [goal type, goal, first day, length, skips,
  // required, today]. The period counts only with `required` done days, not with one less.
  it.each([
    ['weekly', 3, '2025-06-02', 7, 0, 3, '2025-06-11'],
    ['weekly', 3, '2025-06-02', 7, 2, 3, '2025-06-11'],
    ['weekly', 3, '2025-06-02', 7, 3, 2, '2025-06-11'],
    ['weekly', 7, '2025-06-02', 7, 6, 1, '2025-06-11'],
    ['monthly', 30, '2025-06-01', 30, 10, 20, '2025-07-05'],
    ['monthly', 10, '2025-02-01', 28, 7, 8, '2025-03-05'],
  ] as const)(
    'a %s goal of %i from %s (%i days, %i skipped) needs %i done days',
    (goalType, goalTimes, first, length, skips, required, today) => {
      const period = range(first, range(first, '2030-01-01')[length - 1]!);
      const streakWith = (doneCount: number): number | undefined =>
        oneHabit(
          { goalType, goalTimes, createdAt: first },
          days(period.slice(skips, skips + doneCount), period.slice(0, skips)),
        ).habitStats('h', today)?.currentStreak;
      expect(streakWith(required)).toBe(1);
      expect(streakWith(required - 1)).toBe(0);
    },
  );

  it('gives the statistics of the worked daily example', () => {
    const map = days(
      [...range('2025-06-01', '2025-06-05'), '2025-06-08', '2025-06-10'],
      ['2025-06-06', '2025-06-07'],
    );
    expect(oneHabit(daily, map).habitStats('h', TODAY)).toEqual({
      currentStreak: 1,
      bestStreak: 6,
      streakUnit: 'days',
      totalCompletions: 7,
      completedDays: 7,
      completionRate: 7 / 11,
      last30Rate: 9 / 30,
      perfectWeeks: 2,
    });
    expect(engine.wholePercent(7 / 11)).toBe(64);
    expect(engine.wholePercent(5 / 30)).toBe(17);
  });

  it('gives twelve months ending with the current one', () => {
    const months = oneHabit(daily, days(range('2025-06-01', '2025-06-05'))).monthlyDynamics(
      'h',
      TODAY,
    )!;
    expect(months.map((m) => [m.year, m.month0])).toEqual([
      [2024, 6],
      [2024, 7],
      [2024, 8],
      [2024, 9],
      [2024, 10],
      [2024, 11],
      [2025, 0],
      [2025, 1],
      [2025, 2],
      [2025, 3],
      [2025, 4],
      [2025, 5],
    ]);
    expect(months[11]!.rate).toBe(5 / 11);
  });

  it('colours grid cells', () => {
    const water = { targetValue: 8, createdAt: '2025-01-01' };
    const map: DayEntries = { '2025-06-09': { value: 4 }, '2025-06-10': { value: 8 } };
    const grid = oneHabit(water, map).gridCells('h', TODAY, 52, false)!;
    expect(grid.states).toHaveLength(364);
    expect(grid.todayIndex).toBe(51 * 7 + 3);
    expect(grid.states[grid.todayIndex - 2]).toBe(DayState.partial);
    expect(withAlpha('#1fa971', grid.alpha[grid.todayIndex - 2]!)).toBe('#1fa9718c');
    expect(grid.states[grid.todayIndex - 1]).toBe(DayState.done);
    expect(grid.states[grid.todayIndex + 1]).toBe(DayState.future);
    const share = oneHabit(water, { [TODAY]: { value: 5 } }).shareGridCells('h', TODAY, true)!;
    expect(share.states).toHaveLength(26 * 7);
    expect(share.alpha[share.todayIndex]).toBe(0x66);
  });

  it('computes the quest target in double precision', () => {
    const many = storeWith(Array.from({ length: 25 }, () => ({})));
    expect(many.weeklyQuest(TODAY)).toEqual({ progress: 0, target: 122, reached: false });
    const week = days(range('2025-06-09', '2025-06-11'));
    const three = storeWith([{ id: 'a' }, { id: 'b' }, { id: 'c' }], {
      a: week,
      b: week,
      c: { ...week, '2025-06-08': { value: 1 } },
    });
    expect(three.weeklyQuest(TODAY)).toMatchObject({ progress: 9, target: 15 });
  });

  it('gives day shares and the overview', () => {
    const store = storeWith(
      [
        { id: 'a', createdAt: '2025-01-01' },
        { id: 'b', createdAt: '2025-06-05' },
        { id: 'old', createdAt: '2025-01-01', archived: true },
      ],
      { a: days(range('2025-06-01', TODAY)), old: days(range('2025-01-01', TODAY)) },
    );
    const overview = store.overviewStats(TODAY, true)!;
    const shareOf = (day: string): number | undefined =>
      overview.shares[overview.yearColumns.flat().indexOf(day)];
    expect(shareOf('2025-06-04')).toBe(1);
    expect(shareOf('2025-06-05')).toBe(0.5);
    expect(Number.isNaN(storeWith([]).overviewStats(TODAY, true)!.shares[0])).toBe(true);
    expect(overview.activeCount).toBe(2);
    expect(overview.bestCurrent?.habitId).toBe('a');
    expect(overview.bestCurrent?.stats.currentStreak).toBe(11);
    expect(overview.leaders.map((l) => l.habitId)).toEqual(['a']);
    expect(overview.yearColumns).toHaveLength(52);
    expect(overview.yearColumns[51]).toEqual(range('2025-06-09', '2025-06-15'));
    expect(overview.shares).toBeInstanceOf(Float64Array);
    expect(overview.shares[overview.todayIndex]).toBe(0.5);
    expect(Number.isNaN(overview.shares[overview.todayIndex + 1]!)).toBe(true);
  });

  it('names units, levels and achievements', () => {
    const store = storeWith([
      { id: 'quit', type: 'quit', goalType: 'daily' },
      { id: 'weekly', goalType: 'weekly' },
    ]);
    expect(store.streakUnitKey('quit', 'card')).toBe('cleanDays');
    expect(store.streakUnitKey('quit', 'detail')).toBe('daysShort');
    expect(store.streakUnitKey('weekly', 'card')).toBe('weeksShort');
    expect(engine.levelUp(10, 'ru')?.name).toBe('Малёк');
    expect(engine.levelUp(11, 'en')).toBeNull();
    const tiles = oneHabit(
      { goalType: 'interval', goalTimes: 2, createdAt: '2025-06-01' },
      days(range('2025-06-01', '2025-06-07')),
    ).habitAchievements('h', TODAY)!;
    expect(tiles.map((t) => [t.key, t.earned])).toEqual([
      ['achStreak7', true],
      ['achStreak30', false],
      ['achStreak100', false],
      ['achTotal100', false],
      ['achTotal500', false],
      ['achPerfect4', false],
    ]);
  });

  it('holds the phrases verbatim and fills in the streak', () => {
    const store = storeWith([]);
    const phrases = new Set<string>();
    for (let n = 0; n < 200; n++) phrases.add(store.motivationPhrase('ru', 5, 'дн.'));
    expect(phrases).toContain('🔥 Уже 5 дн. подряд! Невероятно!');
    expect(phrases).toContain('Отлично! Ещё один шаг к цели');
    const english = new Set<string>();
    for (let n = 0; n < 200; n++) english.add(store.motivationPhrase('en', 5, 'd'));
    expect(english).toContain('Nice! Today’s square is filled 🟩');
    const other = new Set<string>();
    for (let n = 0; n < 200; n++) other.add(store.motivationPhrase('de', 5, 'дн.'));
    expect(other).toContain('Отлично! Ещё один шаг к цели');
  });

  it('gives defined results for malformed input', () => {
    expect(oneHabit(daily).habitStats('h', '2025-13-01')).toBeNull();
    const odd = {
      'bad key': { value: 1 },
      '2025-06-11': { value: '1' },
      '2025-06-10': { value: 1, skip: 'yes' },
    };
    const stats = oneHabit(
      { goalType: 'yearly', createdAt: 'soon' } as unknown as Partial<Habit>,
      odd,
    ).habitStats('h', TODAY)!;
    expect(stats).toMatchObject({ streakUnit: 'months', completedDays: 1, totalCompletions: 1 });
    // A record of the wrong types reads as the defaults.
    const wrong = storeWith([
      { id: 'w', goalType: 7, targetValue: 'x' } as unknown as Partial<Habit>,
    ]);
    expect(wrong.habitStats('w', TODAY)?.streakUnit).toBe('days');
  });
});

describe('store queries', () => {
  const document = {
    version: 1,
    habits: [
      {
        id: 'a',
        name: 'A',
        goalType: 'daily',
        targetValue: 1,
        createdAt: '2025-06-01',
        type: 'quit',
      },
      {
        id: 'b',
        name: 'B',
        goalType: 'weekly',
        goalTimes: 2,
        targetValue: 1,
        createdAt: '2025-06-01',
      },
    ],
    entries: { a: days(['2025-06-09', '2025-06-10']), b: days(['2025-06-09']) },
  };
  let store: EngineStore;
  beforeAll(() => {
    store = engine.createStore(3);
    store.load(JSON.stringify(document));
  });

  it('recomputes a habit after a check-in and keeps the others', () => {
    expect(store.streakAfterTap('a', TODAY, 1)).toBe(3);
    expect(store.habitStats('a', TODAY)?.currentStreak).toBe(2);
    const before = store.gridCells('a', TODAY, 8, true)!;
    expect(before.states[before.todayIndex]).toBe(DayState.empty);
    store.tapToday('a', TODAY);
    expect(store.habitStats('a', TODAY)?.currentStreak).toBe(3);
    const after = store.gridCells('a', TODAY, 8, true)!;
    expect(after.states[after.todayIndex]).toBe(DayState.done);
    expect(before.states[before.todayIndex]).toBe(DayState.empty); // results are copies
    expect(store.habitStats('b', TODAY)).toMatchObject({ currentStreak: 0, streakUnit: 'weeks' });
    expect(store.streakUnitKey('a', 'card')).toBe('cleanDays');
    expect(store.habitStats('nobody', TODAY)).toBeNull();
  });

  it('gives the overview, quest, months, tiles and phrases', () => {
    const overview = store.overviewStats(TODAY, true)!;
    expect(overview.overviewTotal).toBe(store.totalCompletionsAll());
    expect(store.weeklyQuest(TODAY)).toMatchObject({ target: 10 });
    expect(store.monthlyDynamics('a', TODAY)).toHaveLength(12);
    expect(store.habitAchievements('a', TODAY)).toHaveLength(6);
    expect(store.shareGridCells('a', TODAY, false)?.weeks).toBe(26);
    expect(store.motivationPhrase('en', 1, 'd')).toMatch(/\S/);
  });
});
