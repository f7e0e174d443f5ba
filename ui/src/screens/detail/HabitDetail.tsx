// Everything about one habit: its figures, achievements, history grid, month chart and a
// calendar of any month, and the day editor for any day up to today. Every figure comes from
// the engine and is drawn afresh from the store after each change.
import { useMemo, useState } from 'preact/hooks';
import { textsFor } from '@kernel/i18n';
import { DialogFrame } from '@pieces/DialogFrame';
import { ProgressGrid } from '@pieces/ProgressGrid';
import { Segment } from '@pieces/Segment';
import { VacationForm } from '@pieces/VacationForm';
import { renderShareImage } from '@pieces/share/shareFile';
import { saveOutcomeText } from '@pieces/saveFile';
import { showToast } from '@pieces/toast';
import type { HabitStore } from '@kernel/store';
import { habitColor } from '@kernel/palette';
import type { DayEntries, DayKey, Habit, Settings } from '@kernel/types';
import { DayEditor } from './DayEditor';
import { AchievementBadges, DetailFigures } from './DetailFigures';
import { MonthCalendar } from './MonthCalendar';
import { MonthChart } from './MonthChart';
import {
  HISTORY_WEEKS,
  calendarLayout,
  detailCellSize,
  initialHistoryWeeks,
  monthOfDay,
  stepMonth,
  type CalendarMonth,
} from './detailModel';

/** What the detail reads, and the one change it makes itself (a day's entry). */
export type DetailStore = Pick<HabitStore, 'queries' | 'getEntry' | 'setEntry'>;

export interface HabitDetailProps {
  habit: Habit;
  settings: Settings;
  today: DayKey;
  store: DetailStore;
  onEdit: () => void;
  onArchive: () => void;
  onDelete: () => void;
  onClose: () => void;
}

export function HabitDetail(props: HabitDetailProps) {
  const { habit, settings, today, store } = props;
  const queries = store.queries;
  const { wholePercent } = queries;
  const lang = settings.lang;
  const t = textsFor(lang);
  const accent = habitColor(habit.color);
  const weekStartsMonday = settings.weekStartsMonday !== false;
  const revision = queries.revision(habit.id);

  const [weeks, setWeeks] = useState(() => initialHistoryWeeks(habit));
  const [month, setMonth] = useState<CalendarMonth>(() => monthOfDay(today));
  const [selected, setSelected] = useState<DayKey | null>(null);
  const [markingVacation, setMarkingVacation] = useState(false);

  const figures = useMemo(
    () => ({
      stats: queries.habitStats(habit.id, today),
      unitKey: queries.streakUnitKey(habit.id, 'detail'),
      achievements: queries.habitAchievements(habit.id, today) ?? [],
      months: queries.monthlyDynamics(habit.id, today) ?? [],
    }),
    [queries, habit.id, revision, today],
  );
  const cells = useMemo(
    () => queries.gridCells(habit.id, today, weeks, weekStartsMonday),
    [queries, habit.id, revision, today, weeks, weekStartsMonday],
  );
  // The shown month's entries alone: five years of days would be read for thirty of them.
  const monthEntries = useMemo(() => {
    const entries: DayEntries = {};
    for (const day of calendarLayout(month, true).days) {
      const entry = store.getEntry(habit.id, day);
      if (entry) entries[day] = entry;
    }
    return entries;
  }, [store, habit.id, revision, month.year, month.month0]);
  const isDone = (day: DayKey): boolean => queries.isDone(habit.id, day);

  const share = async (): Promise<void> => {
    const grid = queries.shareGridCells(habit.id, today, weekStartsMonday);
    if (!grid) return;
    try {
      const result = await renderShareImage({
        icon: habit.icon,
        name: habit.name,
        description: habit.description,
        color: accent,
        currentStreak: figures.stats?.currentStreak ?? 0,
        cells: grid,
      });
      if (result.kind === 'downloaded') showToast(saveOutcomeText(t, result.outcome));
    } catch {
      // A picture that could not be made or handed over shows nothing.
    }
  };

  const unit = t[figures.unitKey ?? 'daysShort'];
  return (
    <>
      <DialogFrame title={`${habit.icon} ${habit.name}`} onClose={props.onClose} wide>
        <div class="habit-detail" data-testid="habit-detail" style={{ '--accent': accent }}>
          {habit.description && <p class="detail-description">{habit.description}</p>}

          {figures.stats && (
            <DetailFigures
              t={t}
              stats={figures.stats}
              unit={unit}
              habitUnit={habit.unit}
              percent={wholePercent}
            />
          )}

          <h3 class="section-title">{t.achievements}</h3>
          <AchievementBadges t={t} achievements={figures.achievements} />

          <div class="history-head">
            <h3 class="section-title">{t.history}</h3>
            <Segment
              small
              label={t.historyLength}
              options={[
                { value: HISTORY_WEEKS[0], label: t.grid3Months },
                { value: HISTORY_WEEKS[1], label: t.grid6Months },
                { value: HISTORY_WEEKS[2], label: t.gridYear },
              ]}
              value={weeks}
              onChange={setWeeks}
            />
          </div>
          <div class="history-box">
            {cells && (
              <ProgressGrid
                habitName={habit.name}
                streak={`${figures.stats?.currentStreak ?? 0} ${unit}`}
                accent={accent}
                cells={cells}
                cell={detailCellSize(habit.gridCell, window.innerWidth)}
                weekStartsMonday={weekStartsMonday}
                labels={settings.gridLabels}
                lang={lang}
                onDayClick={setSelected}
              />
            )}
          </div>

          <h3 class="section-title">{t.monthChart}</h3>
          <MonthChart
            months={figures.months}
            lang={lang}
            label={t.monthChart}
            percent={wholePercent}
          />

          <h3 class="section-title">{t.calendar}</h3>
          <MonthCalendar
            t={t}
            lang={lang}
            month={month}
            onStep={(delta) => setMonth((current) => stepMonth(current, delta))}
            weekStartsMonday={weekStartsMonday}
            today={today}
            dayMap={monthEntries}
            isDone={isDone}
            onSelect={setSelected}
          />

          <div class="detail-actions">
            <button type="button" class="btn-secondary" onClick={props.onEdit}>
              {t.editHabit}
            </button>
            <button type="button" class="btn-secondary" onClick={() => void share()}>
              {t.share}
            </button>
            <button
              type="button"
              class="btn-secondary"
              data-testid="detail-vacation"
              onClick={() => setMarkingVacation(true)}
            >
              {t.vacationTitle}
            </button>
            <button type="button" class="btn-secondary" onClick={props.onArchive}>
              {habit.archived ? t.unarchiveHabit : t.archiveHabit}
            </button>
            <button type="button" class="btn-danger" onClick={props.onDelete}>
              {t.delete}
            </button>
          </div>
        </div>
      </DialogFrame>
      {markingVacation && (
        <DialogFrame title={t.vacationTitle} onClose={() => setMarkingVacation(false)}>
          <VacationForm t={t} habits={[habit]} />
        </DialogFrame>
      )}
      {/* A second frame after the detail's own, so it is drawn above it. */}
      {selected !== null && (
        <DayEditor
          key={selected}
          habit={habit}
          day={selected}
          entry={store.getEntry(habit.id, selected)}
          lang={lang}
          onSave={(entry) => store.setEntry(habit.id, selected, entry)}
          onClose={() => setSelected(null)}
        />
      )}
    </>
  );
}
