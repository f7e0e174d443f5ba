// One habit on the main list: who it is, its streak, today's check-in and its recent weeks.
// Every figure and colour comes from the engine; the card only arranges and paints them.
import { useMemo } from 'preact/hooks';
import { todayKey } from '@kernel/clock';
import type { StreakUnitKey } from '@kernel/engineTypes';
import { forHabit, textsFor, type TranslationTable } from '@kernel/i18n';
import { ALPHA, habitColor, withAlpha } from '@kernel/palette';
import { useServices, type AppServices } from '@kernel/services';
import type { Habit, Settings } from '@kernel/types';
import { burstConfetti } from '@pieces/confetti';
import { layoutWidth } from '@pieces/gridSize';
import { memo } from '@pieces/memo';
import { ProgressGrid } from '@pieces/ProgressGrid';
import { showToast } from '@pieces/toast';
import { cardGridSize } from './cardGridSize';
import { checkInLabel, progressText } from './checkInLabel';
import { CheckInButton } from './CheckInButton';
import { checkInTap, type Point } from './checkIn';

export interface HabitCardProps {
  habit: Habit;
  settings: Settings;
  autoWeeks: number;
  autoCell: number;
  onOpen: () => void;
}

/** The unit after the card's streak number, as the engine names it for the habit. */
function unitLabel(t: TranslationTable, key: StreakUnitKey | null): string {
  return t[key ?? 'daysShort'];
}

/** A keyboard press reports no pointer: the burst then starts from the button's centre. */
function pointerOf(event: MouseEvent): Point {
  if (event.detail === 0 && event.currentTarget instanceof Element) {
    const box = event.currentTarget.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }
  return { x: event.clientX, y: event.clientY };
}

export function HabitCard(props: HabitCardProps) {
  const services = useServices();
  return (
    <CardView
      {...props}
      services={services}
      today={todayKey(services.clock)}
      revision={services.store.queries.revision(props.habit.id)}
      windowWidth={layoutWidth()}
    />
  );
}

interface CardViewProps extends HabitCardProps {
  services: AppServices;
  today: string;
  /** The engine's change counter of this habit and its days. */
  revision: number;
  windowWidth: number;
}

const sameCard = (a: CardViewProps, b: CardViewProps): boolean =>
  a.habit.id === b.habit.id &&
  a.revision === b.revision &&
  a.today === b.today &&
  a.autoWeeks === b.autoWeeks &&
  a.autoCell === b.autoCell &&
  a.windowWidth === b.windowWidth &&
  a.services === b.services &&
  a.settings.lang === b.settings.lang &&
  a.settings.showStreaks === b.settings.showStreaks &&
  a.settings.showCardGrid === b.settings.showCardGrid &&
  a.settings.weekStartsMonday === b.settings.weekStartsMonday &&
  a.settings.motivationEnabled === b.settings.motivationEnabled;

// A list holds up to thirty cards of a year each; a check-in re-renders the card it changed
// and leaves the others alone.
const CardView = memo(function CardView({
  habit,
  settings,
  autoWeeks,
  autoCell,
  onOpen,
  services,
  today,
  revision,
  windowWidth,
}: CardViewProps) {
  const { store } = services;
  const engine = store.queries;
  const t = textsFor(settings.lang);
  const accent = habitColor(habit.color);
  const quantity = habit.targetValue > 1;
  // Today's entry alone: parsing years of days for one of them would cost every card at start.
  const entry = useMemo(() => store.getEntry(habit.id, today), [store, habit.id, today, revision]);
  const value = entry?.value ?? 0;

  const stats = useMemo(
    () => engine.habitStats(habit.id, today),
    [engine, habit.id, today, revision],
  );
  const done = useMemo(() => engine.isDone(habit.id, today), [engine, habit.id, today, revision]);
  const size = cardGridSize(habit, { weeks: autoWeeks, cell: autoCell }, windowWidth);
  const weekStartsMonday = settings.weekStartsMonday !== false;
  const cells = useMemo(
    () =>
      settings.showCardGrid
        ? engine.gridCells(habit.id, today, size.weeks, weekStartsMonday)
        : null,
    [engine, habit.id, today, revision, size.weeks, weekStartsMonday, settings.showCardGrid],
  );
  const unit = useMemo(
    () => unitLabel(t, engine.streakUnitKey(habit.id, 'card')),
    [engine, habit.id, revision, t],
  );

  const onTap = (event: MouseEvent): void =>
    checkInTap(
      habit,
      pointerOf(event),
      {
        store,
        today,
        lang: settings.lang,
        motivationEnabled: settings.motivationEnabled,
        accent,
        unitLabel: (tapped) => unitLabel(t, engine.streakUnitKey(tapped.id, 'card')),
      },
      {
        confetti: burstConfetti,
        toast: showToast,
        viewport: () => ({ width: window.innerWidth, height: window.innerHeight }),
      },
    );

  const label = checkInLabel(t, habit, value, done);
  const streakText = `${stats?.currentStreak ?? 0} ${unit}`;
  return (
    <article
      class="habit-card"
      style={{ '--accent': accent }}
      data-habit-id={habit.id}
      aria-label={habit.name}
      onClick={onOpen}
    >
      <div class="habit-top">
        <div
          class="habit-icon"
          style={{ background: withAlpha(accent, ALPHA.iconBox) }}
          aria-hidden="true"
        >
          {habit.icon}
        </div>
        {/* The titles open the detail screen from the keyboard; a pointer may click anywhere. */}
        <button
          type="button"
          class="habit-titles"
          onClick={(event) => {
            event.stopPropagation();
            onOpen();
          }}
        >
          <div class="habit-name">{habit.name}</div>
          {habit.description && <div class="habit-desc">{habit.description}</div>}
        </button>
        <div class="habit-actions">
          {settings.showStreaks && stats && stats.currentStreak > 0 && (
            <span class="streak-badge" title={t.currentStreak}>
              <b class="tabular">{stats.currentStreak}</b> {unit}
            </span>
          )}
          {quantity && value > 0 && (
            <button
              type="button"
              class="minus-btn"
              title="−1"
              aria-label={forHabit(t, habit.name, '−1')}
              onClick={(event) => {
                event.stopPropagation();
                store.decrementToday(habit);
              }}
            >
              −
            </button>
          )}
          <CheckInButton
            done={done}
            value={value}
            target={quantity ? habit.targetValue : null}
            label={label.name}
            tooltip={label.tooltip}
            onTap={onTap}
          />
        </div>
      </div>
      {quantity && (
        <div class="progress-note tabular">
          {progressText(value, habit)}
          {value > habit.targetValue ? ' · 💪' : ''}
        </div>
      )}
      {cells && (
        <ProgressGrid
          habitName={habit.name}
          streak={streakText}
          lang={settings.lang}
          accent={accent}
          cells={cells}
          cell={size.cell}
          weekStartsMonday={weekStartsMonday}
        />
      )}
    </article>
  );
}, sameCard);
