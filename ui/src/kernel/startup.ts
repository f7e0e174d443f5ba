// Start-time work that joins the interface once its first screen is drawn: reminders, sync,
// the sign-in return and the test probes each bring their own hook.
import type { Navigation } from './navigation';
import type { HabitStore } from './store';

export interface StartContext {
  store: HabitStore;
  navigation: Navigation;
}

/** Runs once after the first render; may give back what to do when the interface goes away. */
export type StartHook = (context: StartContext) => void | (() => void);
