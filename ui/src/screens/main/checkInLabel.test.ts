import { describe, expect, it } from 'vitest';
import { textsFor } from '@kernel/i18n';
import { checkInLabel } from './checkInLabel';

const water = { name: 'Вода', targetValue: 8, unit: 'стаканов' };
const walk = { name: 'Walk', targetValue: 1, unit: '' };

describe('check-in button name', () => {
  // A quantity habit's press adds one at every value, the target and beyond included.
  it.each([
    ['ru', water, 0, false, '0 / 8 стаканов — Вода: добавить 1'],
    ['ru', water, 8, true, '8 / 8 стаканов — Вода: добавить 1'],
    ['ru', water, 9, true, '9 / 8 стаканов — Вода: добавить 1'],
    ['en', { ...water, name: 'Water', unit: '' }, 12, true, '12 / 8 — Water: add 1'],
    ['ru', walk, 0, false, 'Walk: выполнено сегодня'],
    ['ru', walk, 1, true, 'Walk: отменить отметку'],
    ['en', walk, 1, true, 'Walk: undo today'],
  ])('%s %o at %i (done %s)', (lang, habit, value, done, name) => {
    expect(checkInLabel(textsFor(lang), habit, value, done).name).toBe(name);
  });

  it('shows the count as the tooltip of a quantity habit and the action otherwise', () => {
    expect(checkInLabel(textsFor('ru'), water, 3, false).tooltip).toBe('3 / 8 стаканов');
    expect(checkInLabel(textsFor('en'), walk, 0, false).tooltip).toBe('Done today');
  });
});
