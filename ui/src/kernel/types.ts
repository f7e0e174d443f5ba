// The document's records as the interface reads them. The engine hands habits out with every
// member present (missing or malformed stored members read as their defaults).

export type DayKey = string;
export type HabitType = 'build' | 'quit';
export type GoalType = 'daily' | 'weekly' | 'monthly' | 'interval' | 'weekdays';
export type GridCell = 'm' | 'l' | 'xl';
export type Theme = 'dark' | 'amoled' | 'light' | 'system';
export type Language = 'ru' | 'en';

export interface Habit {
  name: string;
  description: string;
  icon: string;
  color: string;
  type: HabitType | string;
  goalType: GoalType | string;
  goalTimes: number;
  /**
   * The chosen days of the week (ISO numbers, 1 = Monday … 7 = Sunday) of a "weekdays" goal;
   * present only on habits that have chosen some, so older habits stay as they were.
   */
  weekdays?: number[];
  targetValue: number;
  unit: string;
  category: string;
  reminders: string[];
  gridWeeks: number;
  gridCell: GridCell | string;
  id: string;
  order: number;
  createdAt: DayKey;
  archived: boolean;
}

/** The fields the habit editor gives; the store adds id, order, createdAt and archived. */
export type HabitFields = Omit<Habit, 'id' | 'order' | 'createdAt' | 'archived'>;

export interface Entry {
  value: number;
  note?: string;
  skip?: boolean;
}

export type DayEntries = Record<DayKey, Entry>;

export interface Settings {
  theme: Theme | string;
  lang: Language | string;
  weekStartsMonday: boolean;
  notificationsEnabled: boolean;
  motivationEnabled: boolean;
  showStreaks: boolean;
  showCardGrid: boolean;
  gridLabels: boolean;
  [extra: string]: unknown;
}

export interface VorentaDocument {
  version: 1;
  habits: Habit[];
  entries: Record<string, DayEntries>;
  settings: Settings;
  [extra: string]: unknown;
}
