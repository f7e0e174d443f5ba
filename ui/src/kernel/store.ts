// The store facade: the only module that calls the engine's changing operations, writes the
// document and its stamp to local storage, and notifies subscribers.
//
// The engine owns the current document. Each operation here asks the engine to change it,
// schedules the write, and calls the subscribers in registration order at once, so the screen
// shows the change in the same frame. Each subscriber runs on its own: one that throws is
// reported and the others still run, and the write never depends on them. The write runs right
// after the frame is painted, once for a burst of changes, and at once when the page is hidden or
// closed (`flush`); it stores only the parts of the document that changed (`storedDocument.ts`).
// When storage refuses the write (quota), every key it touched is put back, the engine goes back
// to the stored document, subscribers redraw the old state and refusal listeners hear of it, so
// the user is told the change was not kept.
import type { BackupReason, DocumentCopy } from './backups';
import { todayKey, type Clock } from './clock';
import type {
  DocumentMerge,
  EngineQueries,
  EngineStore,
  TapResult,
  ViewRules,
} from './engineTypes';
import {
  LEGACY_DATA_KEY,
  STAMP_KEY,
  WRITER_KEY,
  documentTextOf,
  documentWrites,
  notingReads,
  readStoredDocument,
  type DocumentStorage,
  type StoredDocument,
  type StoredParts,
} from './storedDocument';
import { QUARANTINE_PREFIX, recoverStoredDocument, type DamageReport } from './storedRecovery';
import { WriteHistory, type OtherTabs } from './tabs';
import type {
  DayEntries,
  DayKey,
  Entry,
  GoalType,
  Habit,
  HabitFields,
  Settings,
  VorentaDocument,
} from './types';

export { STAMP_KEY, type DocumentStorage, type KeyValueStorage } from './storedDocument';
export const ONBOARDED_KEY = 'vorenta-onboarded';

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
  /** The document text, its stamp and habit count as they are now (for a backup copy). */
  documentCopy(): DocumentCopy;
  /** The document as storage holds it, without a change not yet written; null when none. */
  storedCopy(): DocumentCopy | null;
  /** What the stored document lacked when it was loaded, when it was damaged; else null. */
  damage(): DamageReport | null;
  /** Changes whenever the document changes; views may key memoisation on it. */
  revision(): number;
  /** The engine's figures and rules, read-only: every change goes through this store. */
  readonly queries: EngineQueries;

  /** Whether the onboarding has been seen (or skipped by opening the demo). */
  isOnboarded(): boolean;
  markOnboarded(): void;

  subscribe(listener: Listener): () => void;
  /** Called when storage refused to keep a change (the change was not taken). */
  onRefused(listener: Listener): () => void;

  /** Writes a pending change to storage now (the page calls it when hidden or closed). */
  flush(): void;

  // Changing. Each gives false (or null) when the engine refused the change (bad input).
  createHabit(fields: HabitFields): Habit | null;
  updateHabit(id: string, changes: Partial<Habit>): boolean;
  /**
   * Removes the habit and its days, with the document kept among the backups first: what was
   * removed, which restoreHabit puts back exactly.
   */
  removeHabit(id: string): RemovedHabit;
  /** Puts a removed habit back in its place with its days; false when its id is taken again. */
  restoreHabit(removed: RemovedHabit): boolean;
  moveHabit(id: string, direction: MoveDirection): boolean;
  setEntry(habitId: string, dayKey: DayKey, entry: Entry | null): boolean;
  tapToday(habit: Pick<Habit, 'id'>): TapResult;
  decrementToday(habit: Pick<Habit, 'id'>): number;
  updateSettings(changes: Partial<Settings>): boolean;
  /** Replaces the document by an export's text; a restore of a backup says so. */
  importJson(text: string, reason?: 'import' | 'restore'): boolean;
  /**
   * Brings a backup's habits and days in beside the document's, losing none of these (a restore
   * after a damaged store was read); false when the text is no document or there is no merge.
   */
  mergeBackup(text: string): boolean;
  replaceFromServer(document: unknown, stamp: number): boolean;
  /**
   * Skip marks over a span of days (a vacation): the number of days marked. Nothing changes
   * unless `apply`; an applied change keeps the document as it stood among the backups first.
   */
  markSkipDays(span: SkipSpan, apply: boolean): number;
  /** Every entry as spreadsheet text: "," or ";" (with a decimal comma) between columns. */
  exportSpreadsheet(separator: ',' | ';', header: readonly string[]): string;
  /** Reads a CSV of another tracker with these columns (null: its header's); null if no table. */
  previewCsvImport(text: string, columns: CsvColumns | null): CsvImportPreview | null;
  /**
   * Brings that CSV's habits in beside the current ones, or in place of them all, as one change
   * with a backup kept first: the number of habits brought in.
   */
  applyCsvImport(text: string, columns: CsvColumns, replaceAll: boolean): number;
  /**
   * Reads another tracker's export (unpacked into files) or backup (a database's bytes); null
   * when the engine knows no such.
   */
  previewAppImport(source: AppExport): ImportPlan | null;
  /** As applyCsvImport, for that export. */
  applyAppImport(source: AppExport, replaceAll: boolean): number;
  /** Seeds the demo document when the address asks for it (a "demo" parameter). */
  loadDemoData(search: string): boolean;
}

/** A removed habit as the engine wrote it down: only restoreHabit reads it. */
export interface RemovedHabit {
  readonly text: string;
}

/** Which CSV columns hold the date, the habit and the value (-1: none). */
export interface CsvColumns {
  date: number;
  habit: number;
  value: number;
}

/** What an import would bring, before anything changes. */
export interface ImportPlan {
  dateFormat: string;
  habits: {
    name: string;
    targetValue: number;
    checkIns: number;
    first: string;
    last: string;
    goalType: GoalType;
    goalTimes: number;
    /** A "weekdays" goal's days, ISO numbers (1 = Monday); empty for other goals. */
    weekdays: number[];
    archived: boolean;
    skips: number;
  }[];
  skipped: { line: number; reason: 'date' | 'habit' | 'value' }[];
  skippedCount: number;
  /** What was carried over only approximately, and the original setting. */
  notices: { habit: string; reason: 'frequency' | 'atMost' | 'target'; detail: string }[];
  /** The schema version a database backup names; 0 for other files and when it names none. */
  schemaVersion: number;
}

/** What a CSV of another tracker would bring, read with the columns shown. */
export interface CsvImportPreview {
  header: string[];
  columns: CsvColumns;
  plan: ImportPlan;
}

/** One file of an unpacked archive. */
export interface NamedFile {
  path: string;
  text: string;
}

/**
 * Another tracker's data: its export archive's text files or its database backup (Loop Habit
 * Tracker), or a JSON export (Beaver Habit Tracker).
 */
export type AppExport =
  { files: readonly NamedFile[] } | { database: Uint8Array } | { json: string };

/** Days first…last (at most 366) of some habits; days with a value only with `alsoValued`. */
export interface SkipSpan {
  habitIds: readonly string[];
  first: DayKey;
  last: DayKey;
  alsoValued: boolean;
}

export interface StoreDependencies {
  engine: EngineStore;
  /** The engine's pure rules the screens read through `queries`. */
  rules: ViewRules;
  storage: DocumentStorage;
  clock: Clock;
  /** Runs the write later; by default right after the next frame is painted. */
  scheduleWrite?: (write: () => void) => void;
  /**
   * Handed the document as it stood whenever an import, a restore or a server copy has just
   * replaced it, to keep a backup. It must not throw or wait: the replacement is already done.
   */
  keepReplaced?: (reason: BackupReason, previous: DocumentCopy) => void;
  /** Hears of a subscriber that threw; by default the console. */
  reportError?: (error: unknown) => void;
  /** The engine's merge of two documents: for other tabs' writes and for a backup brought in. */
  merge?: DocumentMerge;
  /**
   * Other tabs of the profile writing the same storage (the browser edition), whose writes are
   * merged with this tab's changes (with `merge`). Without them this store is the only writer,
   * as in the desktop window.
   */
  otherTabs?: OtherTabs;
}

/** Runs after the next paint: a task queued from an animation frame runs once it is drawn. A
 * timer covers hidden pages, where animation frames do not come. */
export function afterNextPaint(write: () => void): void {
  if (typeof requestAnimationFrame === 'function') {
    requestAnimationFrame(() => setTimeout(write, 0));
  }
  setTimeout(write, 100);
}

/** Loads the stored document (nothing is written while loading) and gives the store. */
export function createHabitStore({
  engine,
  rules,
  storage,
  clock,
  scheduleWrite = afterNextPaint,
  keepReplaced,
  reportError = (error) => console.error(error),
  merge,
  otherTabs: tabs,
}: StoreDependencies): HabitStore {
  // Other tabs' writes are merged, so they are heard of only with a merge at hand.
  const otherTabs = merge && tabs ? { tabs, merge } : undefined;
  const readStorage = (key: string): string | null => {
    try {
      return storage.getItem(key);
    } catch {
      return null; // storage unavailable: start from the empty document
    }
  };

  // What the stored frame references, so a write leaves unchanged days alone.
  let stored: StoredParts = { generation: 0, days: new Map() };
  // Whether the document was replaced as a whole since it was last stored.
  let replaced = false;
  // What a damaged store could not give back, and its unreadable keys, to be kept aside by the
  // next write before it changes anything.
  let damage: DamageReport | null = null;
  let quarantine: Map<string, string> | null = null;
  // With other tabs: which of their writes this tab took in, and the documents to merge against.
  const history = otherTabs ? new WriteHistory(Math.random().toString(36).slice(2, 10)) : null;
  const storedMark = () => WriteHistory.parse(readStorage(WRITER_KEY));
  // With other tabs: the document's keys as this tab last read or wrote them, from which the
  // base of a merge is read only when one is needed (making its text at every write would cost
  // the whole document's text each time).
  let image = new Map<string, string>();
  // The text of what was last read when it is not the one the keys give (a damaged store).
  let readText: string | null = null;

  /** Loads the engine with the stored document, or with all that a damaged store still holds. */
  const loadStored = (): void => {
    readIntoEngine();
    const keys = image;
    const text = readText;
    history?.remember(storedMark(), () => text ?? documentTextOf(keys) ?? '');
  };
  const readIntoEngine = (): void => {
    let read: StoredDocument | null = null;
    image = new Map();
    readText = null;
    try {
      read = readStoredDocument(history ? notingReads(storage, image) : storage);
    } catch {
      // storage unavailable: start from the empty document
    }
    replaced = false;
    damage = null;
    quarantine = null;
    if (read === null || (read.intact && engine.load(read.pieces))) {
      if (read === null) engine.load(null);
      stored = read?.stored ?? { generation: 0, days: new Map() };
      if (read?.fromFrame) {
        for (const [id, days] of stored.days) days.revision = engine.revision(id);
      }
      return;
    }
    let recovered: ReturnType<typeof recoverStoredDocument>;
    try {
      recovered = recoverStoredDocument(storage);
    } catch {
      // Storage failed half-way: the engine keeps what it holds (the empty document at the start).
      stored = { generation: 0, days: new Map() };
      return;
    }
    engine.load(recovered.text);
    readText = recovered.text;
    stored = recovered.stored;
    damage = recovered.damage;
    if (recovered.quarantine.size > 0) quarantine = recovered.quarantine;
  };

  /**
   * Joins what another tab stored since this one last read or wrote with this tab's changes
   * not yet written: the engine then holds the merge, to be written in their place.
   */
  const mergeWithStored = (merge: DocumentMerge, baseText: string | null): void => {
    const local = engine.documentText();
    const wasReplaced = replaced;
    readIntoEngine();
    const merged = merge.mergeDocuments(baseText, local, engine.documentText());
    engine.load(merged?.document ?? local);
    replaced = wasReplaced;
    // The merge holds the other tab's change as well: its stamp is never older than that one.
    const storedStamp = Number(readStorage(STAMP_KEY));
    if (pendingStamp !== null && Number.isFinite(storedStamp)) {
      pendingStamp = Math.max(pendingStamp, storedStamp);
    }
  };
  loadStored();

  const listeners = new Set<Listener>();
  const refusalListeners = new Set<Listener>();
  const notify = (set: Set<Listener>): void => {
    for (const listener of [...set]) {
      try {
        listener();
      } catch (error) {
        reportError(error);
      }
    }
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

  // The stamp of the change not yet written, if any.
  let pendingStamp: number | null = null;

  /** Applies the writes in order; on a refusal puts back every key already written. */
  const applyWrites = (writes: readonly [string, string | null][]): boolean => {
    const undo: [string, string | null][] = [];
    try {
      for (const [key, value] of writes) {
        const previous = storage.getItem(key);
        if (previous === value) continue;
        undo.push([key, previous]);
        if (value === null) storage.removeItem(key);
        else storage.setItem(key, value);
      }
      return true;
    } catch {
      try {
        for (const [key, previous] of undo.reverse()) {
          if (previous === null) storage.removeItem(key);
          else storage.setItem(key, previous);
        }
      } catch {
        // What was stored fitted before; if even that fails, storage is unusable and the
        // stored copy is whatever it was.
      }
      return false;
    }
  };

  /** The write that keeps a damaged store's unreadable keys aside, under a key never used. */
  const quarantineWrite = (keys: ReadonlyMap<string, string>): [string, string] => {
    const takenAt = clock.nowMs();
    let key = `${QUARANTINE_PREFIX}${takenAt}`;
    for (let n = 1; readStorage(key) !== null; n += 1) key = `${QUARANTINE_PREFIX}${takenAt}-${n}`;
    return [key, JSON.stringify({ takenAt, keys: Object.fromEntries(keys) })];
  };

  /** Writes the engine's document; on refusal puts everything back as it was. */
  const writeNow = (): void => {
    if (pendingStamp === null) return;
    // Another tab wrote since this one last read or wrote: its change joins this one first.
    const marks = history ? storedMark() : null;
    const mergedOther = marks !== null && history!.othersWrote(marks);
    if (mergedOther) mergeWithStored(otherTabs!.merge, history!.commonBase(marks));
    const stamp = pendingStamp;
    pendingStamp = null;
    const mark = marks && history!.nextMark(marks);
    const next = documentWrites(engine, stored, stamp, replaced, mark?.text ?? null);
    // Unreadable keys are copied aside before anything changes them, under a key of their own.
    const kept: [string, string][] = quarantine ? [quarantineWrite(quarantine)] : [];
    // A document stored the old way is removed once the new layout is written beside it; when
    // the two do not fit side by side, it goes first, in the same write.
    const written =
      applyWrites([...kept, ...next.writes]) ||
      (readStorage(LEGACY_DATA_KEY) !== null &&
        applyWrites([...kept, [LEGACY_DATA_KEY, null], ...next.writes]));
    if (written) {
      stored = next.stored;
      replaced = false;
      quarantine = null;
      if (mark) {
        // What storage now holds of the document: the keys read or written before, and these.
        const keys = new Map(image);
        for (const [key, value] of next.writes) {
          if (value === null) keys.delete(key);
          else keys.set(key, value);
        }
        image = keys;
        history!.remember(mark.tokens, () => documentTextOf(keys) ?? '');
      }
      if (mergedOther) {
        fresh();
        notify(listeners);
      }
      return;
    }
    loadStored();
    fresh();
    notify(listeners);
    notify(refusalListeners);
  };
  /** The write after the frame: in turn with the other tabs' writes when there are any. */
  const write = (): void => {
    if (otherTabs) otherTabs.tabs.inTurn(writeNow);
    else writeNow();
  };

  /**
   * Another tab wrote. With no change of this tab's waiting, its document is taken as it is when
   * it built on this tab's last write; one made without it (that tab's view of storage lagged)
   * may have overwritten some of it, so the two are merged and written back.
   */
  const catchUp = (): void => {
    if (!history || pendingStamp !== null) return;
    const marks = storedMark();
    if (!history.othersWrote(marks)) return;
    if (history.followsMine(marks)) {
      loadStored();
      fresh();
      notify(listeners);
      return;
    }
    pendingStamp = clock.nowMs();
    writeNow();
  };
  otherTabs?.tabs.onWritten((mark) => {
    history?.hear(mark);
    otherTabs.tabs.inTurn(catchUp);
  });

  /** Every change ends here: stamp it, have it written after the frame, and show it. */
  const changed = (stamp: number = clock.nowMs()): true => {
    const firstOfBurst = pendingStamp === null;
    pendingStamp = stamp;
    fresh();
    if (firstOfBurst) scheduleWrite(write);
    notify(listeners);
    return true;
  };

  const today = (): string => todayKey(clock);

  /**
   * Runs a whole-document replacement, handing the replaced document to the backup unless the
   * replacement left it as it was (a server copy equal to this one would only push older
   * copies out of the kept ones).
   */
  const takeOver = (reason: BackupReason, replace: () => boolean, stamp?: number): boolean => {
    const previous = keepReplaced ? store.documentCopy() : null;
    if (!replace()) return false;
    replaced = true;
    if (previous && previous.text !== engine.documentText()) keepReplaced?.(reason, previous);
    return changed(stamp);
  };

  const queries: EngineQueries = {
    revision: (id) => engine.revision(id),
    documentRevision: () => engine.documentRevision(),
    totalCompletionsAll: () => engine.totalCompletionsAll(),
    habitStats: (id, day) => engine.habitStats(id, day),
    gridCells: (id, day, weeks, monday) => engine.gridCells(id, day, weeks, monday),
    shareGridCells: (id, day, monday) => engine.shareGridCells(id, day, monday),
    monthlyDynamics: (id, day) => engine.monthlyDynamics(id, day),
    habitAchievements: (id, day) => engine.habitAchievements(id, day),
    streakAfterTap: (id, day, value) => engine.streakAfterTap(id, day, value),
    streakUnitKey: (id, place) => engine.streakUnitKey(id, place),
    overviewStats: (day, monday) => engine.overviewStats(day, monday),
    weeklyQuest: (day) => engine.weeklyQuest(day),
    motivationPhrase: (lang, streak, unit) => engine.motivationPhrase(lang, streak, unit),
    levelForTotal: (total, lang) => rules.levelForTotal(total, lang),
    levelUp: (total, lang) => rules.levelUp(total, lang),
    isDone: (id, day) => engine.isDone(id, day),
    isSkip: (id, day) => engine.isSkip(id, day),
    partialProgress: (id, day) => engine.partialProgress(id, day),
    wholePercent: (rate) => rules.wholePercent(rate),
  };

  const markOnboarded = (): void => {
    try {
      storage.setItem(ONBOARDED_KEY, '1');
    } catch {
      // Not kept: the onboarding may then show once more.
    }
  };

  const store: HabitStore = {
    queries,
    isOnboarded: () => readStorage(ONBOARDED_KEY) !== null,
    markOnboarded,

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
      if (pendingStamp !== null) return pendingStamp;
      const stamp = Number(readStorage(STAMP_KEY));
      return Number.isFinite(stamp) ? stamp : 0;
    },
    totalCompletionsAll: () => engine.totalCompletionsAll(),
    exportJson: () => engine.exportJson(),
    documentCopy: () => ({
      text: engine.documentText(),
      stamp: store.getUpdatedAt(),
      habitCount: store.getHabits().length,
    }),
    damage: () => damage,
    storedCopy() {
      try {
        // Joined once a day at most, for the daily backup: the only caller.
        const read = readStoredDocument(storage);
        const text = read.intact ? read.pieces?.join('') : recoverStoredDocument(storage).text;
        if (text === undefined) return null;
        const { habits } = JSON.parse(text) as { habits?: unknown };
        if (!Array.isArray(habits)) return null;
        const stamp = Number(readStorage(STAMP_KEY));
        return {
          text,
          stamp: Number.isFinite(stamp) ? stamp : 0,
          habitCount: habits.length,
        };
      } catch {
        return null;
      }
    },
    revision: () => engine.documentRevision(),

    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    onRefused(listener) {
      refusalListeners.add(listener);
      return () => refusalListeners.delete(listener);
    },
    // The page is going away: no waiting for a turn.
    flush: writeNow,

    createHabit(fields) {
      const id = engine.createHabit(JSON.stringify(fields), today(), clock.nowMs());
      if (!id) return null;
      changed();
      return store.getHabit(id) ?? null;
    },
    updateHabit(id, changes) {
      return engine.updateHabit(id, JSON.stringify(changes)) && changed();
    },
    removeHabit(id) {
      const previous = keepReplaced ? store.documentCopy() : null;
      const removed = { text: engine.removeHabit(id) };
      changed();
      // The undo lasts as long as its toast; the copy outlasts it.
      if (previous && previous.text !== engine.documentText()) keepReplaced?.('delete', previous);
      return removed;
    },
    restoreHabit(removed) {
      return engine.restoreHabit(removed.text) && changed();
    },
    moveHabit(id, direction) {
      engine.moveHabit(id, direction);
      return changed();
    },
    setEntry(habitId, dayKey, entry) {
      return engine.setEntry(habitId, dayKey, entry ? JSON.stringify(entry) : null) && changed();
    },
    tapToday(habit) {
      const result = engine.tapToday(habit.id, today());
      changed();
      return { value: result.value, completedNow: result.completedNow };
    },
    decrementToday(habit) {
      const value = engine.decrementToday(habit.id, today());
      changed();
      return value;
    },
    markSkipDays({ habitIds, first, last, alsoValued }, apply) {
      const mark = (really: boolean) =>
        engine.markSkipDays(JSON.stringify(habitIds), first, last, alsoValued, really);
      if (!apply) return mark(false);
      let marked = 0;
      takeOver('vacation', () => (marked = mark(true)) > 0);
      return marked;
    },
    previewCsvImport(text, columns) {
      const answer = JSON.parse(engine.previewCsvImport(text, JSON.stringify(columns))) as {
        ok: boolean;
      } & CsvImportPreview;
      if (!answer.ok) return null;
      return { header: answer.header, columns: answer.columns, plan: answer.plan };
    },
    applyCsvImport(text, columns, replaceAll) {
      let added = 0;
      takeOver('import', () => {
        added = engine.applyCsvImport(
          text,
          JSON.stringify(columns),
          replaceAll,
          today(),
          clock.nowMs(),
        );
        return added > 0;
      });
      return Math.max(added, 0);
    },
    previewAppImport(source) {
      const answer = JSON.parse(
        'files' in source
          ? engine.previewLoopImport(JSON.stringify(source.files))
          : 'database' in source
            ? engine.previewLoopDatabase(source.database)
            : engine.previewJsonExport(source.json),
      ) as { ok: boolean; plan: ImportPlan };
      return answer.ok ? answer.plan : null;
    },
    applyAppImport(source, replaceAll) {
      let added = 0;
      takeOver('import', () => {
        const day = today();
        const now = clock.nowMs();
        added =
          'files' in source
            ? engine.applyLoopImport(JSON.stringify(source.files), replaceAll, day, now)
            : 'database' in source
              ? engine.applyLoopDatabase(source.database, replaceAll, day, now)
              : engine.applyJsonExport(source.json, replaceAll, day, now);
        return added > 0;
      });
      return Math.max(added, 0);
    },
    exportSpreadsheet: (separator, header) =>
      engine.exportSpreadsheet(separator, JSON.stringify(header)),
    updateSettings(changes) {
      return engine.updateSettings(JSON.stringify(changes)) && changed();
    },
    importJson(text, reason = 'import') {
      return takeOver(reason, () => engine.importJson(text));
    },
    mergeBackup(text) {
      if (!merge) return false;
      return takeOver('restore', () => {
        // Nothing is shared: every habit and day of either is kept.
        const merged = merge.mergeDocuments(null, engine.documentText(), text);
        return merged !== null && engine.importJson(merged.document);
      });
    },
    replaceFromServer(document, stamp) {
      let text: string | undefined;
      try {
        text = JSON.stringify(document);
      } catch {
        return false;
      }
      if (text === undefined) return false;
      const serverText = text;
      return takeOver('sync', () => engine.replaceFromServer(serverText), stamp);
    },
    loadDemoData(search) {
      if (!new URLSearchParams(search).has('demo')) return false;
      markOnboarded(); // the demo loads even when the flag is not kept
      return engine.loadDemoData(today()) && changed();
    },
  };
  return store;
}
