// The store facade: the only module that calls the engine's changing operations, writes the
// document and its stamp to local storage, and notifies subscribers.
//
// The engine owns the current document. Each operation here asks the engine to change it,
// stores the new text with a fresh stamp, then calls the subscribers in registration order.
// When storage refuses the write (quota), the change is undone in the engine, the stored copy
// stays as it was, refusal listeners hear of it and the operation reports failure.
import { todayKey, type Clock } from './clock';
import type { EngineStore } from './engine';
import type {
  DayEntries,
  DayKey,
  Entry,
  Habit,
  HabitFields,
  Settings,
  TapResult,
  VorentaDocument,
} from './types';

export const DATA_KEY = 'vorenta-data-v1';
export const STAMP_KEY = 'vorenta-updated-at';
export const ONBOARDED_KEY = 'vorenta-onboarded';

/** The part of Web Storage the store uses. */
export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export type Listener = () => void;
export type MoveDirection = -1 | 1;

export interface HabitStore {
  // Reading.
  getDocument(): VorentaDocument;
  getHabits(): readonly Habit[];
  getHabit(id: string): Habit | undefined;
  getSettings(): Settings;
  getDayEntries(habitId: string): DayEntries;
  getEntry(habitId: string, dayKey: DayKey): Entry | undefined;
  getUpdatedAt(): number;
  totalCompletionsAll(): number;
  exportJson(): string;
  /** Changes whenever the document changes; views may key memoisation on it. */
  revision(): number;
  /** The engine, for cached read-only queries (statistics, grids). */
  readonly engine: EngineStore;

  subscribe(listener: Listener): () => void;
  /** Called when storage refused to keep a change (the change was not taken). */
  onRefused(listener: Listener): () => void;

  // Changing. Each gives false (or null) when storage refused the change.
  createHabit(fields: HabitFields): Habit | null;
  updateHabit(id: string, changes: Partial<Habit>): boolean;
  removeHabit(id: string): boolean;
  moveHabit(id: string, direction: MoveDirection): boolean;
  setEntry(habitId: string, dayKey: DayKey, entry: Entry | null): boolean;
  tapToday(habit: Pick<Habit, 'id'>): TapResult | null;
  decrementToday(habit: Pick<Habit, 'id'>): number | null;
  updateSettings(changes: Partial<Settings>): boolean;
  importJson(text: string): boolean;
  replaceFromServer(document: unknown, stamp: number): boolean;
  /** Seeds the demo document when the address asks for it (a "demo" parameter). */
  loadDemoData(search: string): boolean;
}

export interface StoreDependencies {
  engine: EngineStore;
  storage: KeyValueStorage;
  clock: Clock;
}

/** Loads the stored document (nothing is written while loading) and gives the store. */
export function createHabitStore({ engine, storage, clock }: StoreDependencies): HabitStore {
  const readStorage = (key: string): string | null => {
    try {
      return storage.getItem(key);
    } catch {
      return null; // storage unavailable: start from the empty document
    }
  };

  // The text the engine can be reset to when a write is refused: first the stored text as
  // loaded, then every text that was stored successfully.
  let restorableText = readStorage(DATA_KEY);
  engine.load(restorableText);

  const listeners = new Set<Listener>();
  const refusalListeners = new Set<Listener>();
  const notify = (set: Set<Listener>): void => {
    for (const listener of [...set]) listener();
  };

  // Snapshots built on demand, once per document revision.
  let cachedRevision = -1;
  let documentSnapshot: VorentaDocument | undefined;
  let habitsSnapshot: readonly Habit[] | undefined;
  let settingsSnapshot: Settings | undefined;
  // Day maps are kept by their habit's revision, which every change of that habit bumps (and a
  // reload moves past), so a check-in re-reads one day map, not thirty.
  const dayEntriesSnapshots = new Map<string, { revision: number; entries: DayEntries }>();
  const fresh = (): void => {
    const revision = engine.documentRevision();
    if (revision === cachedRevision) return;
    cachedRevision = revision;
    documentSnapshot = undefined;
    habitsSnapshot = undefined;
    settingsSnapshot = undefined;
  };

  /** Stores the engine's document; on refusal puts everything back as it was. */
  const persist = (stamp: number | 'now'): boolean => {
    const text = engine.documentText();
    const previousStamp = readStorage(STAMP_KEY);
    try {
      storage.setItem(DATA_KEY, text);
      storage.setItem(STAMP_KEY, String(stamp === 'now' ? clock.nowMs() : stamp));
    } catch {
      try {
        if (restorableText === null) storage.removeItem(DATA_KEY);
        else storage.setItem(DATA_KEY, restorableText);
        if (previousStamp === null) storage.removeItem(STAMP_KEY);
        else storage.setItem(STAMP_KEY, previousStamp);
      } catch {
        // The previous text fitted before; if even that fails, storage is unusable and
        // the stored copy is whatever it was.
      }
      engine.load(restorableText);
      fresh();
      notify(refusalListeners);
      return false;
    }
    restorableText = text;
    fresh();
    notify(listeners);
    return true;
  };

  const today = (): string => todayKey(clock);

  const store: HabitStore = {
    engine,

    getDocument() {
      fresh();
      documentSnapshot ??= JSON.parse(engine.documentText()) as VorentaDocument;
      return documentSnapshot;
    },
    getHabits() {
      fresh();
      habitsSnapshot ??= Object.freeze(JSON.parse(engine.habitsJson()) as Habit[]);
      return habitsSnapshot;
    },
    getHabit(id) {
      return store.getHabits().find((habit) => habit.id === id);
    },
    getSettings() {
      fresh();
      settingsSnapshot ??= JSON.parse(engine.settingsJson()) as Settings;
      return settingsSnapshot;
    },
    getDayEntries(habitId) {
      const revision = engine.revision(habitId);
      const cached = dayEntriesSnapshots.get(habitId);
      if (cached && cached.revision === revision) return cached.entries;
      const entries = JSON.parse(engine.dayMapJson(habitId)) as DayEntries;
      dayEntriesSnapshots.set(habitId, { revision, entries });
      return entries;
    },
    getEntry(habitId, dayKey) {
      const entry = JSON.parse(engine.entryJson(habitId, dayKey)) as Entry | null;
      return entry ?? undefined;
    },
    getUpdatedAt() {
      const stamp = Number(readStorage(STAMP_KEY));
      return Number.isFinite(stamp) ? stamp : 0;
    },
    totalCompletionsAll: () => engine.totalCompletionsAll(),
    exportJson: () => engine.exportJson(),
    revision: () => engine.documentRevision(),

    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    onRefused(listener) {
      refusalListeners.add(listener);
      return () => refusalListeners.delete(listener);
    },

    createHabit(fields) {
      const id = engine.createHabit(JSON.stringify(fields), today(), clock.nowMs());
      if (!id || !persist('now')) return null;
      return store.getHabit(id) ?? null;
    },
    updateHabit(id, changes) {
      engine.updateHabit(id, JSON.stringify(changes));
      return persist('now');
    },
    removeHabit(id) {
      engine.removeHabit(id);
      return persist('now');
    },
    moveHabit(id, direction) {
      engine.moveHabit(id, direction);
      return persist('now');
    },
    setEntry(habitId, dayKey, entry) {
      if (!engine.setEntry(habitId, dayKey, entry ? JSON.stringify(entry) : null)) return false;
      return persist('now');
    },
    tapToday(habit) {
      const result = engine.tapToday(habit.id, today());
      return persist('now') ? { value: result.value, completedNow: result.completedNow } : null;
    },
    decrementToday(habit) {
      const value = engine.decrementToday(habit.id, today());
      return persist('now') ? value : null;
    },
    updateSettings(changes) {
      engine.updateSettings(JSON.stringify(changes));
      return persist('now');
    },
    importJson(text) {
      if (!engine.importJson(text)) return false;
      return persist('now');
    },
    replaceFromServer(document, stamp) {
      let text: string | undefined;
      try {
        text = JSON.stringify(document);
      } catch {
        return false;
      }
      if (text === undefined || !engine.replaceFromServer(text)) return false;
      return persist(stamp);
    },
    loadDemoData(search) {
      if (!new URLSearchParams(search).has('demo')) return false;
      try {
        storage.setItem(ONBOARDED_KEY, '1');
      } catch {
        // The demo still loads; onboarding may then show once more.
      }
      if (!engine.loadDemoData(today())) return false;
      return persist('now');
    },
  };
  return store;
}
