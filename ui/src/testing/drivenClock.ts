// A page clock that stands still until a test moves it (the test build's `?e2e&clock=…`): the
// desktop tests put the reminders' minute on it instead of waiting for the real one.
import type { TickingClock } from '@kernel/clock';

export interface DrivenClock extends TickingClock {
  /** Moves the time on by `ms`, running each repeat that falls due on the way at its own time. */
  advance(ms: number): void;
  /** How many repeats run on it (the reminders' checks, once they have started). */
  repeats(): number;
}

export function drivenClock(startMs: number): DrivenClock {
  let now = startMs;
  const repeats: Array<{ run: () => void; every: number; next: number }> = [];
  return {
    nowMs: () => now,
    setInterval(run, ms) {
      const every = Math.max(1, ms);
      repeats.push({ run, every, next: now + every });
    },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = repeats
          .filter((repeat) => repeat.next <= end)
          .sort((a, b) => a.next - b.next)[0];
        if (!due) break;
        now = due.next;
        due.next += due.every;
        due.run();
      }
      now = end;
    },
    repeats: () => repeats.length,
  };
}
