// Day keys ("YYYY-MM-DD") in TypeScript, the one home of their arithmetic. The engine's rules
// about days stay in C++ (days.hpp); this is only what the views need to name, step through and
// lay out days. Calendar arithmetic runs on UTC date values, so no time zone or daylight-saving
// jump moves a day; only `toDayKey` reads a moment in local time.
import type { DayKey } from './types';

const MS_PER_DAY = 86_400_000;

/** A number as two digits ("07"), for dates and times. */
export const pad2 = (n: number): string => String(n).padStart(2, '0');
const pad4 = (n: number): string => String(n).padStart(4, '0');

/** The key of a calendar date; `month0` counts from 0 (January). */
export function dayKeyOf(year: number, month0: number, day: number): DayKey {
  return `${pad4(year)}-${pad2(month0 + 1)}-${pad2(day)}`;
}

/** The day key of the local calendar day of a moment. */
export function toDayKey(ms: number): DayKey {
  const date = new Date(ms);
  return dayKeyOf(date.getFullYear(), date.getMonth(), date.getDate());
}

/** A well-formed day key as a UTC date value (only its calendar date is used). */
export function dayKeyToUtc(key: DayKey): number {
  const date = new Date(0);
  // setUTCFullYear keeps four-digit years below 100 as given (Date.UTC would add 1900).
  date.setUTCFullYear(
    Number(key.slice(0, 4)),
    Number(key.slice(5, 7)) - 1,
    Number(key.slice(8, 10)),
  );
  return date.getTime();
}

export function utcToDayKey(ms: number): DayKey {
  const date = new Date(ms);
  return dayKeyOf(date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate());
}

/** True for a real calendar day written as YYYY-MM-DD. */
export function isDayKey(key: string): boolean {
  return /^\d{4}-\d{2}-\d{2}$/.test(key) && utcToDayKey(dayKeyToUtc(key)) === key;
}

/** The key `n` calendar days after `key`. */
export function addDaysToKey(key: DayKey, n: number): DayKey {
  return utcToDayKey(dayKeyToUtc(key) + n * MS_PER_DAY);
}

/** The weekday of a date with Monday 0 … Sunday 6. */
export function mondayIndex(year: number, month0: number, day: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, month0, day);
  return (date.getUTCDay() + 6) % 7;
}

export function daysInMonth(year: number, month0: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, month0 + 1, 0);
  return date.getUTCDate();
}
