// The habit editor's working copy: how it starts from a habit (or from nothing), how its number
// fields read typed text, and what Save hands back. Pure, so the form stays a thin view.
import { HABIT_DEFAULTS } from '@kernel/habitDefaults';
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

export const GOAL_TYPES = ['daily', 'weekly', 'monthly', 'interval'] as const;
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
  quantityOn: boolean;
  target: number;
  unit: string;
  category: string;
  reminders: string[];
  gridWeeks: number;
  gridCell: string;
}

/** A new habit: the engine's defaults, with what the goal and amount fields propose once the
 * user turns to a goal of several days or to counting (a new habit is daily, one a day). */
export const NEW_HABIT_DRAFT: Readonly<EditorDraft> = Object.freeze({
  name: HABIT_DEFAULTS.name,
  description: HABIT_DEFAULTS.description,
  icon: HABIT_DEFAULTS.icon,
  color: HABIT_DEFAULTS.color,
  type: HABIT_DEFAULTS.type,
  goalType: HABIT_DEFAULTS.goalType,
  goalTimes: 3,
  quantityOn: false,
  target: 8,
  unit: HABIT_DEFAULTS.unit,
  category: HABIT_DEFAULTS.category,
  reminders: [],
  gridWeeks: HABIT_DEFAULTS.gridWeeks,
  gridCell: HABIT_DEFAULTS.gridCell,
});

const text = (value: unknown, fallback: string): string =>
  typeof value === 'string' ? value : fallback;
const number = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/**
 * The working copy for a habit, or the new-habit defaults. Members missing from a stored habit
 * (an old or foreign document) take the new-habit default.
 */
export function draftFrom(habit: Partial<Habit> | null | undefined): EditorDraft {
  const d = NEW_HABIT_DRAFT;
  if (!habit) return { ...d, reminders: [] };
  const targetValue = number(habit.targetValue, HABIT_DEFAULTS.targetValue);
  return {
    name: text(habit.name, d.name),
    description: text(habit.description, d.description),
    icon: text(habit.icon, d.icon),
    color: text(habit.color, d.color),
    type: text(habit.type, d.type),
    goalType: text(habit.goalType, d.goalType),
    goalTimes: number(habit.goalTimes, d.goalTimes),
    quantityOn: targetValue > 1,
    target: targetValue > 1 ? targetValue : d.target,
    unit: text(habit.unit, d.unit),
    category: text(habit.category, d.category),
    reminders: Array.isArray(habit.reminders)
      ? habit.reminders.filter((time): time is string => typeof time === 'string')
      : [],
    gridWeeks: number(habit.gridWeeks, d.gridWeeks),
    gridCell: text(habit.gridCell, d.gridCell),
  };
}

export function canSave(draft: EditorDraft): boolean {
  return draft.name.trim() !== '';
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
    goalTimes: draft.goalType === 'daily' ? 1 : Math.max(1, draft.goalTimes),
    targetValue: draft.quantityOn ? Math.max(2, draft.target) : 1,
    unit: draft.quantityOn ? draft.unit.trim() : '',
    category: draft.category,
    reminders: [...draft.reminders],
    gridWeeks: draft.gridWeeks,
    gridCell: draft.gridCell,
  };
}
