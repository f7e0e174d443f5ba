// The two translation tables and the lookup rules.
import { textsEn } from './en';
import { textsRu } from './ru';
import type { TranslationTable } from './types';

export { textsEn, textsRu };
export type { TextKey, TranslationTable } from './types';

/** English for exactly "en"; Russian for every other value, an absent one included. */
export function textsFor(lang: string | undefined | null): TranslationTable {
  return lang === 'en' ? textsEn : textsRu;
}

/** Replaces the first occurrence of each "{name}" placeholder with its value. */
export function fill(text: string, values: Record<string, string | number>): string {
  let out = text;
  for (const [name, value] of Object.entries(values)) {
    out = out.replace(`{${name}}`, () => String(value));
  }
  return out;
}

/**
 * A control's accessible name with its habit: "Пить воду: выполнено сегодня". The action keeps
 * its table text, its first letter lowered to run on after the name.
 */
export function forHabit(t: TranslationTable, name: string, action: string): string {
  return fill(t.habitAction, { name, action: action.charAt(0).toLowerCase() + action.slice(1) });
}
