// What the check-in button is called, for assistive technology: the action a press takes. A
// simple habit's press toggles today, so the name follows today's state; a quantity habit's
// press always adds one, also at and beyond the target, so its name never speaks of undoing.
import { fill, forHabit, type TranslationTable } from '@kernel/i18n';
import type { Habit } from '@kernel/types';

/** "3 / 8 стаканов": today's value against the target, with the unit when there is one. */
export function progressText(value: number, habit: Pick<Habit, 'targetValue' | 'unit'>): string {
  const unit = habit.unit.trim();
  return unit ? `${value} / ${habit.targetValue} ${unit}` : `${value} / ${habit.targetValue}`;
}

export interface CheckInLabel {
  /** The accessible name. */
  name: string;
  /** The tooltip. */
  tooltip: string;
}

export function checkInLabel(
  t: TranslationTable,
  habit: Pick<Habit, 'name' | 'targetValue' | 'unit'>,
  value: number,
  done: boolean,
): CheckInLabel {
  if (habit.targetValue > 1) {
    const progress = progressText(value, habit);
    // The name starts with what the button shows, so speaking the visible label works too.
    return {
      name: fill(t.checkInCount, { progress, label: forHabit(t, habit.name, t.addOne) }),
      tooltip: progress,
    };
  }
  const action = done ? t.undoToday : t.doneToday;
  return { name: forHabit(t, habit.name, action), tooltip: action };
}
