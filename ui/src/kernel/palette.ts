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

/** A six-digit colour "#rrggbb" followed by an alpha byte in lower-case hex. The alpha of a
 * partly reached day is the engine's (each grid cell carries it); the fixed ones are below. */
export function withAlpha(colour: string, alpha: number): string {
  return colour + alpha.toString(16).padStart(2, '0');
}

/** Fixed alpha bytes of habit-colour tints. */
export const ALPHA = {
  iconBox: 0x1c,
  leaderTile: 0x22,
  shareTile: 0x26,
} as const;
