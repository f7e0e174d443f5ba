// The engine's rule queries the card paints from.
import type { EngineStore } from '../engine';
import type { TextKey } from '../i18n';
import type { GridCellsView } from '../pieces/ProgressGrid';

export interface CardStats {
  currentStreak: number;
  streakUnit: string;
}

export interface CardRules {
  habitStats(habitId: string, today: string): CardStats | null;
  gridCells(habitId: string, weeks: number, today: string, weekStartsMonday: boolean): GridCellsView | null;
  streakUnitKey(habitId: string, place: 'card'): TextKey | null;
  motivationPhrase(lang: string, streak: number, unitText: string): string;
}

// FIXME: typed by hand until the engine's rule queries are bound; then the engine's own types.
export function cardRules(engine: EngineStore): CardRules {
  return engine as unknown as CardRules;
}
