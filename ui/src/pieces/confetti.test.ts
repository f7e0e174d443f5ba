// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LEADER_FALLBACK_COLOR, habitColor } from '@kernel/palette';
import { CONFETTI_LIFE_MS, burstConfetti, confettiPieces } from './confetti';

/** Random numbers from a list, repeated. */
const sequence = (...values: number[]) => {
  let i = 0;
  return () => values[i++ % values.length]!;
};

describe('confetti geometry', () => {
  it('throws 16 pieces cycling through the given colour and four fixed ones', () => {
    const pieces = confettiPieces('#ff0000', sequence(0.5));
    expect(pieces).toHaveLength(16);
    expect(pieces.slice(0, 6).map((piece) => piece.color)).toEqual([
      '#ff0000',
      LEADER_FALLBACK_COLOR,
      habitColor('yellow'),
      habitColor('pink'),
      habitColor('sky'),
      '#ff0000',
    ]);
  });

  it('spreads the pieces round the circle, leaning upwards', () => {
    // Draws per piece: shape, angle jitter, distance, turn.
    const [first, , , , fifth] = confettiPieces('#fff', sequence(0.9, 0, 0, 0));
    // Piece 0: angle 0, the shortest flight of 46 px, then 36 px up.
    expect(first!.dx).toBeCloseTo(46);
    expect(first!.dy).toBeCloseTo(-36);
    expect(first!.rotation).toBe(-270);
    expect(first!.round).toBe(false);
    // Piece 4: a quarter turn, straight down before the lift.
    expect(fifth!.dx).toBeCloseTo(0);
    expect(fifth!.dy).toBeCloseTo(46 - 36);
  });

  it('stretches the flight, the jitter and the turn with the draws', () => {
    const [piece] = confettiPieces('#fff', sequence(0.1, 0.999999, 0.999999, 0.999999));
    expect(piece!.round).toBe(true); // below 0.4
    const angle = 0.5 * 0.999999;
    const distance = 46 + 56 * 0.999999;
    expect(piece!.dx).toBeCloseTo(Math.cos(angle) * distance);
    expect(piece!.dy).toBeCloseTo(Math.sin(angle) * distance - 36);
    expect(piece!.rotation).toBeCloseTo(270, 2);
  });
});

describe('a burst', () => {
  afterEach(() => vi.useRealTimers());

  it('places pieces at the point and removes them after 900 ms', () => {
    vi.useFakeTimers();
    burstConfetti(120, 80, '#123456');
    const pieces = document.querySelectorAll<HTMLElement>('.confetti');
    expect(pieces).toHaveLength(16);
    expect(pieces[0]!.style.left).toBe('120px');
    expect(pieces[0]!.style.top).toBe('80px');
    expect(pieces[0]!.style.getPropertyValue('--dy')).toMatch(/px$/);
    vi.advanceTimersByTime(CONFETTI_LIFE_MS - 1);
    expect(document.querySelectorAll('.confetti')).toHaveLength(16);
    vi.advanceTimersByTime(1);
    expect(document.querySelectorAll('.confetti')).toHaveLength(0);
  });
});
