// Reminders join the page once its first screen is drawn, through the shell's start hooks.
import type { TickingClock } from '@kernel/clock';
import type { StartHook } from '@kernel/startup';
import type { SessionStore } from './firedReminders';
import { pageNotifications } from './notifications';
import { startReminders } from './scheduler';

/** Session storage, or a stand-in for the page's life where the engine denies it. */
function pageSession(): SessionStore {
  try {
    if (window.sessionStorage) return window.sessionStorage;
  } catch {
    // Storage disabled: reminders then only avoid repeats until the page reloads.
  }
  const items = new Map<string, string>();
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
  };
}

/** Checks the reminders on `clock`'s time: the system's, or one a test drives. */
export const remindersStartHook =
  (clock: TickingClock): StartHook =>
  ({ store }) => {
    startReminders({
      read: () => ({ habits: store.getHabits(), settings: store.getSettings() }),
      clock,
      session: pageSession(),
      notifications: pageNotifications(),
      setInterval: (run, ms) => clock.setInterval(run, ms),
    });
  };
