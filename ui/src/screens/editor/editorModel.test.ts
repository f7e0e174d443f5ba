import { describe, expect, it } from 'vitest';
import type { Habit } from '@kernel/types';
import {
  EDITOR_ICONS,
  canSave,
  draftFrom,
  fieldsFrom,
  isChanged,
  nextReminderTime,
  toggleWeekday,
  type EditorDraft,
} from './editorModel';

const stored: Habit = {
  id: 'h1',
  order: 4,
  createdAt: '2025-05-01',
  archived: false,
  name: 'Вода',
  description: 'Пить',
  icon: '🥗',
  color: 'sky',
  type: 'quit',
  goalType: 'daily',
  goalTimes: 1,
  targetValue: 1,
  unit: '',
  category: 'Дом',
  reminders: ['09:00', '09:00'],
  gridWeeks: 52,
  gridCell: 'xl',
};

const newDraft = (changes: Partial<EditorDraft>): EditorDraft => ({
  ...draftFrom(null),
  ...changes,
});

describe('editor working copy', () => {
  it('offers 48 icons, the family as one joined sequence', () => {
    expect(EDITOR_ICONS).toHaveLength(48);
    expect(new Set(EDITOR_ICONS).size).toBe(48);
    const family = EDITOR_ICONS[37]!;
    expect([...new Intl.Segmenter().segment(family)]).toHaveLength(1);
    expect(family).toContain('\u200d');
  });

  it('starts a new habit from the defaults', () => {
    expect(draftFrom(null)).toMatchObject({
      icon: '💧',
      color: 'teal',
      type: 'build',
      goalType: 'daily',
      goalTimes: 3,
      quantityOn: false,
      target: 8,
      gridWeeks: 0,
      gridCell: 'm',
      reminders: [],
    });
  });

  it('starts an edited habit from its values, target 8 when it has no quantity', () => {
    const draft = draftFrom(stored);
    expect(draft).toMatchObject({ goalTimes: 1, quantityOn: false, target: 8, gridCell: 'xl' });
    expect(draft.reminders).toEqual(['09:00']); // a time stored twice opens once
    draft.reminders.push('10:00');
    expect(stored.reminders).toEqual(['09:00', '09:00']);
    expect(draftFrom({ ...stored, targetValue: 5 })).toMatchObject({ quantityOn: true, target: 5 });
  });

  it('gives members missing from a foreign habit the new-habit defaults', () => {
    const partial = { id: 'x', name: 'Бег' } as unknown as Habit;
    expect(draftFrom(partial)).toMatchObject({
      name: 'Бег',
      icon: '💧',
      goalTimes: 3,
      gridCell: 'm',
    });
  });

  it.each([
    ['', false],
    ['   ', false],
    [' a ', true],
  ])('name %j may be saved: %s', (name, expected) => {
    expect(canSave(newDraft({ name }))).toBe(expected);
  });

  it.each<[string, Partial<EditorDraft>, boolean]>([
    ['an interval of 0 days', { goalType: 'interval', goalTimes: 0 }, false],
    ['a cleared interval', { goalType: 'interval', goalTimes: Number.NaN }, false],
    ['an interval of 1 day', { goalType: 'interval', goalTimes: 1 }, true],
    ['a cleared number carried to weekly', { goalType: 'weekly', goalTimes: Number.NaN }, false],
    ['a cleared number behind a daily goal', { goalType: 'daily', goalTimes: Number.NaN }, true],
    ['a time twice', { reminders: ['09:00', '07:30', '09:00'] }, false],
    ['different times', { reminders: ['09:00', '07:30'] }, true],
  ])('%s may be saved: %s', (_, changes, expected) => {
    expect(canSave(newDraft({ name: 'x', ...changes }))).toBe(expected);
  });

  it.each([
    [[], '09:00'],
    [['09:00'], '10:00'],
    [['09:00', '10:00', '07:30'], '11:00'],
    [Array.from({ length: 24 }, (_, hour) => `${String(hour).padStart(2, '0')}:00`), '09:01'],
  ])('a reminder added to %j starts at %s', (times, expected) => {
    expect(nextReminderTime(times)).toBe(expected);
  });

  it('keeps the chosen days of a stored habit, and leaves them off every other goal', () => {
    const onDays = { ...stored, goalType: 'weekdays', goalTimes: 2, weekdays: [6, 2, 2, 9] };
    expect(draftFrom(onDays).weekdays).toEqual([2, 6]);
    expect(draftFrom(stored).weekdays).toEqual([1, 3, 5]); // none stored: Mon, Wed, Fri
    expect(fieldsFrom({ ...draftFrom(onDays), goalType: 'daily' })).not.toHaveProperty('weekdays');
    expect(canSave(newDraft({ name: 'x', goalType: 'weekdays', weekdays: [] }))).toBe(false);
  });

  it.each([
    [[1, 3, 5], 2, [1, 2, 3, 5]],
    [[1, 3, 5], 3, [1, 5]],
    [[], 7, [7]],
  ])('%j with day %i turned over gives %j', (days, day, expected) => {
    expect(toggleWeekday(days, day)).toEqual(expected);
  });

  it('tells a changed working copy from the one it opened with', () => {
    const opening = draftFrom(stored);
    expect(isChanged({ ...opening, reminders: [...opening.reminders] }, opening)).toBe(false);
    expect(isChanged({ ...opening, name: 'Вода!' }, opening)).toBe(true);
    expect(isChanged({ ...opening, reminders: ['09:00', '10:00'] }, opening)).toBe(true);
  });
});

describe('save mapping', () => {
  it('trims texts and keeps reminders in their order, each time once', () => {
    const fields = fieldsFrom(
      newDraft({ name: '  Бег  ', description: ' утром ', reminders: ['09:00', '09:00', '07:30'] }),
    );
    expect(fields).toMatchObject({
      name: 'Бег',
      description: 'утром',
      reminders: ['09:00', '07:30'],
      goalTimes: 1,
      targetValue: 1,
      unit: '',
    });
    expect(Object.keys(fields).sort()).toEqual(
      [
        'name',
        'description',
        'icon',
        'color',
        'type',
        'goalType',
        'goalTimes',
        'targetValue',
        'unit',
        'category',
        'reminders',
        'gridWeeks',
        'gridCell',
      ].sort(),
    );
  });

  it.each<[string, Partial<EditorDraft>, Partial<ReturnType<typeof fieldsFrom>>]>([
    ['daily ignores the goal number', { goalType: 'daily', goalTimes: 4 }, { goalTimes: 1 }],
    ['weekly keeps it', { goalType: 'weekly', goalTimes: 4 }, { goalTimes: 4 }],
    ['above the range as typed', { goalType: 'monthly', goalTimes: 40 }, { goalTimes: 40 }],
    ['below 1 is lifted', { goalType: 'interval', goalTimes: -2 }, { goalTimes: 1 }],
    ['not rounded', { goalType: 'weekly', goalTimes: 2.5 }, { goalTimes: 2.5 }],
    [
      'quantity on',
      { quantityOn: true, target: 12, unit: ' стаканов ' },
      { targetValue: 12, unit: 'стаканов' },
    ],
    ['quantity target below 2 is lifted', { quantityOn: true, target: 1 }, { targetValue: 2 }],
    [
      'chosen days give their number as the count',
      { goalType: 'weekdays', goalTimes: 7, weekdays: [1, 3, 5] },
      { goalType: 'weekdays', goalTimes: 3, weekdays: [1, 3, 5] },
    ],
    [
      'quantity off forgets target and unit',
      { quantityOn: false, target: 12, unit: 'стаканов' },
      { targetValue: 1, unit: '' },
    ],
  ])('%s', (_, changes, expected) => {
    expect(fieldsFrom(newDraft({ name: 'x', ...changes }))).toMatchObject(expected);
  });
});
