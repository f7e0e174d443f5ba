// The weeks-by-seven day grid of one habit. It only paints: the state and tint of every cell
// come from the engine's grid cells; here they become colours, tooltips and labels. A grid that
// only shows (a card's) is one picture: an SVG with one path per colour. A grid whose days open
// (the detail's history) keeps an element per day, one of them in the tab order.
import { memo } from './memo';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { addDaysToKey, monthShortNames, weekdayShortNames } from '@kernel/calendarNames';
import { DayState, type GridCells } from '@kernel/engine';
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

/** The corner radius of a cell, and the room around the cells for today's outline. */
const CELL_RADIUS = 3;
const OUTLINE_ROOM = 2;
/** Today's outline: 1.5 px wide, 0.5 px off the cell (its middle line 1.25 px off). */
const OUTLINE_WIDTH = 1.5;
const OUTLINE_OFFSET = 0.5;

/**
 * A day's square in a path, from its top left corner. An opaque square is its middle drawn with
 * a stroke as wide as two corner radii and round joins: the stroke's outer edge is exactly the
 * rounded square, in a quarter of the text of arcs. A translucent one (a partly reached day)
 * would show the stroke over the fill darker, so it is traced with arcs instead.
 */
function squarePath(size: number, translucent: boolean): (x: number, y: number) => string {
  const r = Math.min(CELL_RADIUS, size / 2);
  const side = size - 2 * r;
  if (!translucent) {
    const tail = `h${side}v${side}h-${side}z`;
    return (x, y) => `M${x + r} ${y + r}${tail}`;
  }
  const arc = `a${r} ${r} 0 0 1`;
  const tail = `h${side}${arc} ${r} ${r}v${side}${arc} -${r} ${r}h-${side}${arc} -${r} -${r}v-${side}${arc} ${r} -${r}z`;
  return (x, y) => `M${x + r} ${y}${tail}`;
}

/** Fill classes of the picture's paths by day state; partial days are painted by their alpha. */
const PICTURE_CLASS: Readonly<Record<number, string>> = {
  [DayState.empty]: 'empty',
  [DayState.done]: 'done',
  [DayState.skip]: 'skip',
};

/**
 * The grid as one SVG: every day up to today is a rounded square in a path of its colour, each
 * starting with its own absolute move (squarePath). Future days are left out, as the element grid leaves
 * them transparent. The picture reaches OUTLINE_ROOM past the cells, so today's outline stays
 * inside it.
 */
function GridPicture({
  cells,
  accent,
  cell,
}: {
  cells: GridCellsView;
  accent: string;
  cell: number;
}) {
  const pitch = cell + cellGap(cell);
  const opaque = squarePath(cell, false);
  const translucent = squarePath(cell, true);
  const radius = Math.min(CELL_RADIUS, cell / 2);
  // By fill: a state's class, or a partial day's own colour.
  const paths = new Map<string, { partial: boolean; parts: string[] }>();
  const count = cells.weeks * 7;
  for (let i = 0; i < count; i += 1) {
    const state = cells.states[i] ?? DayState.empty;
    if (state === DayState.future) continue;
    const partial = state === DayState.partial;
    const key = partial
      ? cellColor(state, cells.alpha[i] ?? 0, accent)
      : (PICTURE_CLASS[state] ?? 'empty');
    let path = paths.get(key);
    if (!path) paths.set(key, (path = { partial, parts: [] }));
    path.parts.push((partial ? translucent : opaque)(Math.floor(i / 7) * pitch, (i % 7) * pitch));
  }
  const width = cells.weeks * pitch - cellGap(cell) + 2 * OUTLINE_ROOM;
  const height = 7 * pitch - cellGap(cell) + 2 * OUTLINE_ROOM;
  const today = cells.todayIndex;
  const around = OUTLINE_OFFSET + OUTLINE_WIDTH / 2;
  return (
    <svg
      width={width}
      height={height}
      viewBox={`${-OUTLINE_ROOM} ${-OUTLINE_ROOM} ${width} ${height}`}
      aria-hidden="true"
    >
      {[...paths].map(([key, { partial, parts }]) =>
        partial ? (
          <path key={key} class="cells partial" fill={key} d={parts.join('')} />
        ) : (
          <path key={key} class={`cells ${key}`} stroke-width={2 * radius} d={parts.join('')} />
        ),
      )}
      {today >= 0 && today < count && (
        <rect
          class="today"
          x={Math.floor(today / 7) * pitch - around}
          y={(today % 7) * pitch - around}
          width={cell + 2 * around}
          height={cell + 2 * around}
          rx={radius + around}
          stroke-width={OUTLINE_WIDTH}
        />
      )}
    </svg>
  );
}

/** The day index under a point of the picture, or null in a gap or past the cells. */
function pictureIndexAt(picture: Element, x: number, y: number, cell: number): number | null {
  const box = picture.getBoundingClientRect();
  const pitch = cell + cellGap(cell);
  const left = x - box.left - OUTLINE_ROOM;
  const top = y - box.top - OUTLINE_ROOM;
  const column = Math.floor(left / pitch);
  const row = Math.floor(top / pitch);
  if (left < 0 || top < 0 || row > 6) return null;
  if (left - column * pitch >= cell || top - row * pitch >= cell) return null;
  return column * 7 + row;
}

interface DayCellsProps {
  name: string;
  accent: string;
  cells: GridCellsView;
  cell: number;
  lang: string;
  onDayClick: (day: string) => void;
}

/**
 * The grid whose days open: an element per day, each clickable up to today, the active one in
 * the tab order and named by its date and state.
 */
function DayCells({ name, accent, cells, cell, lang, onDayClick }: DayCellsProps) {
  const count = cells.weeks * 7;
  const dayOf = (index: number): string => addDaysToKey(cells.startKey, index);
  const isFuture = (index: number): boolean => cells.states[index] === DayState.future;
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
    if (state !== DayState.future) classes += ' clickable';
    const background =
      state === DayState.partial
        ? { background: cellColor(state, cells.alpha[i] ?? 0, accent) }
        : undefined;
    items[i] =
      i === keyboard.current ? (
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
  const gap = cellGap(cell);
  return (
    <div
      ref={gridRef}
      class="grid-cells"
      role="group"
      aria-label={name}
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
      onClick={(event) => {
        const hit = cellAt(event.currentTarget, event.target);
        if (!hit || isFuture(hit.index)) return;
        keyboard.moveTo(hit.index);
        onDayClick(dayOf(hit.index));
      }}
      onKeyDown={(event) =>
        keyboard.onKeyDown(event, (index) => {
          if (!isFuture(index)) onDayClick(dayOf(index));
        })
      }
    >
      {items}
    </div>
  );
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
  const gridName = streak === undefined ? habitName : gridSummary(lang, habitName, cells, streak);

  const grid =
    onDayClick === undefined ? (
      <div
        class="grid-cells picture"
        role="img"
        aria-label={gridName}
        style={{ '--grid-accent': accent }}
        onMouseMove={(event) => {
          // Worked out on every move, so a title never outlives the day under the pointer.
          const index = pictureIndexAt(event.currentTarget, event.clientX, event.clientY, cell);
          if (index === null || index >= count || isFuture(index)) {
            event.currentTarget.removeAttribute('title');
          } else {
            event.currentTarget.title = dayOf(index);
          }
        }}
      >
        <GridPicture cells={cells} accent={accent} cell={cell} />
      </div>
    ) : (
      <DayCells
        name={gridName}
        accent={accent}
        cells={cells}
        cell={cell}
        lang={lang}
        onDayClick={onDayClick}
      />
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
