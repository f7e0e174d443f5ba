// The wasm build of the rules against the native build on the same seeded random documents:
// the native tool writes each document with every figure its store queries give; the same
// queries run here on the wasm store and must give the same values, bit for bit.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Engine, GridCells } from '../kernel/engineTypes';
import { loadTestEngine } from '../testing/testEngine';

const dumpTool = fileURLToPath(
  new URL('../../../build/native/core/vorenta_rules_dump', import.meta.url),
);

interface NativeGrid {
  startKey: string;
  todayIndex: number;
  weeks: number;
  states: number[];
  alpha: number[];
}

interface NativeCase {
  document: string;
  merge: { local: string; other: string; merged: string };
  today: string;
  weekStartsMonday: boolean;
  habits: Record<string, Record<string, unknown>>;
  overview: Record<string, unknown>;
  quest: { progress: number; target: number };
}

const plainGrid = (grid: GridCells | null): NativeGrid | null =>
  grid && { ...grid, states: [...grid.states], alpha: [...grid.alpha] };

let engine: Engine;
let cases: NativeCase[];
beforeAll(async () => {
  engine = await loadTestEngine();
  if (!existsSync(dumpTool)) throw new Error(`build the native tools first: ${dumpTool}`);
  const text = execFileSync(dumpTool, ['300', '20250611'], { maxBuffer: 64 << 20 });
  cases = JSON.parse(text.toString('utf8')) as NativeCase[];
});

describe('wasm and native builds', () => {
  // Three hundred documents take seconds on a busy machine; this is no timing test.
  it('give the same figures and merges on 300 random documents', { timeout: 60_000 }, () => {
    expect(cases).toHaveLength(300);
    for (const [n, sample] of cases.entries()) {
      const store = engine.createStore(1);
      store.load(sample.document);
      const { today, weekStartsMonday: monday } = sample;
      const habits: Record<string, Record<string, unknown>> = {};
      for (const habit of JSON.parse(store.habitsJson()) as { id: string }[]) {
        const tiles = store.habitAchievements(habit.id, today) ?? [];
        habits[habit.id] = {
          stats: store.habitStats(habit.id, today),
          grid: plainGrid(store.gridCells(habit.id, today, 52, monday)),
          shareGrid: plainGrid(store.shareGridCells(habit.id, today, monday)),
          months: store.monthlyDynamics(habit.id, today),
          achievements: tiles.map((tile) => tile.earned),
          streakAfterTap: store.streakAfterTap(habit.id, today, 1),
          cardUnit: store.streakUnitKey(habit.id, 'card'),
        };
      }
      const overview = store.overviewStats(today, monday)!;
      const quest = store.weeklyQuest(today)!;
      const merged = engine.mergeDocuments(sample.document, sample.merge.local, sample.merge.other);
      const actual = {
        habits,
        overview: {
          overviewTotal: overview.overviewTotal,
          activeCount: overview.activeCount,
          perfectDays30: overview.perfectDays30,
          yearStartKey: overview.yearStartKey,
          todayIndex: overview.todayIndex,
          bestCurrent: overview.bestCurrent?.habitId ?? '',
          leaders: overview.leaders.map((leader) => leader.habitId),
          shares: [...overview.shares].map((share) => (Number.isNaN(share) ? null : share)),
        },
        quest: { progress: quest.progress, target: quest.target },
        merged: merged?.document ?? '',
      };
      const expected = {
        habits: sample.habits,
        overview: sample.overview,
        quest: sample.quest,
        merged: sample.merge.merged,
      };
      // One assertion per document, so a disagreement names the document it came from.
      expect(actual, `document ${n}, today ${today}`).toStrictEqual(expected);
      store.delete();
    }
  });
});
