import type { textsRu } from './ru';

export type TextKey = keyof typeof textsRu;
/** A flat map from key to text; both languages have exactly the same keys. */
export type TranslationTable = { readonly [K in TextKey]: string };
