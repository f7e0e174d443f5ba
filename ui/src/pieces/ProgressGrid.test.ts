import { beforeAll, describe, expect, it } from 'vitest';
import type { Engine } from '@kernel/engineTypes';
import { loadTestEngine } from '../testing/testEngine';
import { habitRecord } from '../testing/habits';
import { cellColor } from './ProgressGrid';

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

// A day's state and alpha are the engine's; the grid paints them in the habit's colour.
describe('colour of a day against its target', () => {
  const TODAY = '2025-06-11';
  const colourOf = (value: number, target: number): string => {
    const store = engine.createStore(1);
    const habit = habitRecord('h', { targetValue: target });
    store.load(
      JSON.stringify({ version: 1, habits: [habit], entries: { h: { [TODAY]: { value } } } }),
    );
    const grid = store.gridCells('h', TODAY, 1, true)!;
    store.delete();
    const day = grid.todayIndex;
    return cellColor(grid.states[day]!, grid.alpha[day]!, '#5db4e8');
  };
  it.each([
    [4, 8, '#5db4e88c'], // q = 0.55
    [3, 8, '#5db4e879'], // q = 0.475, round(121.125) = 121
    [1, 1000, '#5db4e840'], // the floor of 0.25
    [8, 8, '#5db4e8'], // reached: a done day in the full colour
    [9, 8, '#5db4e8'], // above the target, still done (the 0.85 cap is never drawn)
    [0, 8, 'var(--cell-empty)'],
  ])('%i of %i', (value, target, colour) => {
    expect(colourOf(value, target)).toBe(colour);
  });
});
