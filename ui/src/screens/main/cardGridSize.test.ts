import { describe, expect, it } from 'vitest';
import { autoGridSize } from '@pieces/gridSize';
import { cardGridSize } from './cardGridSize';

describe('card grid size', () => {
  const at = (width: number) => autoGridSize(width);
  it.each([
    [
      'm on a wide window is automatic',
      { gridWeeks: 0, gridCell: 'm' },
      1000,
      { weeks: 50, cell: 11 },
    ],
    ['m on a phone is automatic', { gridWeeks: 0, gridCell: 'm' }, 400, { weeks: 18, cell: 15 }],
    [
      'an unknown class counts as m',
      { gridWeeks: 0, gridCell: 'huge' },
      1000,
      { weeks: 50, cell: 11 },
    ],
    [
      'xl at 1000 px: 20 px cells, 27 weeks',
      { gridWeeks: 0, gridCell: 'xl' },
      1000,
      { weeks: 27, cell: 20 },
    ],
    ['l at 1000 px', { gridWeeks: 0, gridCell: 'l' }, 1000, { weeks: 36, cell: 15 }],
    ['xl on a phone', { gridWeeks: 0, gridCell: 'xl' }, 400, { weeks: 10, cell: 26 }],
    // (300 − 66) ÷ 32 = 7: the card's lower bound is 4, so 7 stays.
    ['xl on a very small window', { gridWeeks: 0, gridCell: 'xl' }, 300, { weeks: 7, cell: 26 }],
    [
      'xl on a tiny window stops at 4',
      { gridWeeks: 0, gridCell: 'xl' },
      150,
      { weeks: 4, cell: 26 },
    ],
    ['a stored period wins', { gridWeeks: 52, gridCell: 'xl' }, 1000, { weeks: 52, cell: 20 }],
    [
      'a stored period keeps the automatic cell',
      { gridWeeks: 13, gridCell: 'm' },
      400,
      { weeks: 13, cell: 15 },
    ],
  ])('%s', (_, habit, width, expected) => {
    expect(cardGridSize(habit, at(width), width)).toEqual(expected);
  });
});
