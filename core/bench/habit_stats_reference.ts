// habitStats written in plain TypeScript over the parsed document, for the benchmarks only: the
// yardstick the engine's wasm build is measured against. It follows the rules as a careful
// interface developer would write them (day numbers, a Map of entries, skips in a gap counted by
// walking the gap) and returns the same figures.

export interface ReferenceEntry {
  value?: unknown;
  skip?: unknown;
}
export interface ReferenceHabit {
  goalType?: unknown;
  goalTimes?: unknown;
  targetValue?: unknown;
  createdAt?: unknown;
}
export interface ReferenceStats {
  currentStreak: number;
  bestStreak: number;
  streakUnit: string;
  totalCompletions: number;
  completedDays: number;
  completionRate: number;
  last30Rate: number;
  perfectWeeks: number;
}

const DAY_MS = 86_400_000;
const KEY = /^(\d{4})-(\d{2})-(\d{2})$/;

function dayOf(key: string): number | null {
  const m = KEY.exec(key);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const t = Date.UTC(y, mo - 1, d);
  const back = new Date(t);
  if (back.getUTCFullYear() !== y || back.getUTCMonth() !== mo - 1 || back.getUTCDate() !== d) {
    return null;
  }
  return t / DAY_MS;
}
const weekday = (day: number): number => (((day + 3) % 7) + 7) % 7;
const startOfWeek = (day: number): number => day - weekday(day);

export function referenceHabitStats(
  habit: ReferenceHabit,
  entries: Record<string, ReferenceEntry>,
  todayKey: string,
): ReferenceStats {
  const today = dayOf(todayKey)!;
  const target = typeof habit.targetValue === 'number' ? habit.targetValue : 1;
  const times = typeof habit.goalTimes === 'number' ? habit.goalTimes : 1;
  const goalType = typeof habit.goalType === 'string' ? habit.goalType : 'daily';
  const days = new Map<number, { value: number; skip: boolean }>();
  for (const key in entries) {
    const day = dayOf(key);
    const e = entries[key];
    if (day === null || typeof e !== 'object' || e === null) continue;
    days.set(day, { value: typeof e.value === 'number' ? e.value : 0, skip: e.skip === true });
  }
  const sorted = [...days.keys()].sort((a, b) => a - b);
  const created =
    (typeof habit.createdAt === 'string' ? dayOf(habit.createdAt) : null) ??
    Math.min(sorted[0] ?? today, today);
  const isDone = (day: number): boolean => {
    const e = days.get(day);
    return e !== undefined && !e.skip && e.value >= target;
  };
  const isSkip = (day: number): boolean => days.get(day)?.skip === true;
  const skipsIn = (a: number, b: number): number => {
    let n = 0;
    for (let d = a; d <= b; d++) if (isSkip(d)) n++;
    return n;
  };
  const required = (n: number, l: number, s: number): number =>
    Math.max(1, Math.floor((n * (l - s) + l - 1) / l));
  const periodDone = (first: number, length: number): boolean => {
    let done = 0;
    let skips = 0;
    for (let d = first; d < first + length; d++) {
      if (isSkip(d)) skips++;
      else if (isDone(d)) done++;
    }
    return done >= required(Math.min(1e6, Math.max(0, Math.ceil(times))), length, skips);
  };

  let total = 0;
  const done: number[] = [];
  for (const day of sorted) {
    const e = days.get(day)!;
    if (!e.skip) total += e.value;
    if (isDone(day)) done.push(day);
  }
  let served = 0;
  for (let d = today - 29; d <= today; d++) if (isDone(d) || isSkip(d)) served++;

  let current = 0;
  let best = 0;
  let unit = 'months';
  if (goalType === 'daily' || goalType === 'interval') {
    unit = 'days';
    const k = goalType === 'daily' ? 1 : Math.max(1, Math.floor(times));
    let run = 0;
    for (let i = 0; i < done.length; i++) {
      const linked = i > 0 && done[i]! - done[i - 1]! - skipsIn(done[i - 1]! + 1, done[i]! - 1) <= k;
      run = linked ? run + 1 : 1;
      best = Math.max(best, run);
    }
    const last = done[done.length - 1];
    if (last !== undefined && today - last - skipsIn(last + 1, today) <= k) current = run;
  } else if (goalType === 'weekly') {
    unit = 'weeks';
    const w0 = startOfWeek(today);
    const wc = startOfWeek(created);
    current = periodDone(w0, 7) ? 1 : 0;
    for (let w = w0 - 7; w >= wc - 7 && periodDone(w, 7); w -= 7) current++;
    let run = 0;
    for (let w = wc; w <= w0; w += 7) {
      run = periodDone(w, 7) ? run + 1 : 0;
      best = Math.max(best, run);
    }
  } else {
    const now = new Date(today * DAY_MS);
    const start = new Date(created * DAY_MS);
    const last = now.getUTCFullYear() * 12 + now.getUTCMonth();
    let run = 0;
    for (let m = start.getUTCFullYear() * 12 + start.getUTCMonth(); m <= last; m++) {
      const first = Date.UTC(Math.floor(m / 12), m % 12, 1) / DAY_MS;
      const length = Date.UTC(Math.floor(m / 12), (m % 12) + 1, 1) / DAY_MS - first;
      if (periodDone(first, length)) best = Math.max(best, ++run);
      else if (m !== last) run = 0;
    }
    current = run;
  }
  let perfect = 0;
  for (let w = startOfWeek(created); w <= startOfWeek(today); w += 7) {
    let ok = true;
    let looked = 0;
    for (let d = Math.max(w, created); d <= Math.min(w + 6, today); d++) {
      looked++;
      if (!isDone(d) && !isSkip(d)) {
        ok = false;
        break;
      }
    }
    if (ok && looked > 0) perfect++;
  }
  return {
    currentStreak: current,
    bestStreak: Math.max(best, current),
    streakUnit: unit,
    totalCompletions: total,
    completedDays: done.length,
    completionRate: Math.min(1, done.length / Math.max(1, today - created + 1)),
    last30Rate: served / 30,
    perfectWeeks: perfect,
  };
}
