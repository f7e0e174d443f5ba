// Moments as the lists of copies show them, and dates as day.month.year.
import { pad2 } from '@kernel/dates';

/** Day.month.year of a local date. */
export function dayMonthYear(date: Date): string {
  return `${pad2(date.getDate())}.${pad2(date.getMonth() + 1)}.${date.getFullYear()}`;
}

/** Day.month.year and the local time of a moment. */
export function backupTime(ms: number): string {
  const date = new Date(ms);
  return `${dayMonthYear(date)} ${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}
