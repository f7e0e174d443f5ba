// Turns the habits' reminder times into notifications. Nothing is planned ahead: every check
// reads the current document, so edits take effect at the next check.
import { minutesOfDay, todayKey, type Clock } from '@kernel/clock';
import { textsFor } from '@kernel/i18n';
import type { Habit, Settings } from '@kernel/types';
import { firedKey, markFired, type SessionStore } from './firedReminders';
import { showReminderNotification, type NotificationApi } from './notifications';

/** Three checks a minute: a reminder shows 0 to 20 s after its minute begins. */
export const CHECK_INTERVAL_MS = 20_000;

export interface ReminderDependencies {
  /** The current document's habits and settings, read afresh at every check. */
  read(): { habits: readonly Habit[]; settings: Settings };
  clock: Clock;
  session: SessionStore;
  notifications: NotificationApi | undefined;
  setInterval?: (run: () => void, ms: number) => unknown;
}

const pad2 = (n: number): string => String(n).padStart(2, '0');

/** The local time as zero-padded "HH:MM", the form reminder times are compared in. */
export function clockText(clock: Clock): string {
  const minutes = minutesOfDay(clock);
  return `${pad2(Math.floor(minutes / 60))}:${pad2(minutes % 60)}`;
}

/** Shows every reminder due in the current minute that this session has not shown yet. */
export function checkDueReminders(deps: ReminderDependencies): void {
  const { habits, settings } = deps.read();
  if (!settings.notificationsEnabled || deps.notifications?.permission !== 'granted') return;
  const now = clockText(deps.clock);
  const day = todayKey(deps.clock);
  const t = textsFor(settings.lang);
  for (const habit of habits) {
    if (habit.archived || !Array.isArray(habit.reminders)) continue;
    for (const time of habit.reminders) {
      // Exact text: "9:00" never matches the clock's "09:00".
      if (time !== now) continue;
      if (!markFired(deps.session, firedKey(habit.id, day, time))) continue;
      const body = habit.description ? habit.description : t.remindersTitle;
      showReminderNotification(deps.notifications, `${habit.icon} ${habit.name}`, body);
    }
  }
}

export interface ReminderScheduler {
  /** Checks now and then every 20 s; later calls do nothing. */
  start(): void;
}

export function createReminderScheduler(deps: ReminderDependencies): ReminderScheduler {
  let started = false;
  const every = deps.setInterval ?? ((run, ms) => setInterval(run, ms));
  return {
    start() {
      if (started) return;
      started = true;
      const check = () => checkDueReminders(deps);
      check();
      every(check, CHECK_INTERVAL_MS);
    },
  };
}

let pageScheduler: ReminderScheduler | undefined;

/** Starts the page's reminder checks, once per page load whoever calls it. */
export function startReminders(deps: ReminderDependencies): void {
  pageScheduler ??= createReminderScheduler(deps);
  pageScheduler.start();
}
