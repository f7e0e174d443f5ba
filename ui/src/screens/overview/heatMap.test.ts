import { describe, expect, it } from 'vitest';
import { heatCells, heatFill, heatTitle, lastWeek, yearSummary } from './heatMap';

// Two weeks are enough to show the rules; the engine gives 52.
const columns = [
  [
    '2025-06-02',
    '2025-06-03',
    '2025-06-04',
    '2025-06-05',
    '2025-06-06',
    '2025-06-07',
    '2025-06-08',
  ],
  [
    '2025-06-09',
    '2025-06-10',
    '2025-06-11',
    '2025-06-12',
    '2025-06-13',
    '2025-06-14',
    '2025-06-15',
  ],
];
const shares = new Float64Array([NaN, NaN, 0, 1, 0.5, 2 / 3, 1, 1, 2 / 3, 0, NaN, NaN, NaN, NaN]);
const percent = (rate: number) => Math.floor(rate * 100 + 0.5);
const cells = heatCells({ yearColumns: columns, shares, todayIndex: 9 }, percent);

describe('heat map cells', () => {
  it.each([
    // day, future, percent, fill, tooltip
    [0, false, null, 'var(--cell-empty)', undefined],
    [2, false, 0, 'color-mix(in srgb, #45c08f 0%, var(--cell-empty))', '2025-06-04: 0%'],
    [5, false, 67, 'color-mix(in srgb, #45c08f 67%, var(--cell-empty))', '2025-06-07: 67%'],
    [9, false, 0, 'color-mix(in srgb, #45c08f 0%, var(--cell-empty))', '2025-06-11: 0%'],
    [10, true, null, 'transparent', undefined],
  ] as const)('cell %i', (index, future, value, fill, title) => {
    const cell = cells[index]!;
    expect(cell).toMatchObject({ future, percent: value });
    expect(heatFill(cell)).toBe(fill);
    expect(heatTitle(cell)).toBe(title);
  });

  it('keeps the engine order, column by column', () => {
    expect(cells.map((cell) => cell.day)).toEqual(columns.flat());
  });

  it('reads out today and the six days before it', () => {
    expect(lastWeek(cells, 9).map((cell) => cell.day)).toEqual(columns.flat().slice(3, 10));
  });
});

describe("the year's summary", () => {
  it.each([
    // Days before the first habit and after today do not count; a skip-served day is a share.
    ['the fixture', shares, 9, { days: 8, some: 6, all: 3 }],
    ['today on the first cell', shares, 0, { days: 0, some: 0, all: 0 }],
    ['no habit all year', new Float64Array(14).fill(NaN), 9, { days: 0, some: 0, all: 0 }],
    ['today past the figures', new Float64Array([0.5, 1]), 30, { days: 2, some: 2, all: 1 }],
  ])('%s', (_, values, todayIndex, expected) => {
    expect(yearSummary({ shares: values, todayIndex })).toEqual(expected);
  });
});
