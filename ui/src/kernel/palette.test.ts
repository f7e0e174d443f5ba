import { describe, expect, it } from 'vitest';
import { HABIT_DEFAULTS } from './habitDefaults';
import { DEFAULT_HABIT_COLOR, PALETTE, habitColor, withAlpha } from './palette';

describe('habit colours', () => {
  it('holds twelve distinct keys, each with a colour the tints can extend', () => {
    expect(new Set(PALETTE.map((color) => color.key)).size).toBe(12);
    for (const color of PALETTE) expect(color.base).toMatch(/^#[0-9a-f]{6}$/);
  });

  it('draws a key as its colour, and anything else as a new habit’s colour', () => {
    for (const color of PALETTE) expect(habitColor(color.key)).toBe(color.base);
    expect(DEFAULT_HABIT_COLOR).toBe(habitColor(HABIT_DEFAULTS.color));
    for (const key of ['purple', '', undefined]) expect(habitColor(key)).toBe(DEFAULT_HABIT_COLOR);
  });

  it('lets the overview choose its own fallback', () => {
    expect(habitColor('nope', '#45c08f')).toBe('#45c08f');
  });
});

describe('tints', () => {
  it.each([
    [0x1c, '#1234561c'],
    [0x8c, '#1234568c'],
    [0, '#12345600'],
    [255, '#123456ff'],
  ])('alpha %i', (alpha, colour) => {
    expect(withAlpha('#123456', alpha)).toBe(colour);
  });
});
