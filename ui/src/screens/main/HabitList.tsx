// The list of visible habits, each card with its pair of move buttons beside it. The buttons
// sit outside the card so that pressing them never opens the detail screen.
import { Component, type RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { HabitCard } from './HabitCard';
import { forHabit, type TranslationTable } from '@kernel/i18n';
import { endDrag, followPointer, startDrag, type RowDrag } from './dragOrder';
import type { MoveDirection } from '@kernel/store';
import type { Habit, Settings } from '@kernel/types';
import { cellGap, type AutoGridSize } from '@pieces/gridSize';

export interface HabitListProps {
  t: TranslationTable;
  habits: readonly Habit[];
  /** Changes whenever the habit's record or its days change. */
  revision: (habitId: string) => number;
  settings: Settings;
  grid: AutoGridSize;
  today: string;
  onOpen: (habitId: string) => void;
  onMove: (habitId: string, direction: MoveDirection) => void;
  /** Moves the habit, as the move buttons do, to this place among the visible habits. */
  onReorder: (habitId: string, to: number) => void;
}

/**
 * Marks the frame that first shows the list's cards, once it has been produced: a message posted
 * from that frame's callbacks arrives after it. The benchmarks read it as "main list painted".
 */
function markFirstPaint(): void {
  if (performance.getEntriesByName('vorenta:list-painted').length > 0) return;
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      performance.mark('vorenta:list-painted');
      channel.port1.close();
    };
    channel.port2.postMessage(null);
  });
}

/** No card is shorter than this (padding, the top row and the gap below it, without a grid). */
const CARD_MIN_HEIGHT = 100;

/**
 * The least height of a card: with grids shown, its seven rows of cells too, since no habit's
 * cells are smaller than the automatic size (the larger cell classes only grow them).
 */
function leastCardHeight(showGrid: boolean, grid: AutoGridSize): number {
  return CARD_MIN_HEIGHT + (showGrid ? 7 * grid.cell + 6 * cellGap(grid.cell) : 0);
}

/** How many cards the list's first drawing can show in the window, however short they are. */
function cardsInWindow(leastHeight: number): number {
  return Math.ceil((window.scrollY + window.innerHeight) / leastHeight) + 1;
}

/**
 * True from the frame after the first paint: a timer set from the next frame's callbacks runs
 * once that frame has been produced.
 */
function usePainted(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setPainted(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);
  return painted;
}

/**
 * The height a card not yet drawn is taken to have: the tallest card drawn so far, at least
 * `least`. Cards out of view are not laid out (content-visibility), so a jump to the end of the
 * list lands where their estimated heights put it; an estimate too small would leave the last
 * card under the narrow layout's floating button once they are drawn, one too large only
 * shortens the page as they are drawn, and the scroll position follows to the real end.
 */
function useCardEstimate(list: RefObject<HTMLElement>, cards: number, least: number): number {
  const [tallest, setTallest] = useState({ least, height: 0 });
  // A new least height (another grid size) starts over: the cards drawn so far are redrawn.
  const current = tallest.least === least ? tallest.height : 0;
  useLayoutEffect(() => {
    const element = list.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => {
      let height = 0;
      for (const entry of entries) {
        height = Math.max(height, entry.borderBoxSize[0]?.blockSize ?? 0);
      }
      setTallest((shown) =>
        shown.least === least && shown.height >= height
          ? shown
          : {
              least,
              height: Math.ceil(Math.max(height, shown.least === least ? shown.height : 0)),
            },
      );
    });
    for (const card of element.querySelectorAll('.habit-card')) observer.observe(card);
    return () => observer.disconnect();
  }, [list, cards, least]);
  return Math.max(least, current);
}

/**
 * Dragging rows by their handles. The drag moves the rows' elements directly (no redraw while
 * it lasts); the release hands the new place to the list's owner, and Escape or a cancelled
 * pointer puts everything back.
 */
function useRowDrag(
  list: RefObject<HTMLElement>,
  props: HabitListProps,
): (event: PointerEvent, habitId: string) => void {
  const latest = useRef(props);
  latest.current = props;
  const drag = useRef<RowDrag | null>(null);
  const stop = useRef<() => void>(() => {});
  useEffect(() => () => stop.current(), []);

  return (event, habitId) => {
    if (drag.current || !list.current || (event.pointerType === 'mouse' && event.button !== 0)) {
      return;
    }
    const handle = event.currentTarget as HTMLElement;
    const rows = [...list.current.querySelectorAll<HTMLElement>(':scope > .habit-row')];
    const from = latest.current.habits.findIndex((habit) => habit.id === habitId);
    if (from < 0 || from >= rows.length) return;
    event.preventDefault();
    const current = startDrag(rows, from, habitId, event.pointerId, event.clientY);
    drag.current = current;
    rows[from]!.classList.add('dragging');
    list.current.classList.add('reordering');
    handle.setPointerCapture(event.pointerId);

    const onMove = (move: PointerEvent) => {
      if (move.pointerId !== current.pointerId) return;
      // Near the window's edges the page scrolls along, so a long list can be crossed.
      const edge = 48;
      if (move.clientY < edge) window.scrollBy(0, -12);
      else if (move.clientY > window.innerHeight - edge) window.scrollBy(0, 12);
      followPointer(current, move.clientY);
    };
    const finish = (keep: boolean) => {
      handle.removeEventListener('pointermove', onMove);
      handle.removeEventListener('pointerup', onUp);
      handle.removeEventListener('pointercancel', onCancel);
      document.removeEventListener('keydown', onKey, true);
      endDrag(current);
      rows[from]!.classList.remove('dragging');
      list.current?.classList.remove('reordering');
      drag.current = null;
      stop.current = () => {};
      if (keep && current.to !== current.from) latest.current.onReorder(habitId, current.to);
    };
    const onUp = (up: PointerEvent) => {
      if (up.pointerId !== current.pointerId) return;
      followPointer(current, up.clientY);
      finish(true);
    };
    const onCancel = () => finish(false);
    const onKey = (key: KeyboardEvent) => {
      if (key.key !== 'Escape') return;
      // Only the drag ends: an open dialog does not hear this Escape.
      key.stopPropagation();
      finish(false);
    };
    handle.addEventListener('pointermove', onMove);
    handle.addEventListener('pointerup', onUp);
    handle.addEventListener('pointercancel', onCancel);
    document.addEventListener('keydown', onKey, true);
    stop.current = () => finish(false);
  };
}

export function HabitList(props: HabitListProps) {
  const { habits } = props;
  // The list's first drawing holds only the cards that can be in the window; the rest follow
  // once it has been painted, so the start draws what is seen first. Read once: cards added
  // later are drawn at once. Each card's grid counts: a drawing of nine cards of five-year
  // grids, where four fit the window, took WebKitGTK 40 ms longer to lay out and paint.
  const firstDrawing = useRef(
    cardsInWindow(leastCardHeight(props.settings.showCardGrid, props.grid)),
  );
  const shown = usePainted() ? habits : habits.slice(0, firstDrawing.current);
  useLayoutEffect(markFirstPaint, []);
  const list = useRef<HTMLDivElement>(null);
  const estimate = useCardEstimate(
    list,
    shown.length,
    leastCardHeight(props.settings.showCardGrid, props.grid),
  );
  const onHandleDown = useRowDrag(list, props);
  return (
    <div class="habit-list" ref={list} style={{ '--card-estimate': `${estimate}px` }}>
      {shown.map((habit, index) => (
        <HabitRow
          key={habit.id}
          list={props}
          habit={habit}
          revision={props.revision(habit.id)}
          first={index === 0}
          last={index === habits.length - 1}
          onHandleDown={onHandleDown}
        />
      ))}
    </div>
  );
}

interface HabitRowProps {
  list: HabitListProps;
  habit: Habit;
  revision: number;
  first: boolean;
  last: boolean;
  onHandleDown: (event: PointerEvent, habitId: string) => void;
}

function sameSettings(a: Settings, b: Settings): boolean {
  if (a === b) return true;
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

/**
 * One row. Every store change hands out fresh habit records, so the row compares what the card
 * draws from instead: the habit's revision, its place, the texts, settings, grid and day.
 */
class HabitRow extends Component<HabitRowProps> {
  override shouldComponentUpdate(next: HabitRowProps): boolean {
    const now = this.props;
    return (
      next.revision !== now.revision ||
      next.habit.id !== now.habit.id ||
      next.first !== now.first ||
      next.last !== now.last ||
      next.list.t !== now.list.t ||
      next.list.today !== now.list.today ||
      next.list.grid.weeks !== now.list.grid.weeks ||
      next.list.grid.cell !== now.list.grid.cell ||
      !sameSettings(next.list.settings, now.list.settings)
    );
  }

  override render() {
    const { list, habit, first, last } = this.props;
    const { t } = list;
    // Handlers read the latest list through props at click time.
    return (
      <div class="habit-row">
        <HabitCard
          habit={habit}
          settings={list.settings}
          autoWeeks={list.grid.weeks}
          autoCell={list.grid.cell}
          onOpen={() => this.props.list.onOpen(habit.id)}
        />
        <div class="move-btns">
          {/* For a pointer or a finger; the keyboard moves a habit with the two buttons. */}
          <span
            class="drag-handle"
            title={t.dragToReorder}
            aria-hidden="true"
            data-testid="drag-handle"
            onPointerDown={(event) => this.props.onHandleDown(event, habit.id)}
          >
            ⠿
          </span>
          <button
            type="button"
            class="icon-btn small"
            title={t.moveUp}
            aria-label={forHabit(t, habit.name, t.moveUp)}
            disabled={first}
            onClick={() => this.props.list.onMove(habit.id, -1)}
          >
            ▲
          </button>
          <button
            type="button"
            class="icon-btn small"
            title={t.moveDown}
            aria-label={forHabit(t, habit.name, t.moveDown)}
            disabled={last}
            onClick={() => this.props.list.onMove(habit.id, 1)}
          >
            ▼
          </button>
        </div>
      </div>
    );
  }
}
