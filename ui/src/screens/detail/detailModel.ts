// The detail screen's own arithmetic: the history's length and cell size, the calendar month
// and its layout, the day editor's title and what its Save writes. Pure, so tests fix every
// input; the figures themselves come from the engine.
import { isPhoneWidth } from '@kernel/breakpoint';
import { dayKeyOf, daysInMonth, mondayIndex } from '@kernel/dates';
import type { DayKey, Entry, Habit } from '@kernel/types';

/** The three lengths of the history choice, in weeks. */
export const HISTORY_WEEKS = [13, 26, 52] as const;

/** The habit's stored card length when it is three months or more, else a year. */
export function initialHistoryWeeks(habit: Pick<Habit, 'gridWeeks'>): number {
  const stored = Number(habit.gridWeeks);
  return Number.isFinite(stored) && stored >= 13 ? Math.floor(stored) : 52;
}

/** The history grid's cell in pixels: the detail's own table, not the card's; a phone's window
 * gets the larger cells. */
export function detailCellSize(gridCell: string, windowWidth: number): number {
  const narrow = isPhoneWidth(windowWidth);
  if (gridCell === 'xl') return narrow ? 22 : 17;
  if (gridCell === 'l') return narrow ? 17 : 13;
  return narrow ? 13 : 10;
}

/** A calendar month; `month0` counts from 0 (January). */
export interface CalendarMonth {
  year: number;
  month0: number;
}

export function monthOfDay(key: DayKey): CalendarMonth {
  return { year: Number(key.slice(0, 4)), month0: Number(key.slice(5, 7)) - 1 };
}

/** The month `delta` months away; years carry in both directions without limit. */
export function stepMonth({ year, month0 }: CalendarMonth, delta: number): CalendarMonth {
  const index = year * 12 + month0 + delta;
  const nextYear = Math.floor(index / 12);
  return { year: nextYear, month0: index - nextYear * 12 };
}

export interface CalendarLayout {
  /** Empty cells before day 1: how far the first stands from the start of the week. */
  leading: number;
  /** The month's day keys, from the 1st. */
  days: DayKey[];
}

export function calendarLayout(month: CalendarMonth, weekStartsMonday: boolean): CalendarLayout {
  const { year, month0 } = month;
  const fromMonday = mondayIndex(year, month0, 1);
  const leading = weekStartsMonday ? fromMonday : (fromMonday + 1) % 7;
  const count = daysInMonth(year, month0);
  const days: DayKey[] = [];
  for (let day = 1; day <= count; day += 1) days.push(dayKeyOf(year, month0, day));
  return { leading, days };
}

export const NOTE_MAX = 500;

/** The day editor's working copy, taken when it opens. */
export interface DayDraft {
  value: number;
  note: string;
  skip: boolean;
}

export function draftOf(entry: Entry | null | undefined): DayDraft {
  const value = Number(entry?.value);
  return {
    value: Number.isFinite(value) && value > 0 ? value : 0,
    note: typeof entry?.note === 'string' ? entry.note : '',
    skip: entry?.skip === true,
  };
}

/**
 * What Save writes: the value, the note trimmed (absent when that leaves nothing), the skip mark
 * only when ticked. An entry carrying nothing is none: the day is removed.
 */
export function entryOf(draft: DayDraft): Entry | null {
  const note = draft.note.trim().slice(0, NOTE_MAX);
  if (draft.value === 0 && !note && !draft.skip) return null;
  const entry: Entry = { value: draft.value };
  if (note) entry.note = note;
  if (draft.skip) entry.skip = true;
  return entry;
}
