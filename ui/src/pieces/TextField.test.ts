import { describe, expect, it } from 'vitest';
import { withoutLoneSurrogates } from './TextField';

describe('text without half characters', () => {
  it.each([
    ['plain text stays', 'Бег утром', 'Бег утром'],
    ['a whole emoji stays', 'Вода 💧', 'Вода 💧'],
    ['a high half at the end goes', 'Вода \uD83D', 'Вода '],
    ['a low half at the start goes', '\uDCA7Вода', 'Вода'],
    ['halves between whole ones go', '💧\uD83D💧\uDCA7', '💧💧'],
    ['two high halves in a row both go', '\uD83D\uD83Dx', 'x'],
    ['nothing', '', ''],
  ])('%s', (_, typed, kept) => {
    expect(withoutLoneSurrogates(typed)).toBe(kept);
  });
});
