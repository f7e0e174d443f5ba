// The year heat map's cells as the view paints them, from the engine's overview figures. The
// engine decides every share and the rounding; this only pairs each day with what it shows.
import type { OverviewStats } from '@kernel/engineTypes';
import type { DayKey } from '@kernel/types';

export interface HeatCell {
  day: DayKey;
  /** After today: drawn transparent, no tooltip. */
  future: boolean;
  /** The day's share in whole per cent, or null when no active habit existed yet. */
  percent: number | null;
}

/** The overview's accent, mixed with the empty-cell colour by the day's share. */
export const HEAT_COLOR = '#45c08f';

/** The 364 cells, column by column, oldest first (the order of `yearColumns` and `shares`). */
export function heatCells(
  stats: Pick<OverviewStats, 'yearColumns' | 'shares' | 'todayIndex'>,
  wholePercent: (rate: number) => number,
): HeatCell[] {
  return stats.yearColumns.flat().map((day, index) => {
    const share = stats.shares[index];
    const future = index > stats.todayIndex;
    const hasShare = !future && share !== undefined && !Number.isNaN(share);
    return { day, future, percent: hasShare ? wholePercent(share) : null };
  });
}

/** A cell's fill: transparent ahead of today, the empty colour without a share, else the mix. */
export function heatFill(cell: HeatCell): string {
  if (cell.future) return 'transparent';
  if (cell.percent === null) return 'var(--cell-empty)';
  return `color-mix(in srgb, ${HEAT_COLOR} ${cell.percent}%, var(--cell-empty))`;
}

/** The tooltip of a cell with a share, e.g. "2025-06-11: 67%"; none for the others. */
export function heatTitle(cell: HeatCell): string | undefined {
  return cell.percent === null ? undefined : `${cell.day}: ${cell.percent}%`;
}

/** Today and the six days before it, oldest first: what the map's text alternative reads. */
export function lastWeek(cells: readonly HeatCell[], todayIndex: number): HeatCell[] {
  return cells.slice(Math.max(0, todayIndex - 6), todayIndex + 1);
}

export interface YearSummary {
  /** Days up to today on which an active habit existed. */
  days: number;
  /** Of those, days with at least one habit served. */
  some: number;
  /** Of those, days with every habit served (perfect days). */
  all: number;
}

/** The year in three counts, from the engine's shares, for the map's one-sentence summary. */
export function yearSummary(stats: Pick<OverviewStats, 'shares' | 'todayIndex'>): YearSummary {
  const summary = { days: 0, some: 0, all: 0 };
  const last = Math.min(stats.todayIndex, stats.shares.length - 1);
  for (let index = 0; index <= last; index += 1) {
    const share = stats.shares[index]!;
    if (Number.isNaN(share)) continue;
    summary.days += 1;
    if (share > 0) summary.some += 1;
    if (share >= 1) summary.all += 1;
  }
  return summary;
}
