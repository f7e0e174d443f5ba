import { describe, expect, it } from 'vitest';
import type { MoveDirection } from '@kernel/store';
import { dropIndex, moveTo } from './dragOrder';

describe('drop index', () => {
  // Four rows 100 px tall, middles at 50, 150, 250 and 350.
  const middles = [50, 150, 250, 350];
  it.each([
    [0, 50, 0], // not moved
    [0, 149, 0], // short of the next middle
    [0, 151, 1],
    [0, 400, 3], // beyond the last
    [3, 249, 2],
    [3, -40, 0], // above the first
    [2, 250, 2],
    [1, 260, 2],
  ])('row %i with its middle at %i lands at %i', (from, middle, expected) => {
    expect(dropIndex(middles, from, middle)).toBe(expected);
  });
});

describe('moving to a place', () => {
  /** The full order of active habits, some hidden by a filter, and the buttons' move. */
  function list(order: string[], hidden: string[] = []) {
    const moves: MoveDirection[] = [];
    const visible = () => order.filter((id) => !hidden.includes(id));
    const move = (id: string, direction: MoveDirection) => {
      moves.push(direction);
      const at = order.indexOf(id);
      const next = at + direction;
      if (next < 0 || next >= order.length) return;
      [order[at], order[next]] = [order[next]!, order[at]!];
    };
    return { order, moves, visible, move };
  }

  it('takes as many steps as the buttons would', () => {
    const habits = list(['a', 'b', 'c', 'd']);
    moveTo('d', 0, () => habits.visible().indexOf('d'), habits.move, 10);
    expect(habits.order).toEqual(['d', 'a', 'b', 'c']);
    expect(habits.moves).toEqual([-1, -1, -1]);
  });

  it('steps past habits a filter hides until the visible place is reached', () => {
    const habits = list(['a', 'x', 'b', 'y', 'c'], ['x', 'y']);
    moveTo('a', 2, () => habits.visible().indexOf('a'), habits.move, 10);
    expect(habits.visible()).toEqual(['b', 'c', 'a']);
    expect(habits.moves).toEqual([1, 1, 1, 1]);
  });

  it('stops at the limit when the habit cannot reach the place', () => {
    const habits = list(['a', 'b']);
    moveTo('a', 5, () => habits.visible().indexOf('a'), habits.move, 4);
    expect(habits.moves).toHaveLength(4);
    expect(habits.order).toEqual(['b', 'a']);
  });
});
