// Which screens are open over the main list. Nothing here is persisted: a reload starts from
// the list (and the onboarding, until it has been seen once).
import type { Habit } from '../types';

export interface ShellView {
  editorOpen: boolean;
  /** The habit in the editor; null while creating a new one. */
  editingHabit: Habit | null;
  /** The habit whose detail screen is open. */
  detailId: string | null;
  settingsOpen: boolean;
  accountOpen: boolean;
  overviewOpen: boolean;
  onboardingOpen: boolean;
}

export function initialView(onboarded: boolean): ShellView {
  return {
    editorOpen: false,
    editingHabit: null,
    detailId: null,
    settingsOpen: false,
    accountOpen: false,
    overviewOpen: false,
    onboardingOpen: !onboarded,
  };
}

/** Every way the screens ask the shell to open or close one another. */
export interface ShellActions {
  openEditor(habit: Habit | null): void;
  closeEditor(): void;
  openDetail(habitId: string): void;
  closeDetail(): void;
  /** From the detail screen: the detail closes, the editor opens on its habit. */
  editFromDetail(habit: Habit): void;
  openSettings(): void;
  closeSettings(): void;
  /** From the settings: replays the onboarding. */
  replayOnboarding(): void;
  openAccount(): void;
  closeAccount(): void;
  openOverview(): void;
  closeOverview(): void;
  /** From the overview: shows one habit's detail instead. */
  openHabitFromOverview(habitId: string): void;
  closeOnboarding(): void;
  /** From the onboarding's last step: the onboarding closes, the account window opens. */
  accountFromOnboarding(): void;
}

type Update = (change: (view: ShellView) => ShellView) => void;

export function shellActions(update: Update): ShellActions {
  const set = (patch: Partial<ShellView>) => update((view) => ({ ...view, ...patch }));
  return {
    openEditor: (habit) => set({ editorOpen: true, editingHabit: habit }),
    closeEditor: () => set({ editorOpen: false, editingHabit: null }),
    openDetail: (habitId) => set({ detailId: habitId }),
    closeDetail: () => set({ detailId: null }),
    editFromDetail: (habit) => set({ detailId: null, editorOpen: true, editingHabit: habit }),
    openSettings: () => set({ settingsOpen: true }),
    closeSettings: () => set({ settingsOpen: false }),
    replayOnboarding: () => set({ settingsOpen: false, onboardingOpen: true }),
    openAccount: () => set({ accountOpen: true }),
    closeAccount: () => set({ accountOpen: false }),
    openOverview: () => set({ overviewOpen: true }),
    closeOverview: () => set({ overviewOpen: false }),
    openHabitFromOverview: (habitId) => set({ overviewOpen: false, detailId: habitId }),
    closeOnboarding: () => set({ onboardingOpen: false }),
    accountFromOnboarding: () => set({ onboardingOpen: false, accountOpen: true }),
  };
}
