// The twelve habit colours and the tint rules every grid, icon and chart draws with. The
// colours' one home is the engine's table (core/include/vorenta/palette.hpp); the wasm build
// writes it for this module (constants.json).
import constants from '@engine/constants.json';
import { HABIT_DEFAULTS } from './habitDefaults';

export interface PaletteColor {
  readonly key: string;
  readonly base: string;
  /** The swatch's title; Russian in both languages. */
  readonly name: string;
}

/** In the order of the editor's swatches. */
export const PALETTE: readonly PaletteColor[] = constants.palette;

const baseByKey = new Map(PALETTE.map((color) => [color.key, color.base]));

/** A new habit's colour, which a key outside the palette draws as too. */
export const DEFAULT_HABIT_COLOR = baseByKey.get(HABIT_DEFAULTS.color)!;
/** The overview's streak leaders fall back to the interface accent instead. */
export const LEADER_FALLBACK_COLOR = '#45c08f';

/** A habit's colour; a key outside the palette draws as the default one. */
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
