import { describe, expect, it } from 'vitest';
import { PALETTE, habitColor, partialTint } from './palette';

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

describe('partly reached days', () => {
  it.each([
    [4, 8, '#5db4e88c'], // q = 0.55
    [3, 8, '#5db4e879'], // q = 0.475, round(121.125) = 121
    [1, 1000, '#5db4e840'], // the floor of 0.25
    [9, 8, '#5db4e8d9'], // capped at 0.85
  ])('%i of %i', (value, target, color) => {
    expect(partialTint('#5db4e8', value, target)).toBe(color);
  });
});
