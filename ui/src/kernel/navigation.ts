// The screens that can be open over the main list, and how any part of the interface asks for
// one. The shell keeps the open screens as a stack of these entries; nothing here is persisted,
// so a reload starts from the list (and the onboarding, until it has been seen once).
import type { Habit } from './types';

/** One open screen, tagged by its name, with what it was opened on. */
export type ScreenEntry =
  | { screen: 'editor'; /** null while creating a new habit */ habit: Habit | null }
  | { screen: 'detail'; habitId: string }
  | { screen: 'settings' }
  | { screen: 'account' }
  | { screen: 'overview' }
  | { screen: 'onboarding' }
  | { screen: 'recovery' };

export type ScreenName = ScreenEntry['screen'];

/** The entry of one named screen. */
export type EntryOf<Name extends ScreenName> = Extract<ScreenEntry, { screen: Name }>;

export interface Navigation {
  /** Opens a screen on top; one already open under that name is replaced. */
  open(entry: ScreenEntry): void;
  /** Closes the named screen (nothing happens when it is not open). */
  close(screen: ScreenName): void;
  /** Closes `from` and opens `entry` in one step (the detail's "edit", the overview's habit). */
  replace(from: ScreenName, entry: ScreenEntry): void;
}

/** What the shell hands a screen it draws: the entry it was opened with. */
export interface ScreenProps<Name extends ScreenName> {
  entry: EntryOf<Name>;
}
