// The habit editor's working copy: how it starts from a habit (or from nothing), how its number
// fields read typed text, and what Save hands back. Pure, so the form stays a thin view.
import type { Habit, HabitFields } from '@kernel/types';

/** The icons offered, in order. Each is one emoji sequence, joiners and variation selectors kept. */
export const EDITOR_ICONS: readonly string[] = [
  '💧',
  '🏃',
  '📚',
  '🧘',
  '💪',
  '🥗',
  '😴',
  '🦷',
  '🚶',
  '🏋\u{FE0F}',
  '🚴',
  '🏊',
  '✍\u{FE0F}',
  '🎨',
  '🎸',
  '🎹',
  '🗣\u{FE0F}',
  '🧠',
  '💻',
  '📝',
  '🌅',
  '🌙',
  '☀\u{FE0F}',
  '🧹',
  '💊',
  '🩺',
  '🚭',
  '🍺',
  '🍬',
  '📵',
  '☕',
  '🥦',
  '🍎',
  '💰',
  '📈',
  '🎯',
  '❤\u{FE0F}',
  '👨\u{200D}👩\u{200D}👧',
  '🐕',
  '🌳',
  '⚽',
  '🏆',
  '🔥',
  '⭐',
  '🐋',
  '🎓',
  '🙏',
  '🤝',
];

/** Stored as they stand, Russian in both languages. */
export const CATEGORIES: readonly string[] = [
  'Здоровье',
  'Спорт',
  'Учёба',
  'Работа',
  'Дом',
  'Финансы',
  'Отношения',
  'Другое',
];

export const GOAL_TYPES = ['daily', 'weekly', 'monthly', 'interval', 'weekdays'] as const;
/** The days a new "weekdays" goal starts with: Monday, Wednesday and Friday (ISO numbers). */
export const DEFAULT_WEEKDAYS: readonly number[] = [1, 3, 5];
export const GRID_PERIODS = [0, 5, 13, 26, 52] as const;
export const GRID_CELLS = ['m', 'l', 'xl'] as const;
export const NEW_REMINDER = '09:00';

/** The goal number field's range for each goal type that has one. */
export const GOAL_RANGE: Readonly<Record<string, { min: number; max: number }>> = {
  weekly: { min: 1, max: 7 },
  monthly: { min: 1, max: 31 },
  interval: { min: 1, max: 30 },
};
export const TARGET_RANGE = { min: 2, max: 1000 } as const;

export const LIMITS = { name: 60, description: 120, unit: 20 } as const;

export interface EditorDraft {
  name: string;
  description: string;
  icon: string;
  color: string;
  type: string;
  goalType: string;
  goalTimes: number;
  /** The chosen days of a "weekdays" goal, ISO numbers (1 = Monday), sorted. */
  weekdays: number[];
  quantityOn: boolean;
  target: number;
  unit: string;
  category: string;
  reminders: string[];
  gridWeeks: number;
  gridCell: string;
}

export const NEW_HABIT_DRAFT: Readonly<EditorDraft> = Object.freeze({
  name: '',
  description: '',
  icon: '💧',
  color: 'teal',
  type: 'build',
  goalType: 'daily',
  goalTimes: 3,
  weekdays: [...DEFAULT_WEEKDAYS],
  quantityOn: false,
  target: 8,
  unit: '',
  category: '',
  reminders: [],
  gridWeeks: 0,
  gridCell: 'm',
});

const text = (value: unknown, fallback: string): string =>
  typeof value === 'string' ? value : fallback;
const number = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/** Valid ISO weekday numbers of a stored list, sorted and each once; null when it has none. */
function chosenWeekdays(stored: unknown): number[] | null {
  if (!Array.isArray(stored)) return null;
  const days = [...new Set(stored)].filter(
    (day): day is number => Number.isInteger(day) && day >= 1 && day <= 7,
  );
  return days.length > 0 ? days.sort((a, b) => a - b) : null;
}

/** The chosen days with one day turned on or off, kept sorted. */
export function toggleWeekday(days: readonly number[], day: number): number[] {
  return days.includes(day)
    ? days.filter((chosen) => chosen !== day)
    : [...days, day].sort((a, b) => a - b);
}

/**
 * The working copy for a habit, or the new-habit defaults. Members missing from a stored habit
 * (an old or foreign document) take the new-habit default.
 */
export function draftFrom(habit: Partial<Habit> | null | undefined): EditorDraft {
  const d = NEW_HABIT_DRAFT;
  if (!habit) return { ...d, weekdays: [...d.weekdays], reminders: [] };
  const targetValue = number(habit.targetValue, 1);
  return {
    name: text(habit.name, d.name),
    description: text(habit.description, d.description),
    icon: text(habit.icon, d.icon),
    color: text(habit.color, d.color),
    type: text(habit.type, d.type),
    goalType: text(habit.goalType, d.goalType),
    goalTimes: number(habit.goalTimes, d.goalTimes),
    weekdays: chosenWeekdays(habit.weekdays) ?? [...d.weekdays],
    quantityOn: targetValue > 1,
    target: targetValue > 1 ? targetValue : d.target,
    unit: text(habit.unit, d.unit),
    category: text(habit.category, d.category),
    // A time stored twice (by an older version) opens once.
    reminders: Array.isArray(habit.reminders)
      ? [...new Set(habit.reminders.filter((time): time is string => typeof time === 'string'))]
      : [],
    gridWeeks: number(habit.gridWeeks, d.gridWeeks),
    gridCell: text(habit.gridCell, d.gridCell),
  };
}

/**
 * Whether the goal number can be saved: an interval of fewer than one day (or of no number at
 * all, a cleared field) is refused, shown as such, never changed behind the user's back.
 */
export function goalTimesValid(draft: EditorDraft): boolean {
  if (draft.goalType === 'daily') return true;
  // Chosen days need one at least; their number is the goal's count.
  if (draft.goalType === 'weekdays') return draft.weekdays.length > 0;
  return Number.isFinite(draft.goalTimes) && draft.goalTimes >= 1;
}

/** The indices of reminder rows that repeat a time an earlier row already holds. */
export function repeatedReminders(reminders: readonly string[]): Set<number> {
  const repeated = new Set<number>();
  reminders.forEach((time, index) => {
    if (reminders.indexOf(time) !== index) repeated.add(index);
  });
  return repeated;
}

const DAY_MINUTES = 24 * 60;
const clockTime = (minutes: number): string => {
  const inDay = minutes % DAY_MINUTES;
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(Math.floor(inDay / 60))}:${pad(inDay % 60)}`;
};

/**
 * The time a new reminder row starts at: 09:00, or the next whole hour still free (then, with
 * every hour taken, the next free minute), so adding a row never repeats a time.
 */
export function nextReminderTime(reminders: readonly string[]): string {
  const [hours, minutes] = NEW_REMINDER.split(':').map(Number) as [number, number];
  const start = hours * 60 + minutes;
  for (const step of [60, 1]) {
    for (let offset = 0; offset < DAY_MINUTES; offset += step) {
      const time = clockTime(start + offset);
      if (!reminders.includes(time)) return time;
    }
  }
  return NEW_REMINDER;
}

export function canSave(draft: EditorDraft): boolean {
  return (
    draft.name.trim() !== '' &&
    goalTimesValid(draft) &&
    repeatedReminders(draft.reminders).size === 0
  );
}

function goalTimesOf(draft: EditorDraft): number {
  if (draft.goalType === 'daily') return 1;
  if (draft.goalType === 'weekdays') return draft.weekdays.length;
  return Math.max(1, draft.goalTimes);
}

/** The habit fields Save hands to the shell. */
export function fieldsFrom(draft: EditorDraft): HabitFields {
  return {
    name: draft.name.trim(),
    description: draft.description.trim(),
    icon: draft.icon,
    color: draft.color,
    type: draft.type,
    goalType: draft.goalType,
    goalTimes: goalTimesOf(draft),
    // Only a habit on chosen days gets the list: others stay as older documents had them.
    ...(draft.goalType === 'weekdays' ? { weekdays: [...draft.weekdays] } : {}),
    targetValue: draft.quantityOn ? Math.max(2, draft.target) : 1,
    unit: draft.quantityOn ? draft.unit.trim() : '',
    category: draft.category,
    reminders: [...new Set(draft.reminders)],
    gridWeeks: draft.gridWeeks,
    gridCell: draft.gridCell,
  };
}

/** Whether the working copy differs from the one the editor opened with. */
export function isChanged(draft: EditorDraft, opening: EditorDraft): boolean {
  const keys = Object.keys(opening) as (keyof EditorDraft)[];
  return keys.some((key) =>
    key === 'reminders' || key === 'weekdays'
      ? draft[key].join() !== opening[key].join()
      : draft[key] !== opening[key],
  );
}
