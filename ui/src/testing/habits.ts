// Habit fixtures shared by the unit and browser tests: every member present, as the editor and
// the engine give them, so a test states only what matters to it.
import { HABIT_DEFAULTS } from '@kernel/habitDefaults';
import type { Habit, HabitFields } from '@kernel/types';

/** The fields of a new habit with the engine's defaults and a name, overridden as given. */
export function habitFields(overrides: Partial<HabitFields> = {}): HabitFields {
  return { ...HABIT_DEFAULTS, name: 'Привычка', reminders: [], ...overrides };
}

/** A stored habit record named after its id, created on 1 January 2025. */
export function habitRecord(id: string, overrides: Partial<Habit> = {}): Habit {
  return {
    ...habitFields({ name: id }),
    id,
    order: 0,
    createdAt: '2025-01-01',
    archived: false,
    ...overrides,
  };
}
