// The header's date line: today in the locale's words, each word capitalised, and the day's
// progress when there is anything to count.

/** Capitalises the first letter of every word; figures stay as they are. */
export function capitalizeWords(text: string): string {
  return text.replace(
    /(^|[\s,.\-–—/])(\p{Ll})/gu,
    (_, before: string, letter: string) => before + letter.toLocaleUpperCase(),
  );
}

export function formatDate(date: Date, lang: string): string {
  const locale = lang === 'en' ? 'en-GB' : 'ru-RU';
  const text = new Intl.DateTimeFormat(locale, {
    weekday: 'long',
    day: 'numeric',
    month: 'long',
  }).format(date);
  return capitalizeWords(text);
}

export function dateLine(date: Date, lang: string, doneToday: number, active: number): string {
  const day = formatDate(date, lang);
  return active > 0 ? `${day} · ${doneToday} / ${active}` : day;
}
