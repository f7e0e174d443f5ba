// The weeks-by-seven day grid of one habit. It only paints: the state and tint of every cell
// come from the engine's grid cells; here they become colours, tooltips and labels.
import { memo } from 'preact/compat';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { addDaysToKey, monthShortNames, weekdayShortNames } from '../calendarNames';
import { DayState, withAlpha, type GridCells } from '../engine';
import { cellGap } from '../shell/gridSize';

/** A grid as the engine computes it: cell i is day startKey + i, column i ÷ 7, row i mod 7. */
export type GridCellsView = Pick<GridCells, 'startKey' | 'todayIndex' | 'weeks' | 'states' | 'alpha'>;

export interface ProgressGridProps {
  /** Names the grid for assistive technology. */
  habitName: string;
  /** The habit's six-digit colour. */
  accent: string;
  cells: GridCellsView;
  cell?: number;
  weekStartsMonday?: boolean;
  labels?: boolean;
  lang?: string;
  onDayClick?: (day: string) => void;
}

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

const WEEKDAY_COLUMN = 18;
const WEEKDAY_GAP = 4;

function ProgressGridView({
  habitName,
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

  // Opens on the current week, and again whenever the number of weeks changes.
  useLayoutEffect(() => {
    const element = scroller.current;
    if (element) element.scrollLeft = element.scrollWidth;
  }, [weeks]);

  const days: string[] = new Array<string>(count);
  for (let i = 0; i < count; i += 1) days[i] = addDaysToKey(cells.startKey, i);

  const clickable = onDayClick !== undefined;
  const items = new Array(count);
  for (let i = 0; i < count; i += 1) {
    const state = cells.states[i] ?? DayState.empty;
    const future = state === DayState.future;
    const classes = ['cell'];
    if (i === cells.todayIndex) classes.push('today');
    if (clickable && !future) classes.push('clickable');
    items[i] = (
      <div
        key={i}
        class={classes.join(' ')}
        style={{ background: cellColor(state, cells.alpha[i] ?? 0, accent) }}
        title={future ? undefined : days[i]}
        data-day={days[i]}
      />
    );
  }

  const grid = (
    <div
      class="grid-cells"
      role="img"
      aria-label={habitName}
      style={{
        gridTemplateRows: `repeat(7, ${cell}px)`,
        gridAutoColumns: `${cell}px`,
        gap: `${gap}px`,
      }}
      onClick={
        clickable
          ? (event) => {
              const target = event.target as HTMLElement;
              if (target.classList.contains('clickable')) onDayClick(target.dataset['day']!);
            }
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
      const key = days[column * 7 + row]!;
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
          style={{ width: `${WEEKDAY_COLUMN}px`, gridTemplateRows: `repeat(7, ${cell}px)`, gap: `${gap}px` }}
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
