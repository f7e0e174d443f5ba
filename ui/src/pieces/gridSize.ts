// The grid size that fits the window, shared by every card whose habit asks for "automatic".
// The widths here are the page's layout width: the window without a classic scrollbar.
import { isPhoneWidth } from '@kernel/breakpoint';

export interface AutoGridSize {
  weeks: number;
  cell: number;
}

const CONTENT_MAX = 720;
/** Everything beside the grid across the content column: the page's side padding (2 × 16),
 * the card's padding (2 × 16) and its border (2 × 1), as screens/main/main.css lays out the
 * card. */
const CARD_CHROME = 66;

/** The space between cells of a given size. */
export function cellGap(cell: number): number {
  return Math.max(2, Math.round(cell / 4.5));
}

/** How many week columns of `cell` fit the window, between `minWeeks` and a year. */
export function weeksThatFit(windowWidth: number, cell: number, minWeeks: number): number {
  const available = Math.min(windowWidth, CONTENT_MAX) - CARD_CHROME;
  return Math.max(minWeeks, Math.min(52, Math.floor(available / (cell + cellGap(cell)))));
}

/** The page's layout width: the window less a classic vertical scrollbar, if any. */
export function layoutWidth(): number {
  return document.documentElement.clientWidth || window.innerWidth;
}

export function autoGridSize(windowWidth: number): AutoGridSize {
  const cell = isPhoneWidth(windowWidth) ? 15 : 11;
  return { cell, weeks: weeksThatFit(windowWidth, cell, 8) };
}
