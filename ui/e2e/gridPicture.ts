// Reads a card's grid picture back as the browser draws it: every day's square with its place,
// size and paint, and today's outline. Each square of a path starts with its own absolute move;
// each is measured on its own, by the browser, as a path of that one square.
import type { Locator } from 'playwright-core';

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface DrawnCell extends Box {
  /** The path's state class: empty, done, skip or partial. */
  state: string;
  /** The computed fill, as getComputedStyle gives it ("rgb(…)", "rgba(…)"). */
  fill: string;
}

export interface DrawnGrid {
  /** Ordered by week, then by day within the week. */
  cells: DrawnCell[];
  /** Today's outline, out to the outer edge of its stroke; null when the grid has none. */
  today: Box | null;
  /** The picture's own box. */
  picture: Box;
}

/** The grid picture inside `scope` (a card), in page coordinates. */
export function drawnGrid(scope: Locator): Promise<DrawnGrid> {
  return scope.locator('.grid-cells.picture svg').evaluate((svg) => {
    const boxOf = (rect: DOMRect) => ({
      x: rect.x,
      y: rect.y,
      width: rect.width,
      height: rect.height,
    });
    const cells = [];
    for (const path of svg.querySelectorAll<SVGPathElement>('path.cells')) {
      const state = [...path.classList].find((name) => name !== 'cells') ?? '';
      const style = getComputedStyle(path);
      // A square drawn with a stroke reaches half the stroke's width past its geometry.
      const reach = style.stroke === 'none' ? 0 : parseFloat(style.strokeWidth) / 2;
      for (const square of path.getAttribute('d')!.split(/(?=M)/)) {
        const probe = document.createElementNS('http://www.w3.org/2000/svg', 'path');
        probe.setAttribute('d', square);
        svg.appendChild(probe);
        const box = probe.getBoundingClientRect();
        probe.remove();
        cells.push({
          x: box.x - reach,
          y: box.y - reach,
          width: box.width + 2 * reach,
          height: box.height + 2 * reach,
          state,
          fill: style.fill,
        });
      }
    }
    cells.sort((a, b) => a.x - b.x || a.y - b.y);
    const outline = svg.querySelector<SVGRectElement>('rect.today');
    let today = null;
    if (outline) {
      // A rectangle's box is its geometry; the stroke reaches half its width further out.
      const half = parseFloat(getComputedStyle(outline).strokeWidth) / 2;
      const box = outline.getBoundingClientRect();
      today = {
        x: box.x - half,
        y: box.y - half,
        width: box.width + 2 * half,
        height: box.height + 2 * half,
      };
    }
    return { cells, today, picture: boxOf(svg.getBoundingClientRect()) };
  });
}

/** The drawn cell that today's outline goes round. */
export function todayCell(grid: DrawnGrid): DrawnCell {
  const { today } = grid;
  if (!today) throw new Error('the grid has no outline for today');
  const cx = today.x + today.width / 2;
  const cy = today.y + today.height / 2;
  const cell = grid.cells.find(
    (c) => Math.abs(c.x + c.width / 2 - cx) < 0.5 && Math.abs(c.y + c.height / 2 - cy) < 0.5,
  );
  if (!cell) throw new Error("no drawn cell under today's outline");
  return cell;
}

/** The distinct left edges of the drawn cells: one per week column. */
export function columns(grid: DrawnGrid): number[] {
  return [...new Set(grid.cells.map((cell) => Math.round(cell.x * 100) / 100))];
}
