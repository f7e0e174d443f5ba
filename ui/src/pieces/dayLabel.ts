// A day key as people read it: "11.06.2025" in Russian, the en-GB short date ("11/06/2025") in
// English. Formatted as a UTC calendar date, so no time zone can move it to the day before.
import type { DayKey } from '@kernel/types';

const enShortDate = new Intl.DateTimeFormat('en-GB', { dateStyle: 'short', timeZone: 'UTC' });

export function dayLabel(key: DayKey, lang: string): string {
  if (lang !== 'en') return `${key.slice(8, 10)}.${key.slice(5, 7)}.${key.slice(0, 4)}`;
  const date = new Date(0);
  date.setUTCFullYear(
    Number(key.slice(0, 4)),
    Number(key.slice(5, 7)) - 1,
    Number(key.slice(8, 10)),
  );
  return enShortDate.format(date);
}
