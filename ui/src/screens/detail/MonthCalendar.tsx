// One month of the habit's days with ‹ › to any other month. A past or present day opens the
// day editor; the days are one tab stop, and arrow keys move by day and week within the month.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { monthNames, weekdayShortNames } from '@kernel/calendarNames';
import { fill, type TranslationTable } from '@kernel/i18n';
import { spokenDayLabel } from '@pieces/dayLabel';
import type { DayEntries, DayKey } from '@kernel/types';
import { calendarLayout, type CalendarMonth } from './detailModel';

export interface MonthCalendarProps {
  t: TranslationTable;
  lang: string;
  month: CalendarMonth;
  onStep: (delta: -1 | 1) => void;
  weekStartsMonday: boolean;
  today: DayKey;
  /** The entries of the shown month (other days may be missing). */
  dayMap: DayEntries;
  isDone: (day: DayKey) => boolean;
  onSelect: (day: DayKey) => void;
}

const KEY_STEP: Readonly<Record<string, number>> = {
  ArrowLeft: -1,
  ArrowRight: 1,
  ArrowUp: -7,
  ArrowDown: 7,
};

interface DayView {
  key: DayKey;
  future: boolean;
  done: boolean;
  skip: boolean;
  partial: boolean;
  note: boolean;
}

function describe(t: TranslationTable, lang: string, day: DayView): string {
  let state = t.dayEmpty;
  if (day.done) state = t.dayDone;
  else if (day.skip) state = t.daySkipped;
  else if (day.partial) state = t.dayPartial;
  return `${spokenDayLabel(day.key, lang)}: ${state}${day.note ? `, ${t.dayHasNote}` : ''}`;
}

export function MonthCalendar(props: MonthCalendarProps) {
  const { t, lang, month, today, dayMap } = props;
  const layout = calendarLayout(month, props.weekStartsMonday);
  const days: DayView[] = layout.days.map((key) => {
    const entry = dayMap[key];
    const done = entry !== undefined && props.isDone(key);
    const skip = entry?.skip === true;
    return {
      key,
      future: key > today,
      done,
      skip,
      partial: !done && !skip && Number(entry?.value) > 0,
      note: typeof entry?.note === 'string' && entry.note.trim() !== '',
    };
  });

  // The one day in the tab order: the one last moved to, else today, else the first day.
  const [chosen, setChosen] = useState<DayKey | null>(null);
  const open = days.filter((day) => !day.future);
  const tabStop =
    open.find((day) => day.key === chosen)?.key ??
    open.find((day) => day.key === today)?.key ??
    open[0]?.key;
  const gridRef = useRef<HTMLDivElement>(null);
  const focusPending = useRef(false);
  useLayoutEffect(() => {
    if (!focusPending.current) return;
    focusPending.current = false;
    gridRef.current?.querySelector<HTMLButtonElement>('button[tabindex="0"]')?.focus();
  }, [chosen]);

  const onKeyDown = (event: KeyboardEvent): void => {
    const step = KEY_STEP[event.key];
    if (step === undefined || tabStop === undefined) return;
    event.preventDefault();
    const index = days.findIndex((day) => day.key === tabStop) + step;
    const target = days[index];
    if (!target || target.future) return;
    focusPending.current = true;
    setChosen(target.key);
  };

  const monthName = `${monthNames(lang)[month.month0] ?? ''} ${month.year}`;
  const summary = fill(t.calendarSummary, {
    done: days.filter((day) => day.done).length,
    days: open.length,
  });

  return (
    <div class="calendar">
      <div class="calendar-nav">
        <button
          type="button"
          class="icon-btn small"
          aria-label={props.t.prevMonth}
          title={props.t.prevMonth}
          onClick={() => props.onStep(-1)}
        >
          ‹
        </button>
        <div class="calendar-title" aria-hidden="true">
          {monthName}
        </div>
        <button
          type="button"
          class="icon-btn small"
          aria-label={props.t.nextMonth}
          title={props.t.nextMonth}
          onClick={() => props.onStep(1)}
        >
          ›
        </button>
      </div>
      {/* The month and its count in words, said again whenever the month changes. */}
      <p class="visually-hidden" aria-live="polite">
        {monthName}. {summary}
      </p>
      <div class="calendar-grid" ref={gridRef} onKeyDown={onKeyDown}>
        {weekdayShortNames(lang, props.weekStartsMonday).map((name) => (
          <div key={name} class="calendar-weekday" aria-hidden="true">
            {name}
          </div>
        ))}
        {Array.from({ length: layout.leading }, (_, index) => (
          <div key={`blank-${index}`} class="calendar-blank" />
        ))}
        {days.map((day) => {
          let classes = 'calendar-day';
          if (day.done) classes += ' done';
          else if (day.skip) classes += ' skip';
          if (day.key === today) classes += ' today';
          return (
            <button
              key={day.key}
              type="button"
              class={classes}
              disabled={day.future}
              tabIndex={day.key === tabStop ? 0 : -1}
              aria-label={describe(t, lang, day)}
              onClick={() => {
                setChosen(day.key);
                props.onSelect(day.key);
              }}
            >
              <span class="tabular">{Number(day.key.slice(8, 10))}</span>
              {day.note && <span class="note-dot" aria-hidden="true" />}
            </button>
          );
        })}
      </div>
    </div>
  );
}
