// The twelve habit colours and the tint rules every grid, icon and chart draws with.

export interface PaletteColor {
  readonly key: string;
  readonly base: string;
  /** The swatch's title; Russian in both languages. */
  readonly name: string;
}

/** In the order of the editor's swatches. */
export const PALETTE: readonly PaletteColor[] = [
  { key: 'teal', base: '#2dd4a8', name: 'Мята' },
  { key: 'green', base: '#7cc46b', name: 'Трава' },
  { key: 'sky', base: '#5db4e8', name: 'Небо' },
  { key: 'blue', base: '#6f8ef7', name: 'Василёк' },
  { key: 'violet', base: '#a78bfa', name: 'Лаванда' },
  { key: 'pink', base: '#ef79b8', name: 'Пион' },
  { key: 'red', base: '#ef6e6e', name: 'Рябина' },
  { key: 'orange', base: '#f29e57', name: 'Облепиха' },
  { key: 'yellow', base: '#e8c552', name: 'Мёд' },
  { key: 'sand', base: '#cdb88f', name: 'Песок' },
  { key: 'graphite', base: '#9aa7b4', name: 'Графит' },
  { key: 'cocoa', base: '#b58a6f', name: 'Какао' },
];

export const DEFAULT_HABIT_COLOR = '#2dd4a8';
/** The overview's streak leaders fall back to the interface accent instead. */
export const LEADER_FALLBACK_COLOR = '#45c08f';

const baseByKey = new Map(PALETTE.map((color) => [color.key, color.base]));

/** A habit's colour; a key outside the palette draws as teal. */
export function habitColor(key: string | undefined, fallback = DEFAULT_HABIT_COLOR): string {
  return (key !== undefined && baseByKey.get(key)) || fallback;
}

/** Fixed tint suffixes: two alpha digits appended to a six-digit base colour. */
export const TINT = {
  iconBox: '1c',
  leaderTile: '22',
  shareTile: '26',
  sharePartial: '66',
} as const;

export function tint(base: string, alphaDigits: string): string {
  return base + alphaDigits;
}

/** Opacity of a partly reached day: 0.25 plus 0.6 of the share reached, at most 0.85. */
export function partialAlpha(value: number, targetValue: number): number {
  return Math.min(0.85, 0.25 + (0.6 * value) / targetValue);
}

/** The partial-day tint: base colour plus round(q·255) as two lower-case hex digits. */
export function partialTint(base: string, value: number, targetValue: number): string {
  const alpha = Math.round(partialAlpha(value, targetValue) * 255);
  return base + alpha.toString(16).padStart(2, '0');
}
