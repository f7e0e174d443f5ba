// The overview's year: 52 week columns of day cells coloured by the share of habits served.
// The picture is for the eye; assistive technology reads the year in one sentence and the last
// seven days in words instead.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { fill, type TranslationTable } from '@kernel/i18n';
import { heatFill, heatTitle, lastWeek, type HeatCell, type YearSummary } from './heatMap';

export interface YearHeatMapProps {
  t: TranslationTable;
  cells: readonly HeatCell[];
  todayIndex: number;
  summary: YearSummary;
}

export function YearHeatMap({ t, cells, todayIndex, summary }: YearHeatMapProps) {
  const wrap = useRef<HTMLDivElement>(null);
  // Once, when the overview opens: the current week sits at the right end.
  useLayoutEffect(() => {
    const box = wrap.current;
    if (box) box.scrollLeft = box.scrollWidth;
  }, []);

  return (
    // Focusable, so a keyboard can scroll it; named, so that focus says what it is.
    <div ref={wrap} class="year-grid-wrap" role="group" aria-label={t.overviewYear} tabIndex={0}>
      <div class="year-grid" aria-hidden="true">
        {cells.map((cell) => (
          <div
            key={cell.day}
            class="year-cell"
            style={{ background: heatFill(cell) }}
            title={heatTitle(cell)}
          />
        ))}
      </div>
      <div class="visually-hidden">
        <p data-testid="year-summary">
          {summary.days === 0 ? t.overviewYearEmpty : fill(t.overviewYearSummary, { ...summary })}
        </p>
        <p>{t.overviewLastWeek}</p>
        <ul>
          {lastWeek(cells, todayIndex).map((cell) => (
            <li key={cell.day}>{heatTitle(cell) ?? `${cell.day}: —`}</li>
          ))}
        </ul>
      </div>
    </div>
  );
}
