import { describe, expect, it } from 'vitest';
import { autoGridSize, cellGap, weeksThatFit } from './gridSize';

describe('automatic grid size', () => {
  it.each([
    [1000, 11, 50],
    [400, 15, 18],
    [559, 15, 27], // still a phone: (559 − 66) / 18
    [560, 11, 38], // from 560 the cell is the wide one: (560 − 66) / 13
    [720, 11, 50],
    [2000, 11, 50], // the content column stops at 720
    [200, 15, 8], // never fewer than 8 weeks
  ])('%i px gives cell %i and %i weeks', (width, cell, weeks) => {
    expect(autoGridSize(width)).toEqual({ cell, weeks });
  });

  it.each([
    [10, 2],
    [11, 2],
    [13, 3],
    [15, 3],
    [17, 4],
    [20, 4],
    [22, 5],
    [26, 6],
  ])('cell %i has a gap of %i', (cell, gap) => {
    expect(cellGap(cell)).toBe(gap);
  });

  it('fits cards with their own cell size, with their own lower bound', () => {
    expect(weeksThatFit(1000, 20, 4)).toBe(27);
    expect(weeksThatFit(120, 26, 4)).toBe(4);
  });
});
