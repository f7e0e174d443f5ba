import { describe, expect, it } from 'vitest';
import { avatarHue, avatarInitial, coverRect } from './avatar';

describe('avatarHue', () => {
  it.each([
    ['abc', 234],
    ['a', 97],
    ['', 0],
    // Characters beyond the basic plane count once, by their first code unit.
    ['😀', 0xd83d % 360],
  ])('%j gives %i', (text, hue) => {
    expect(avatarHue(text)).toBe(hue);
  });

  it('wraps like a signed 32-bit integer and stays in range for long texts', () => {
    const hue = avatarHue('a long name that overflows the hash many times over');
    expect(hue).toBeGreaterThanOrEqual(0);
    expect(hue).toBeLessThan(360);
    expect(Number.isInteger(hue)).toBe(true);
  });
});

describe('avatarInitial', () => {
  it.each([
    ['anna', 'x@y.z', 'A'],
    [undefined, 'alice@example.com', 'A'],
    ['', 'bob@example.com', 'B'],
    // A name of spaces alone is not empty, so it does not fall back to the e-mail.
    ['   ', 'bob@example.com', '?'],
    [undefined, undefined, '?'],
    [' ёжик', 'x', 'Ё'],
  ])('%j / %j gives %s', (name, email, initial) => {
    expect(avatarInitial(name, email)).toBe(initial);
  });
});

describe('coverRect', () => {
  it('keeps the central square of a wide picture', () => {
    // 4000 x 3000 scaled by 192/3000: 256 x 192, 32 px cut on either side.
    expect(coverRect(4000, 3000)).toEqual({ x: -32, y: 0, width: 256, height: 192 });
  });

  it('scales a small picture up to cover the square', () => {
    expect(coverRect(100, 50)).toEqual({ x: -96, y: 0, width: 384, height: 192 });
  });
});
