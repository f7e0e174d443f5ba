// The rules' JavaScript surface against the real engine wasm: module functions over plain
// objects, and the store's cached queries.
import { beforeAll, describe, expect, it } from 'vitest';
import { DayState, type Engine, type EngineStore } from './kernel/engine';
import { withAlpha } from './kernel/palette';
import { loadTestEngine } from './testing/engine';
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

const daily: Partial<Habit> = { goalType: 'daily', targetValue: 1, createdAt: '2025-06-01' };

describe('module rules over plain objects', () => {
  it('judges single days', () => {
    const water = { targetValue: 8 };
    expect(engine.isDone(water, { value: 12 })).toBe(true);
    expect(engine.isDone(water, { value: 8, skip: true })).toBe(false);
    expect(engine.isSkip({ value: 8, skip: true })).toBe(true);
    expect(engine.isDone({}, { value: 0, note: 'only a note' })).toBe(false);
    expect(engine.isDone(water, undefined)).toBe(false);
    expect(engine.partialProgress(water, { value: 4 })).toBe(0.5);
    expect(engine.partialProgress(water, { value: 12 })).toBe(1);
    expect(engine.partialProgress(water, { value: 4, skip: true })).toBe(0);
  });

  it.each([
    [3, 7, 0, 3],
    [3, 7, 2, 3],
    [3, 7, 3, 2],
    [7, 7, 6, 1],
    [7, 7, 7, 1],
    [30, 30, 10, 20],
    [10, 28, 7, 8],
  ])('requiredCount(%i, %i, %i) is %i', (n, length, skips, required) => {
    expect(engine.requiredCount(n, length, skips)).toBe(required);
  });

  it('gives the statistics of the worked daily example', () => {
    const map = days(
      [...range('2025-06-01', '2025-06-05'), '2025-06-08', '2025-06-10'],
      ['2025-06-06', '2025-06-07'],
    );
    expect(engine.habitStats(daily, map, TODAY)).toEqual({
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

  it('judges weeks and months', () => {
    const weekly = { goalType: 'weekly', goalTimes: 3 };
    const week = days(range('2025-06-02', '2025-06-03'), range('2025-06-06', '2025-06-08'));
    expect(engine.weekStatus(weekly, week, '2025-06-02')).toBe(true);
    expect(engine.weekStatus(weekly, week, 'not a day')).toBe(false);
    const february = days(range('2025-02-10', '2025-02-17'), range('2025-02-01', '2025-02-07'));
    expect(engine.isMonthDone({ goalType: 'monthly', goalTimes: 10 }, february, 2025, 1)).toBe(
      true,
    );
  });

  it('gives twelve months ending with the current one', () => {
    const months = engine.monthlyDynamics(daily, days(range('2025-06-01', '2025-06-05')), TODAY)!;
    expect(months.map((m) => m.label)).toEqual([
      '6|2024',
      '7|2024',
      '8|2024',
      '9|2024',
      '10|2024',
      '11|2024',
      '0|2025',
      '1|2025',
      '2|2025',
      '3|2025',
      '4|2025',
      '5|2025',
    ]);
    expect(months[11]!.rate).toBe(5 / 11);
  });

  it('colours grid cells', () => {
    const water = { targetValue: 8, createdAt: '2025-01-01' };
    const map: DayEntries = { '2025-06-09': { value: 4 }, '2025-06-10': { value: 8 } };
    const grid = engine.gridCells(water, map, TODAY, 52, false)!;
    expect(grid.states).toHaveLength(364);
    expect(grid.todayIndex).toBe(51 * 7 + 3);
    expect(grid.states[grid.todayIndex - 2]).toBe(DayState.partial);
    expect(withAlpha('#1fa971', grid.alpha[grid.todayIndex - 2]!)).toBe('#1fa9718c');
    expect(grid.states[grid.todayIndex - 1]).toBe(DayState.done);
    expect(grid.states[grid.todayIndex + 1]).toBe(DayState.future);
    const share = engine.shareGridCells(water, { [TODAY]: { value: 5 } }, TODAY, true)!;
    expect(share.states).toHaveLength(26 * 7);
    expect(share.alpha[share.todayIndex]).toBe(0x66);
  });

  it('computes the quest target in double precision', () => {
    const habits = Array.from({ length: 25 }, (_, i) => ({ id: `h${i}` }));
    expect(engine.weeklyQuest(habits, {}, TODAY)).toEqual({
      progress: 0,
      target: 122,
      reached: false,
    });
    const three = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    const week = days(range('2025-06-09', '2025-06-11'));
    const entries = { a: week, b: week, c: { ...week, '2025-06-08': { value: 1 } } };
    expect(engine.weeklyQuest(three, entries, TODAY)).toMatchObject({ progress: 9, target: 15 });
  });

  it('gives day shares and the overview', () => {
    const habits = [
      { id: 'a', createdAt: '2025-01-01' },
      { id: 'b', createdAt: '2025-06-05' },
      { id: 'old', createdAt: '2025-01-01', archived: true },
    ];
    const entries = { a: days(range('2025-06-01', TODAY)), old: days(range('2025-01-01', TODAY)) };
    expect(engine.dayShare(habits, entries, '2025-06-04', TODAY)).toBe(1);
    expect(engine.dayShare(habits, entries, '2025-06-05', TODAY)).toBe(0.5);
    expect(engine.dayShare([], {}, '2025-06-05', TODAY)).toBeNull();
    const overview = engine.overviewStats(habits, entries, TODAY, true)!;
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
    expect(engine.streakUnitKey({ type: 'quit', goalType: 'daily' }, 'card')).toBe('cleanDays');
    expect(engine.streakUnitKey({ type: 'quit', goalType: 'daily' }, 'detail')).toBe('daysShort');
    expect(engine.streakUnitKey({ goalType: 'weekly' }, 'card')).toBe('weeksShort');
    expect(engine.levelUp(10, 'ru')?.name).toBe('Малёк');
    expect(engine.levelUp(11, 'en')).toBeNull();
    const tiles = engine.habitAchievements(
      { goalType: 'interval', goalTimes: 2, createdAt: '2025-06-01' },
      days(range('2025-06-01', '2025-06-07')),
      TODAY,
    )!;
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
    expect(engine.generalPhrases('en')[3]).toBe('Nice! Today’s square is filled 🟩');
    expect(engine.streakPhrases('ru')).toHaveLength(3);
    expect(engine.generalPhrases('de')).toEqual(engine.generalPhrases('ru'));
    const phrases = new Set<string>();
    for (let seed = 0; seed < 200; seed++)
      phrases.add(engine.motivationPhrase('ru', 5, 'дн.', seed));
    expect(phrases).toContain('🔥 Уже 5 дн. подряд! Невероятно!');
    expect(phrases).toContain('Отлично! Ещё один шаг к цели');
  });

  it('gives defined results for malformed input', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(engine.habitStats(cyclic, {}, TODAY)?.currentStreak).toBe(0);
    expect(engine.habitStats(daily, {}, '2025-13-01')).toBeNull();
    const odd = {
      'bad key': { value: 1 },
      '2025-06-11': { value: '1' },
      '2025-06-10': { value: 1, skip: 'yes' },
    };
    const stats = engine.habitStats(
      { goalType: 'yearly', createdAt: 'soon' },
      odd as unknown as DayEntries,
      TODAY,
    )!;
    expect(stats).toMatchObject({ streakUnit: 'months', completedDays: 1, totalCompletions: 1 });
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
    const before = store.gridCells('a', 8, TODAY, true)!;
    expect(before.states[before.todayIndex]).toBe(DayState.empty);
    store.tapToday('a', TODAY);
    expect(store.habitStats('a', TODAY)?.currentStreak).toBe(3);
    const after = store.gridCells('a', 8, TODAY, true)!;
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
