// What the main screen shows, derived from the document and the shell's filters. Pure functions,
// so the shell can memoise each on exactly its inputs.
import type { DayKey, Entry, Habit } from '@kernel/types';

/** Non-archived habits, in document order. */
export function activeHabits(habits: readonly Habit[]): Habit[] {
  return habits.filter((habit) => !habit.archived);
}

/**
 * The habits on the list: those of the category (empty means every category) whose name or
 * description holds the search text, ignoring case and surrounding blanks; by `order`.
 */
export function visibleHabits(active: readonly Habit[], category: string, search: string): Habit[] {
  const needle = search.trim().toLowerCase();
  return active
    .filter(
      (habit) =>
        (category === '' || habit.category === category) &&
        (needle === '' ||
          habit.name.toLowerCase().includes(needle) ||
          (habit.description ?? '').toLowerCase().includes(needle)),
    )
    .sort((a, b) => a.order - b.order); // stable: equal orders keep document order
}

/** Distinct non-empty categories of the active habits, in order of first appearance. */
export function categoriesOf(active: readonly Habit[]): string[] {
  const seen = new Set<string>();
  for (const habit of active) if (habit.category) seen.add(habit.category);
  return [...seen];
}

/** How many active habits are done on `today`, by the engine's day rule (the cards' own). */
export function doneTodayCount(
  active: readonly Habit[],
  today: DayKey,
  getEntry: (habitId: string, day: DayKey) => Entry | undefined,
  isDone: (habit: Habit, entry: Entry | undefined) => boolean,
): number {
  let done = 0;
  for (const habit of active) if (isDone(habit, getEntry(habit.id, today))) done += 1;
  return done;
}

/** The search box shows only once the list is long enough to need it. */
export const SEARCH_MIN_HABITS = 6;
