import { describe, expect, it } from 'vitest';
import { dayLabel } from '@pieces/dayLabel';
import {
  calendarLayout,
  detailCellSize,
  draftOf,
  entryOf,
  initialHistoryWeeks,
  stepMonth,
} from './detailModel';

describe('history length and cells', () => {
  it.each([
    [0, 52],
    [5, 52],
    [12, 52],
    [13, 13],
    [26, 26],
    [52, 52],
  ])('gridWeeks %i opens the history at %i weeks', (gridWeeks, weeks) => {
    expect(initialHistoryWeeks({ gridWeeks })).toBe(weeks);
  });

  it('reads a malformed stored length as a year', () => {
    expect(initialHistoryWeeks({ gridWeeks: Number.NaN })).toBe(52);
    expect(initialHistoryWeeks({ gridWeeks: '26' as unknown as number })).toBe(26);
  });

  it.each([
    ['m', 400, 13],
    ['m', 1000, 10],
    ['l', 559, 17],
    ['l', 560, 13],
    ['xl', 400, 22],
    ['xl', 1000, 17],
    ['', 1000, 10],
    ['huge', 400, 13],
  ])('gridCell %j at %i px draws %i px cells', (gridCell, width, cell) => {
    expect(detailCellSize(gridCell, width)).toBe(cell);
  });
});

describe('calendar', () => {
  it.each([
    [{ year: 2025, month0: 0 }, -1, { year: 2024, month0: 11 }],
    [{ year: 2024, month0: 11 }, 1, { year: 2025, month0: 0 }],
    [{ year: 2025, month0: 5 }, 1, { year: 2025, month0: 6 }],
    [{ year: 1, month0: 0 }, -1, { year: 0, month0: 11 }],
    [{ year: 0, month0: 0 }, -1, { year: -1, month0: 11 }],
  ])('steps from %j by %i to %j', (from, delta, to) => {
    expect(stepMonth(from, delta as -1 | 1)).toEqual(to);
  });

  // June 2025 starts on a Sunday, September 2025 on a Monday, February 2026 on a Sunday.
  it.each([
    [2025, 5, true, 6, 30],
    [2025, 5, false, 0, 30],
    [2025, 8, true, 0, 30],
    [2025, 8, false, 1, 30],
    [2024, 1, true, 3, 29],
    [2026, 1, true, 6, 28],
  ])(
    '%i-%i with Monday first %s has %i leading blanks and %i days',
    (year, month0, monday, leading, count) => {
      const layout = calendarLayout({ year, month0 }, monday);
      expect(layout.leading).toBe(leading);
      expect(layout.days).toHaveLength(count);
      expect(layout.days[0]).toBe(`${year}-${String(month0 + 1).padStart(2, '0')}-01`);
    },
  );
});

describe('day editor', () => {
  it.each([
    ['2025-06-04', 'ru', '04.06.2025'],
    ['2025-06-04', 'en', '04/06/2025'],
    ['2024-12-31', 'en', '31/12/2024'],
  ])('titles %s in %s as %s', (key, lang, title) => {
    expect(dayLabel(key, lang)).toBe(title);
  });

  it('starts from the entry, or from nothing', () => {
    expect(draftOf(undefined)).toEqual({ value: 0, note: '', skip: false });
    expect(draftOf({ value: 3, note: 'утро', skip: true })).toEqual({
      value: 3,
      note: 'утро',
      skip: true,
    });
    expect(draftOf({ value: -2 })).toEqual({ value: 0, note: '', skip: false });
  });

  it.each([
    ['nothing removes the day', { value: 0, note: '', skip: false }, null],
    ['a note of spaces is no note', { value: 0, note: '   ', skip: false }, null],
    ['a value alone', { value: 2, note: '', skip: false }, { value: 2 }],
    [
      'the note trimmed',
      { value: 0, note: '  хорошо \n', skip: false },
      { value: 0, note: 'хорошо' },
    ],
    ['a skip keeps its value', { value: 3, note: '', skip: true }, { value: 3, skip: true }],
    ['a skip alone', { value: 0, note: '', skip: true }, { value: 0, skip: true }],
  ])('%s', (_, draft, entry) => {
    expect(entryOf(draft)).toEqual(entry);
  });

  it('keeps at most 500 characters of note', () => {
    expect(entryOf({ value: 1, note: 'я'.repeat(600), skip: false })?.note).toHaveLength(500);
  });
});
