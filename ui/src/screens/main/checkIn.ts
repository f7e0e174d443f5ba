// What one tap on a card's check-in button does: the store counts, and the rewards follow.
// The store and rules are the engine's; the effects (confetti, toasts, the window size) come in
// as parameters, so the sequence can be exercised without a page.
import { textsFor } from '@kernel/i18n';
import { LEADER_FALLBACK_COLOR, habitColor } from '@kernel/palette';
import type { HabitStore } from '@kernel/store';
import type { Habit } from '@kernel/types';

export interface Point {
  x: number;
  y: number;
}

export interface CheckInEffects {
  confetti(x: number, y: number, color: string): void;
  toast(text: string): void;
  viewport(): { width: number; height: number };
}

export interface CheckInContext {
  store: HabitStore;
  today: string;
  lang: string;
  motivationEnabled: boolean;
  accent: string;
  /** The unit text of the card's streak badge. */
  unitLabel: (habit: Habit) => string;
}

/** The three bursts of a whale level-up: where and in which colour. */
export function levelUpBursts(width: number, height: number): [number, number, string][] {
  return [
    [width / 2, height / 3, habitColor('sky')],
    [width / 2 - 60, height / 3 + 40, LEADER_FALLBACK_COLOR],
    [width / 2 + 60, height / 3 + 40, habitColor('yellow')],
  ];
}

export function checkInTap(
  habit: Habit,
  pointer: Point,
  context: CheckInContext,
  effects: CheckInEffects,
): void {
  const { store, today, lang } = context;
  const before = store.getEntry(habit.id, today)?.value ?? 0;
  const result = store.tapToday(habit);

  if (result.completedNow) {
    effects.confetti(pointer.x, pointer.y, context.accent);
    if (context.motivationEnabled) {
      // The store now holds the tapped entry (new value, skip cleared), so the engine's
      // current streak already counts the completion just made.
      const stats = store.queries.habitStats(habit.id, today);
      const streak = stats?.currentStreak ?? 0;
      effects.toast(store.queries.motivationPhrase(lang, streak, context.unitLabel(habit)));
    }
  }

  if (Number(result.value) > Number(before)) {
    const reached = store.queries.levelUp(store.totalCompletionsAll(), lang);
    if (reached) {
      const { width, height } = effects.viewport();
      for (const [x, y, color] of levelUpBursts(width, height)) effects.confetti(x, y, color);
      effects.toast(`🎉 ${textsFor(lang).whaleLevelUp}: ${reached.name}!`);
    }
  }
}
