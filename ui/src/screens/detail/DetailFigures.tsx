// The habit's six figures and its six achievements, as the engine computes them.
import type { Achievement, HabitStats } from '@kernel/engineTypes';
import type { TranslationTable } from '@kernel/i18n';
import { StatBox } from '@pieces/StatBox';

export interface DetailFiguresProps {
  t: TranslationTable;
  stats: HabitStats;
  /** The streaks' unit label ("дн.", "нед." or "мес."). */
  unit: string;
  /** The habit's own unit ("стаканов"), shown after the total. */
  habitUnit: string;
  percent: (rate: number) => number;
}

export function DetailFigures({ t, stats, unit, habitUnit, percent }: DetailFiguresProps) {
  const trimmedUnit = habitUnit.trim();
  return (
    <div class="stat-grid">
      <StatBox value={String(stats.currentStreak)} suffix={unit} label={t.currentStreak} />
      <StatBox value={String(stats.bestStreak)} suffix={unit} label={t.bestStreak} />
      <StatBox value={String(stats.completedDays)} label={t.completedDays} />
      <StatBox
        value={String(stats.totalCompletions)}
        suffix={trimmedUnit || undefined}
        label={t.totalDone}
      />
      <StatBox value={`${percent(stats.completionRate)}%`} label={t.completionRate} />
      <StatBox value={`${percent(stats.last30Rate)}%`} label={t.last30} />
    </div>
  );
}

export function AchievementBadges({
  t,
  achievements,
}: {
  t: TranslationTable;
  achievements: readonly Achievement[];
}) {
  return (
    <ul class="badges">
      {achievements.map((badge) => {
        const label = t[badge.key];
        return (
          <li key={badge.key} class={badge.earned ? 'badge earned' : 'badge'} title={label}>
            <span class="badge-icon" aria-hidden="true">
              {badge.icon}
            </span>
            <span class="badge-label">{label}</span>
            <span class="visually-hidden">: {badge.earned ? t.achEarned : t.achNotEarned}</span>
          </li>
        );
      })}
    </ul>
  );
}
