// The size of a card's grid: the automatic size, unless the habit asks for its own period or a
// larger cell class.
import { isPhoneWidth } from '@kernel/breakpoint';
import { weeksThatFit, type AutoGridSize } from '@pieces/gridSize';

/** Cell sizes of the larger classes: [phone, wide]. "m" (and anything else) is automatic. */
const CELL_CLASSES: Readonly<Record<string, readonly [number, number]>> = {
  l: [20, 15],
  xl: [26, 20],
};

export function cardGridSize(
  habit: { gridWeeks: number; gridCell: string },
  auto: AutoGridSize,
  windowWidth: number,
): AutoGridSize {
  const sizes = CELL_CLASSES[habit.gridCell];
  const cell = sizes ? sizes[isPhoneWidth(windowWidth) ? 0 : 1] : auto.cell;
  const stored = Number.isFinite(habit.gridWeeks) ? Math.floor(habit.gridWeeks) : 0;
  if (stored > 0) return { weeks: stored, cell };
  // A card's own cell size may leave room for only a few weeks: 4 at least, not the 8 of the
  // automatic size.
  if (cell !== auto.cell) return { weeks: weeksThatFit(windowWidth, cell, 4), cell };
  return auto;
}
