// Reordering the main list by dragging a card's handle, with a mouse, a pen or a finger (pointer
// events cover all three). While dragging, the card follows the pointer and the cards it passes
// make room; on release the habit is moved with the same store operation as the ▲ and ▼
// buttons, one place at a time, so the order stored is the one the buttons would have stored.
import type { MoveDirection } from '@kernel/store';

/**
 * Where a dragged card lands: the index among the rows whose places are given by their middles
 * (top to bottom, the dragged row's own included at `from`), for the dragged card's middle at
 * `middle`. It passes a row once its middle is beyond that row's middle.
 */
export function dropIndex(middles: readonly number[], from: number, middle: number): number {
  let index = from;
  while (index + 1 < middles.length && middle > middles[index + 1]!) index += 1;
  while (index - 1 >= 0 && middle < middles[index - 1]!) index -= 1;
  return index;
}

/**
 * Moves the habit one place at a time until it stands at `to` among the visible habits. The
 * buttons' move swaps with the neighbour in the full order, which a filter may hide, so a step
 * need not change the visible place; it stops when the place is reached or the habit stops
 * moving (at either end).
 */
export function moveTo(
  habitId: string,
  to: number,
  visibleIndex: () => number,
  move: (habitId: string, direction: MoveDirection) => void,
  limit: number,
): void {
  for (let steps = 0; steps < limit; steps += 1) {
    const at = visibleIndex();
    if (at < 0 || at === to) return;
    move(habitId, to < at ? -1 : 1);
  }
}

/** A drag of one row, from the press on its handle to the release. */
export interface RowDrag {
  pointerId: number;
  habitId: string;
  from: number;
  startY: number;
  startScroll: number;
  rows: HTMLElement[];
  middles: number[];
  /** Height of the dragged row plus the gap: how far the others move to make room. */
  room: number;
  to: number;
}

/** Begins a drag of row `from` among `rows`, measured as they stand. */
export function startDrag(
  rows: HTMLElement[],
  from: number,
  habitId: string,
  pointerId: number,
  clientY: number,
): RowDrag {
  const boxes = rows.map((row) => row.getBoundingClientRect());
  const gap = boxes.length > 1 ? boxes[1]!.top - boxes[0]!.bottom : 0;
  return {
    pointerId,
    habitId,
    from,
    startY: clientY,
    startScroll: window.scrollY,
    rows,
    middles: boxes.map((box) => box.top + window.scrollY + box.height / 2),
    room: boxes[from]!.height + gap,
    to: from,
  };
}

/** Follows the pointer: the dragged row moves with it, the rows it passed make room. */
export function followPointer(drag: RowDrag, clientY: number): void {
  const offset = clientY - drag.startY + (window.scrollY - drag.startScroll);
  drag.to = dropIndex(drag.middles, drag.from, drag.middles[drag.from]! + offset);
  drag.rows.forEach((row, index) => {
    let shift = 0;
    if (index === drag.from) shift = offset;
    else if (index > drag.from && index <= drag.to) shift = -drag.room;
    else if (index < drag.from && index >= drag.to) shift = drag.room;
    row.style.transform = shift === 0 ? '' : `translateY(${shift}px)`;
  });
}

/** Puts every row back in its place (the store's order then redraws them). */
export function endDrag(drag: RowDrag): void {
  for (const row of drag.rows) row.style.transform = '';
}
