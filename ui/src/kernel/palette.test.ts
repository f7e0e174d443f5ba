import { describe, expect, it } from 'vitest';
import { PALETTE, habitColor, withAlpha } from './palette';

describe('habit colours', () => {
  it('holds twelve distinct keys', () => {
    expect(new Set(PALETTE.map((color) => color.key)).size).toBe(12);
  });

  it.each([
    ['sky', '#5db4e8'],
    ['cocoa', '#b58a6f'],
    ['purple', '#2dd4a8'],
    ['', '#2dd4a8'],
    [undefined, '#2dd4a8'],
  ])('%s draws as %s', (key, base) => {
    expect(habitColor(key)).toBe(base);
  });

  it('lets the overview choose its own fallback', () => {
    expect(habitColor('nope', '#45c08f')).toBe('#45c08f');
  });
});

describe('tints', () => {
  it.each([
    [0x1c, '#5db4e81c'],
    [0x8c, '#5db4e88c'],
    [0, '#5db4e800'],
    [255, '#5db4e8ff'],
  ])('alpha %i', (alpha, colour) => {
    expect(withAlpha('#5db4e8', alpha)).toBe(colour);
  });
});
