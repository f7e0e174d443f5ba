import { describe, expect, it } from 'vitest';
import { capitalizeWords, dateLine } from './dateLine';

describe('date line', () => {
  const wednesday = new Date(2025, 5, 11, 10, 0);

  it.each([
    ['ru', 0, 0, 'Среда, 11 Июня'],
    ['ru', 2, 6, 'Среда, 11 Июня · 2 / 6'],
    ['en', 4, 6, 'Wednesday 11 June · 4 / 6'],
    ['de', 1, 1, 'Среда, 11 Июня · 1 / 1'], // any other language reads as Russian
  ])('%s with %i of %i done', (lang, done, active, expected) => {
    expect(dateLine(wednesday, lang, done, active)).toBe(expected);
  });

  it('capitalises every word but leaves figures alone', () => {
    expect(capitalizeWords('вторник, 1 января 2030 г.')).toBe('Вторник, 1 Января 2030 Г.');
  });
});
