// The weeks-by-seven day grid of one habit. It only paints: the state and tint of every cell
// come from the engine's grid cells; here they become colours, tooltips and labels.
import { memo } from './memo';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { addDaysToKey, monthShortNames, weekdayShortNames } from '@kernel/calendarNames';
import { DayState, type GridCells } from '@kernel/engineTypes';
import { fill, textsFor, type TranslationTable } from '@kernel/i18n';
import { withAlpha } from '@kernel/palette';
import { dayLabel } from './dayLabel';
import { cellGap } from './gridSize';

/** A grid as the engine computes it: cell i is day startKey + i, column i ÷ 7, row i mod 7. */
export type GridCellsView = Pick<
  GridCells,
  'startKey' | 'todayIndex' | 'weeks' | 'states' | 'alpha'
>;

export interface ProgressGridProps {
  /** Names the grid for assistive technology. */
  habitName: string;
  /**
   * The current streak as the screen shows it ("12 дн."). With it the grid is named by what it
   * shows, in one sentence: the done days of the last week and the streak.
   */
  streak?: string;
  /** The habit's six-digit colour. */
  accent: string;
  cells: GridCellsView;
  cell?: number;
  weekStartsMonday?: boolean;
  labels?: boolean;
  lang?: string;
  onDayClick?: (day: string) => void;
}

/**
 * The class that paints a cell of each state; a partial cell is painted by its own alpha
 * colour instead. Classes rather than a style per cell keep a year of cells cheap to build,
 * restyle and paint.
 */
const STATE_CLASS: Readonly<Record<number, string>> = {
  [DayState.done]: 'cell done',
  [DayState.partial]: 'cell',
  [DayState.skip]: 'cell skip',
  [DayState.future]: 'cell future',
  [DayState.rest]: 'cell rest',
};

/** The colour a cell shows: the accent, the accent with alpha, a theme colour or nothing. */
export function cellColor(state: number, alpha: number, accent: string): string {
  switch (state) {
    case DayState.done:
      return accent;
    case DayState.partial:
      return withAlpha(accent, alpha);
    case DayState.skip:
      return 'var(--cell-skip)';
    case DayState.future:
    case DayState.rest:
      return 'transparent';
    default:
      return 'var(--cell-empty)';
  }
}

/** The cell element under an event, with its index in the grid, or null. */
function cellAt(
  grid: Element,
  target: EventTarget | null,
): { cell: HTMLElement; index: number } | null {
  if (!(target instanceof HTMLElement) || target.parentElement !== grid) return null;
  return { cell: target, index: Array.prototype.indexOf.call(grid.children, target) };
}

/** What a day's state is called for assistive technology. */
function stateText(t: TranslationTable, state: number): string {
  if (state === DayState.done) return t.dayDone;
  if (state === DayState.partial) return t.dayPartial;
  if (state === DayState.skip) return t.daySkipped;
  if (state === DayState.rest) return t.dayNotDue;
  return t.dayEmpty;
}

/** Cells a key moves by: rows are consecutive days, columns weeks. */
const KEY_STEP: Readonly<Record<string, number>> = {
  ArrowUp: -1,
  ArrowDown: 1,
  ArrowLeft: -7,
  ArrowRight: 7,
};

/**
 * The keyboard's place in a clickable grid: one tab stop (the active cell, today at first),
 * arrow keys move by day and week within the days up to today, Enter or Space opens the day.
 * The place is kept as days before today, so it stays on its day when the grid's length changes.
 */
function useActiveCell(todayIndex: number) {
  const [daysBack, setDaysBack] = useState(0);
  const focusActive = useRef(false);
  const current = todayIndex - Math.min(Math.max(daysBack, 0), todayIndex);
  const moveTo = (index: number): void => setDaysBack(todayIndex - index);
  const onKeyDown = (event: KeyboardEvent, open: (index: number) => void): void => {
    const step = KEY_STEP[event.key];
    if (step !== undefined) {
      event.preventDefault();
      const next = current + step;
      if (next < 0 || next > todayIndex) return;
      focusActive.current = true;
      moveTo(next);
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open(current);
    }
  };
  return { current, moveTo, focusActive, onKeyDown };
}

const WEEKDAY_COLUMN = 18;
const WEEKDAY_GAP = 4;

/** "Пить воду: 5 из последних 7 дней, серия 12 дн." */
function gridSummary(lang: string, name: string, cells: GridCellsView, streak: string): string {
  const days = 7;
  let done = 0;
  for (let i = Math.max(0, cells.todayIndex - days + 1); i <= cells.todayIndex; i += 1) {
    if (cells.states[i] === DayState.done) done += 1;
  }
  return fill(textsFor(lang).gridSummary, { name, done, days, streak });
}

function ProgressGridView({
  habitName,
  streak,
  accent,
  cells,
  cell = 11,
  weekStartsMonday = true,
  labels = false,
  lang = 'ru',
  onDayClick,
}: ProgressGridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const gap = cellGap(cell);
  const weeks = cells.weeks;
  const count = weeks * 7;

  // Opens on the current week, and again whenever the number of weeks changes. The scroll
  // waits for the page's own layout (a resize observer hears of it before the paint): reading
  // the width here would lay the page out once per grid, including grids out of view.
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const toCurrentWeek = () => {
      element.scrollLeft = element.scrollWidth;
    };
    if (typeof ResizeObserver === 'undefined') {
      toCurrentWeek();
      return;
    }
    const observer = new ResizeObserver(() => {
      toCurrentWeek();
      observer.disconnect();
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [weeks]);

  const dayOf = (index: number): string => addDaysToKey(cells.startKey, index);
  const isFuture = (index: number): boolean => cells.states[index] === DayState.future;

  const clickable = onDayClick !== undefined;
  const keyboard = useActiveCell(Math.min(cells.todayIndex, count - 1));
  const gridRef = useRef<HTMLDivElement>(null);
  // Focus follows the keyboard at once, before the next key can arrive.
  useLayoutEffect(() => {
    if (!keyboard.focusActive.current) return;
    keyboard.focusActive.current = false;
    (gridRef.current?.children[keyboard.current] as HTMLElement | undefined)?.focus();
  }, [keyboard.current]);

  const items = new Array(count);
  for (let i = 0; i < count; i += 1) {
    const state = cells.states[i] ?? DayState.empty;
    let classes = STATE_CLASS[state] ?? 'cell';
    if (i === cells.todayIndex) classes += ' today';
    if (clickable && state !== DayState.future) classes += ' clickable';
    const background =
      state === DayState.partial
        ? { background: cellColor(state, cells.alpha[i] ?? 0, accent) }
        : undefined;
    items[i] =
      clickable && i === keyboard.current ? (
        <div
          class={classes}
          style={background}
          role="button"
          tabIndex={0}
          aria-label={`${dayLabel(dayOf(i), lang)}: ${stateText(textsFor(lang), state)}`}
        />
      ) : (
        <div class={classes} style={background} />
      );
  }

  // A cell's day is worked out from its place only when the pointer reaches it: a year of
  // cells then carries no tooltip or day attribute of its own.
  const grid = (
    <div
      ref={gridRef}
      class="grid-cells"
      role={clickable ? 'group' : 'img'}
      aria-label={streak === undefined ? habitName : gridSummary(lang, habitName, cells, streak)}
      style={{
        '--grid-accent': accent,
        gridTemplateRows: `repeat(7, ${cell}px)`,
        gridAutoColumns: `${cell}px`,
        gap: `${gap}px`,
      }}
      onMouseOver={(event) => {
        // Worked out on every visit, so a title never outlives the day its cell showed.
        const hit = cellAt(event.currentTarget, event.target);
        if (!hit) return;
        if (isFuture(hit.index)) hit.cell.removeAttribute('title');
        else hit.cell.title = dayOf(hit.index);
      }}
      onClick={
        clickable
          ? (event) => {
              const hit = cellAt(event.currentTarget, event.target);
              if (!hit || isFuture(hit.index)) return;
              keyboard.moveTo(hit.index);
              onDayClick(dayOf(hit.index));
            }
          : undefined
      }
      onKeyDown={
        clickable
          ? (event) =>
              keyboard.onKeyDown(event, (index) => {
                if (!isFuture(index)) onDayClick(dayOf(index));
              })
          : undefined
      }
    >
      {items}
    </div>
  );

  if (!labels) {
    return (
      <div class="progress-grid" ref={scroller}>
        {grid}
      </div>
    );
  }

  const months = monthShortNames(lang);
  const monthLabels = [];
  for (let column = 0; column < weeks; column += 1) {
    let label = '';
    for (let row = 0; row < 7; row += 1) {
      const key = dayOf(column * 7 + row);
      if (key.endsWith('-01')) label = months[Number(key.slice(5, 7)) - 1]!;
    }
    monthLabels.push(
      <span key={column} class="grid-month" style={{ width: `${cell}px` }}>
        {label}
      </span>,
    );
  }
  const weekdays = weekdayShortNames(lang, weekStartsMonday);

  return (
    <div class="progress-grid labelled" ref={scroller}>
      <div
        class="grid-months"
        aria-hidden="true"
        style={{ gap: `${gap}px`, marginLeft: `${WEEKDAY_COLUMN + WEEKDAY_GAP}px` }}
      >
        {monthLabels}
      </div>
      <div class="grid-body" style={{ gap: `${WEEKDAY_GAP}px` }}>
        <div
          class="grid-weekdays"
          aria-hidden="true"
          style={{
            width: `${WEEKDAY_COLUMN}px`,
            gridTemplateRows: `repeat(7, ${cell}px)`,
            gap: `${gap}px`,
          }}
        >
          {weekdays.map((name, row) => (
            <span key={row}>{row % 2 === 0 ? name : ''}</span>
          ))}
        </div>
        {grid}
      </div>
    </div>
  );
}

/** Re-renders only when its inputs change: a list may hold thirty of them at a year each. */
export const ProgressGrid = memo(ProgressGridView);
