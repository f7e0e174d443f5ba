// The grid size that fits the window, shared by every card whose habit asks for "automatic".

export interface AutoGridSize {
  weeks: number;
  cell: number;
}

/** Below this width a window counts as a phone for cell sizes. */
export const PHONE_WIDTH = 560;
const CONTENT_MAX = 720;
/** The card's padding, the icon column and the grid's own margins. */
const CARD_CHROME = 62;

/** The space between cells of a given size. */
export function cellGap(cell: number): number {
  return Math.max(2, Math.round(cell / 4.5));
}

/** How many week columns of `cell` fit the window, between `minWeeks` and a year. */
export function weeksThatFit(windowWidth: number, cell: number, minWeeks: number): number {
  const available = Math.min(windowWidth, CONTENT_MAX) - CARD_CHROME;
  return Math.max(minWeeks, Math.min(52, Math.floor(available / (cell + cellGap(cell)))));
}

export function autoGridSize(windowWidth: number): AutoGridSize {
  const cell = windowWidth < PHONE_WIDTH ? 15 : 11;
  return { cell, weeks: weeksThatFit(windowWidth, cell, 8) };
}
