// A day key as people read it: "11.06.2025" in Russian, the en-GB short date ("11/06/2025") in
// English. Formatted as a UTC calendar date, so no time zone can move it to the day before.
import { dayKeyToUtc } from '@kernel/dates';
import type { DayKey } from '@kernel/types';

const enShortDate = new Intl.DateTimeFormat('en-GB', { dateStyle: 'short', timeZone: 'UTC' });
const dayAndMonth = {
  ru: new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'long', timeZone: 'UTC' }),
  en: new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'long', timeZone: 'UTC' }),
};

const utcDate = (key: DayKey): Date => new Date(dayKeyToUtc(key));

export function dayLabel(key: DayKey, lang: string): string {
  if (lang !== 'en') return `${key.slice(8, 10)}.${key.slice(5, 7)}.${key.slice(0, 4)}`;
  return enShortDate.format(utcDate(key));
}

/**
 * A day in words, its number first: "3 июня 2025", "3 June 2025". Where the day's number is
 * all a control shows (a calendar's day), its name starts with that number, as a listener
 * hears it and a voice-control user says it.
 */
export function spokenDayLabel(key: DayKey, lang: string): string {
  const format = lang === 'en' ? dayAndMonth.en : dayAndMonth.ru;
  return `${format.format(utcDate(key))} ${key.slice(0, 4)}`;
}
