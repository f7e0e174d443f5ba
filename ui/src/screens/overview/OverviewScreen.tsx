// The overview of all active habits: whale level, weekly quest, four figures, the year heat map
// and the streak leaders. Every figure is the engine's; the screen arranges and paints them and
// recomputes them whenever the document changes while it is open.
import { useMemo } from 'preact/hooks';
import { todayKey } from '@kernel/clock';
import type {
  HabitWithStats,
  StreakUnitKey,
  WeeklyQuest,
  WhaleLevelInfo,
} from '@kernel/engineTypes';
import { fill, textsFor, type TranslationTable } from '@kernel/i18n';
import { ALPHA, LEADER_FALLBACK_COLOR, habitColor, withAlpha } from '@kernel/palette';
import { useServices } from '@kernel/services';
import type { Habit } from '@kernel/types';
import { DialogFrame } from '@pieces/DialogFrame';
import { StatBox } from '@pieces/StatBox';
import { WhaleMark } from '@pieces/WhaleMark';
import { heatCells, yearSummary } from './heatMap';
import { YearHeatMap } from './YearHeatMap';

type Percent = (rate: number) => number;

export function OverviewScreen() {
  const { store, clock, navigation } = useServices();
  const { queries } = store;
  const { lang, weekStartsMonday } = store.getSettings();
  const t = textsFor(lang);
  const today = todayKey(clock);
  const revision = store.revision();
  const figures = useMemo(() => {
    const stats = queries.overviewStats(today, weekStartsMonday);
    if (!stats) return null;
    return {
      stats,
      quest: stats.activeCount > 0 ? queries.weeklyQuest(today) : null,
      whale: queries.levelForTotal(stats.overviewTotal, lang),
      cells: heatCells(stats, queries.wholePercent),
      year: yearSummary(stats),
    };
  }, [revision, today, weekStartsMonday, lang, queries]);
  const habitsById = useMemo(
    () => new Map(store.getHabits().map((habit) => [habit.id, habit])),
    [revision, store],
  );
  const close = () => navigation.close('overview');

  // The engine gives no figures only for a malformed day key; the dialog then stays empty.
  if (!figures) return <DialogFrame title={t.overview} onClose={close} wide />;
  const { stats, quest, whale, cells, year } = figures;
  const best = stats.bestCurrent;
  const bestIcon = best ? habitsById.get(best.habitId)?.icon : undefined;
  const bestLabel =
    bestIcon === undefined ? t.overviewBestStreak : `${t.overviewBestStreak} · ${bestIcon}`;

  return (
    <DialogFrame title={t.overview} onClose={close} wide>
      <WhaleLevel t={t} whale={whale} percent={queries.wholePercent} />
      {quest && <QuestCard t={t} quest={quest} percent={queries.wholePercent} />}
      <div class="stats-grid">
        <StatBox value={String(stats.overviewTotal)} label={t.overviewTotalDone} />
        <StatBox value={String(stats.activeCount)} label={t.overviewActiveHabits} />
        <StatBox value={best ? String(best.stats.currentStreak) : '—'} label={bestLabel} />
        <StatBox value={String(stats.perfectDays30)} label={t.overviewPerfectDays} />
      </div>
      <h3 class="section-title">{t.overviewYear}</h3>
      <YearHeatMap t={t} cells={cells} todayIndex={stats.todayIndex} summary={year} />
      {stats.leaders.length > 0 && (
        <>
          <h3 class="section-title">{t.overviewTop}</h3>
          <div class="leaders">
            {stats.leaders.map((leader) => {
              const habit = habitsById.get(leader.habitId);
              return habit ? (
                <LeaderRow
                  key={leader.habitId}
                  t={t}
                  habit={habit}
                  leader={leader}
                  unitKey={queries.streakUnitKey(leader.habitId, 'detail')}
                  onOpen={() =>
                    navigation.replace('overview', { screen: 'detail', habitId: leader.habitId })
                  }
                />
              ) : null;
            })}
          </div>
        </>
      )}
    </DialogFrame>
  );
}

/** A bar filled to a whole percentage, the whale's and the quest's alike. */
function Bar({ percent, label }: { percent: number; label: string }) {
  return (
    <div
      class="whale-bar"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
    >
      <div class="whale-bar-fill" style={{ width: `${percent}%` }} />
    </div>
  );
}

interface WhaleLevelProps {
  t: TranslationTable;
  whale: WhaleLevelInfo;
  percent: Percent;
}

function WhaleLevel({ t, whale, percent }: WhaleLevelProps) {
  return (
    <div class="whale-level">
      <WhaleMark size={52} bob />
      <div class="whale-level-body">
        <div class="whale-level-line">
          {t.whaleLevel} {whale.level + 1}: <b>{whale.name}</b>
        </div>
        <Bar percent={percent(whale.progress)} label={t.whaleLevel} />
        <div class="whale-next">
          {whale.nextAt === null
            ? t.whaleMax
            : fill(t.whaleNext, { n: whale.nextAt - whale.current })}
        </div>
      </div>
    </div>
  );
}

interface QuestCardProps {
  t: TranslationTable;
  quest: WeeklyQuest;
  percent: Percent;
}

function QuestCard({ t, quest, percent }: QuestCardProps) {
  const full = Math.min(100, quest.target > 0 ? percent(quest.progress / quest.target) : 100);
  return (
    <div class="week-quest">
      <div class="week-quest-head">
        <span>🎯 {t.weekQuest}</span>
        <b class="week-quest-count tabular">
          {quest.progress} / {quest.target}
          {quest.reached && ' ✓'}
        </b>
      </div>
      <Bar percent={full} label={t.weekQuest} />
    </div>
  );
}

interface LeaderRowProps {
  t: TranslationTable;
  habit: Habit;
  leader: HabitWithStats;
  unitKey: StreakUnitKey | null;
  onOpen(): void;
}

function LeaderRow({ t, habit, leader, unitKey, onOpen }: LeaderRowProps) {
  const color = habitColor(habit.color, LEADER_FALLBACK_COLOR);
  return (
    <button type="button" class="leader-row" onClick={onOpen}>
      <span
        class="leader-icon"
        style={{ background: withAlpha(color, ALPHA.leaderTile) }}
        aria-hidden="true"
      >
        {habit.icon}
      </span>
      <span class="leader-name">{habit.name}</span>
      <span class="leader-streak tabular">
        {leader.stats.currentStreak} {t[unitKey ?? 'daysShort']}
      </span>
    </button>
  );
}
