// The overview of all active habits: whale level, weekly quest, four figures, the year heat map
// and the streak leaders. Every figure is the engine's; the screen arranges and paints them and
// recomputes them whenever the document changes while it is open.
import { useMemo } from 'preact/hooks';
import type {
  Engine,
  EngineStore,
  HabitWithStats,
  WeeklyQuest,
  WhaleLevelInfo,
} from '../../engine';
import { fill, textsFor, type TranslationTable } from '../../i18n';
import { DialogFrame } from '../../pieces/DialogFrame';
import { StatBox } from '../../pieces/StatBox';
import { WhaleMark } from '../../pieces/WhaleMark';
import { LEADER_FALLBACK_COLOR, TINT, habitColor, tint } from '../../theme/palette';
import type { DayKey, Habit, Settings } from '../../types';
import { heatCells } from './heatMap';
import { YearHeatMap } from './YearHeatMap';

/** What the overview reads: the store's read-only side. */
export interface OverviewSource {
  getHabits(): readonly Habit[];
  getSettings(): Settings;
  /** Changes with every change of the document. */
  revision(): number;
  engine: Pick<EngineStore, 'overviewStats' | 'weeklyQuest' | 'streakUnitKey'>;
}

export interface OverviewScreenProps {
  source: OverviewSource;
  rules: Pick<Engine, 'levelForTotal' | 'wholePercent'>;
  today: DayKey;
  onClose(): void;
  /** Closes the overview and opens that habit's detail. */
  onOpenHabit(habitId: string): void;
}

type Percent = (rate: number) => number;

export function OverviewScreen(props: OverviewScreenProps) {
  const { source, rules, today, onClose, onOpenHabit } = props;
  const settings = source.getSettings();
  const { lang, weekStartsMonday } = settings;
  const t = textsFor(lang);
  const revision = source.revision();
  const figures = useMemo(() => {
    const stats = source.engine.overviewStats(today, weekStartsMonday);
    if (!stats) return null;
    return {
      stats,
      quest: stats.activeCount > 0 ? source.engine.weeklyQuest(today) : null,
      whale: rules.levelForTotal(stats.overviewTotal, lang),
      cells: heatCells(stats, rules.wholePercent),
    };
  }, [revision, today, weekStartsMonday, lang, source, rules]);
  const habitsById = useMemo(
    () => new Map(source.getHabits().map((habit) => [habit.id, habit])),
    [revision, source],
  );

  // The engine gives no figures only for a malformed day key; the dialog then stays empty.
  if (!figures) return <DialogFrame title={t.overview} onClose={onClose} wide />;
  const { stats, quest, whale, cells } = figures;
  const best = stats.bestCurrent;
  const bestIcon = best ? habitsById.get(best.habitId)?.icon : undefined;
  const bestLabel =
    bestIcon === undefined ? t.overviewBestStreak : `${t.overviewBestStreak} · ${bestIcon}`;

  return (
    <DialogFrame title={t.overview} onClose={onClose} wide>
      <WhaleLevel t={t} whale={whale} percent={rules.wholePercent} />
      {quest && <QuestCard t={t} quest={quest} percent={rules.wholePercent} />}
      <div class="stats-grid">
        <StatBox value={stats.overviewTotal} label={t.overviewTotalDone} />
        <StatBox value={stats.activeCount} label={t.overviewActiveHabits} />
        <StatBox value={best ? best.stats.currentStreak : '—'} label={bestLabel} />
        <StatBox value={stats.perfectDays30} label={t.overviewPerfectDays} />
      </div>
      <h3 class="section-title">{t.overviewYear}</h3>
      <YearHeatMap t={t} cells={cells} todayIndex={stats.todayIndex} />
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
                  unitKey={source.engine.streakUnitKey(leader.habitId, 'detail')}
                  onOpen={() => onOpenHabit(leader.habitId)}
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
  unitKey: ReturnType<EngineStore['streakUnitKey']>;
  onOpen(): void;
}

function LeaderRow({ t, habit, leader, unitKey, onOpen }: LeaderRowProps) {
  const color = habitColor(habit.color, LEADER_FALLBACK_COLOR);
  return (
    <button type="button" class="leader-row" onClick={onOpen}>
      <span
        class="leader-icon"
        style={{ background: tint(color, TINT.leaderTile) }}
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
