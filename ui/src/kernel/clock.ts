// The one place that reads the clock. Everything else is handed a Clock, so tests fix time.

export interface Clock {
  /** Milliseconds since 1970-01-01 UTC. */
  nowMs(): number;
}

/** A clock that also repeats work on its own time: the reminders' checks. */
export interface TickingClock extends Clock {
  setInterval(run: () => void, ms: number): void;
}

export const systemClock: TickingClock = {
  nowMs: () => Date.now(),
  setInterval: (run, ms) => void setInterval(run, ms),
};

const pad2 = (n: number): string => String(n).padStart(2, '0');

/** The day key of the local calendar day of a moment. */
export function toDayKey(ms: number): string {
  const date = new Date(ms);
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** Today's local day key. */
export function todayKey(clock: Clock): string {
  return toDayKey(clock.nowMs());
}

/** Minutes since local midnight, for reminder times. */
export function minutesOfDay(clock: Clock): number {
  const date = new Date(clock.nowMs());
  return date.getHours() * 60 + date.getMinutes();
}

/** The export file's name carries the UTC date, not the local day. */
export function exportFileName(clock: Clock, extension: 'json' | 'csv' = 'json'): string {
  return `vorenta-${new Date(clock.nowMs()).toISOString().slice(0, 10)}.${extension}`;
}
