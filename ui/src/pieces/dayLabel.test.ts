import { describe, expect, it } from 'vitest';
import { dayLabel, spokenDayLabel } from './dayLabel';

describe('day labels', () => {
  it.each([
    ['2025-06-03', 'ru', '03.06.2025', '3 июня 2025'],
    ['2025-06-03', 'en', '03/06/2025', '3 June 2025'],
    // The last day of a year stays in it whatever the time zone.
    ['2024-12-31', 'ru', '31.12.2024', '31 декабря 2024'],
  ])('%s in %s', (key, lang, short, spoken) => {
    expect(dayLabel(key, lang)).toBe(short);
    expect(spokenDayLabel(key, lang)).toBe(spoken);
  });
});
