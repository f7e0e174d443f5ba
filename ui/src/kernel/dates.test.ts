import { describe, expect, it } from 'vitest';
import { addDaysToKey, daysInMonth, isDayKey, mondayIndex, pad2, toDayKey } from './dates';

describe('day keys', () => {
  it.each([
    ['across a month', '2025-01-31', 1, '2025-02-01'],
    ['onto a leap day', '2024-02-28', 1, '2024-02-29'],
    ['past a common February', '2025-02-28', 1, '2025-03-01'],
    ['back across a year', '2025-01-01', -1, '2024-12-31'],
    ['a year of days', '2025-06-11', 365, '2026-06-11'],
    ['a year below 100 as written', '0099-12-31', 1, '0100-01-01'],
  ])('adds days %s', (_, key, n, expected) => {
    expect(addDaysToKey(key, n)).toBe(expected);
  });

  it.each([
    ['2024-02-29', true],
    ['2025-02-29', false],
    ['2025-13-01', false],
    ['2025-6-1', false],
    ['2025-06-11T00', false],
    ['', false],
  ])('%j is a day key: %s', (key, expected) => {
    expect(isDayKey(key)).toBe(expected);
  });

  it('names the local day of a moment, at both ends of it', () => {
    expect(toDayKey(new Date(2025, 5, 11, 0, 0, 0).getTime())).toBe('2025-06-11');
    expect(toDayKey(new Date(2025, 5, 11, 23, 59, 59).getTime())).toBe('2025-06-11');
  });

  it('lays out months: weekdays from Monday and month lengths', () => {
    expect(mondayIndex(2025, 5, 9)).toBe(0); // a Monday
    expect(mondayIndex(2025, 5, 15)).toBe(6); // a Sunday
    expect([daysInMonth(2024, 1), daysInMonth(2025, 1), daysInMonth(2025, 11)]).toEqual([
      29, 28, 31,
    ]);
    expect(pad2(7) + pad2(12)).toBe('0712');
  });
});
