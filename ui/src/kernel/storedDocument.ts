// The document in local storage, laid out so that a change rewrites only what it touched.
//
// `vorenta-data-v2` holds the frame: the compact document without its day maps, as the texts
// around them (`texts`), the habit id of each day map in order (`ids`) and the generation of
// the keys below. Each habit's days are stored in parts, one per run of consecutive days of a
// month, each a key of its own, `vorenta-data-v2:<generation>:<habit id>:<n>`, with their
// number under `vorenta-data-v2:<generation>:<habit id>:count`. A check-in so rewrites one
// month of one habit and the stamp, some hundred characters, instead of the whole document. The
// document's text is texts[0], then each day map (its parts joined) followed by the next text.
//
// A write stores the parts and counts first, then the frame and the stamp, and only then
// removes what is no longer referenced, so storage cut short at any point still reads as the
// document before or after it (or, for a burst of changes, with some of them). A change that
// replaces the document as a whole (an import, a restore, a server copy) stores its days under
// the next generation, so they never mix with the frame they replace.
//
// `vorenta-data-v1`, the whole text under one key, is what earlier versions wrote and what a
// test or a tool may seed. Whenever it is present and a document it is the document (this
// version removes it last, in the same write that first stores the frame, so a frame beside it
// is never newer), and the next write converts it.
//
// This module reads the quick way, handing the pieces to the engine as they are; a store that is
// not as a write leaves it (`intact` false), or whose text the engine refuses, is read key by key
// instead (`storedRecovery.ts`).
import type { DocumentFrame } from './engineTypes';

export const LEGACY_DATA_KEY = 'vorenta-data-v1';
export const DATA_KEY = 'vorenta-data-v2';
export const STAMP_KEY = 'vorenta-updated-at';
/** Who wrote the document last, where several tabs write it: a mark new with each write. */
export const WRITER_KEY = 'vorenta-written-by';

export const dayPartKey = (generation: number, habitId: string, part: number): string =>
  `${DATA_KEY}:${generation}:${habitId}:${part}`;
// Never a part's key: those end in a number.
export const dayCountKey = (generation: number, habitId: string): string =>
  `${DATA_KEY}:${generation}:${habitId}:count`;

/** The part of Web Storage the store uses. */
export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;
/** The store's storage: its keys can be listed too, to find every part of a damaged store. */
export type DocumentStorage = KeyValueStorage & Pick<Storage, 'key' | 'length'>;

/** How one habit's days are stored: the revision written (null: unknown) and the part count. */
export interface StoredDays {
  revision: number | null;
  parts: number;
}

/** What the stored frame references: the generation of its parts and each habit's days. */
export interface StoredParts {
  generation: number;
  days: Map<string, StoredDays>;
}

interface StoredFrame {
  generation: number;
  texts: string[];
  ids: string[];
}

const isCount = (value: unknown): value is number =>
  Number.isSafeInteger(value) && (value as number) >= 0;
const isText = (value: unknown): value is string => typeof value === 'string';

function isStoredFrame(value: unknown): value is StoredFrame {
  if (typeof value !== 'object' || value === null) return false;
  const { generation, texts, ids } = value as Partial<StoredFrame>;
  return (
    isCount(generation) &&
    Array.isArray(texts) &&
    Array.isArray(ids) &&
    texts.length === ids.length + 1 &&
    texts.every(isText) &&
    ids.every(isText)
  );
}

function readFrame(storage: KeyValueStorage): StoredFrame | null {
  const text = storage.getItem(DATA_KEY);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isStoredFrame(value) ? value : null;
  } catch {
    return null;
  }
}

/** How many parts a habit's days were stored in; null when the count is missing or spoilt. */
function readCount(storage: KeyValueStorage, generation: number, id: string): number | null {
  const text = storage.getItem(dayCountKey(generation, id));
  const count = text === null ? null : Number(text);
  return isCount(count) ? count : null;
}

/** Adds a day map's text, from its parts, to the pieces of the document's text. */
function addDayMap(pieces: string[], parts: readonly string[]): void {
  if (parts.length < 2) {
    pieces.push(parts[0] ?? '{}');
    return;
  }
  parts.forEach((part, index) => pieces.push(index === 0 ? '{' : ',', part.slice(1, -1)));
  pieces.push('}');
}

export interface StoredDocument {
  /**
   * The document's text as stored, in pieces to be read one after another (never joined into
   * one string: the engine takes them so), or null when there is none.
   */
  pieces: string[] | null;
  /** What the frame references (whatever the text was read from), for the next write. */
  stored: StoredParts;
  /** Whether the text came from the frame and its parts (else the next write converts it). */
  fromFrame: boolean;
  /**
   * False when something stored is not as a write leaves it (a frame that does not read, a
   * count spoilt, a part missing or left over): then only a reading key by key finds all that
   * is there (`storedRecovery.ts`).
   */
  intact: boolean;
}

/** Reads the stored document (storage errors are the caller's). */
export function readStoredDocument(storage: KeyValueStorage): StoredDocument {
  const legacy = storage.getItem(LEGACY_DATA_KEY);
  const frame = readFrame(storage);
  let intact = frame !== null || storage.getItem(DATA_KEY) === null;
  const generation = frame?.generation ?? 0;
  const partsOf = new Map<string, string[]>();
  for (const id of frame?.ids ?? []) {
    const parts: string[] = [];
    const count = readCount(storage, generation, id) ?? 0;
    for (let part = 0; part < count; part += 1) {
      const found = storage.getItem(dayPartKey(generation, id, part));
      if (found === null) break;
      parts.push(found);
    }
    // Every map is written in one part at least, each an object when there are several; a part
    // beyond the count means the count was spoilt.
    const bracketed = parts.every((part) => part.startsWith('{') && part.endsWith('}'));
    if (
      parts.length === 0 ||
      parts.length < count ||
      (parts.length > 1 && !bracketed) ||
      storage.getItem(dayPartKey(generation, id, count)) !== null
    ) {
      intact = false;
    }
    partsOf.set(id, parts);
  }
  const days = new Map<string, StoredDays>(
    [...partsOf].map(([id, parts]) => [id, { revision: null, parts: parts.length }]),
  );
  const stored: StoredParts = { generation, days };
  if (legacy !== null || frame === null) {
    const pieces = legacy === null ? null : [legacy];
    // The old key, when present, is the document: the engine's check of it decides.
    return { pieces, stored, fromFrame: false, intact: legacy !== null || intact };
  }
  const pieces = [frame.texts[0]!];
  frame.ids.forEach((id, index) => {
    addDayMap(pieces, partsOf.get(id)!);
    pieces.push(frame.texts[index + 1]!);
  });
  return { pieces, stored, fromFrame: true, intact };
}

/** The document's text from a copy of the keys it is stored in (null: none stored). */
export function documentTextOf(keys: ReadonlyMap<string, string>): string | null {
  const copy: KeyValueStorage = {
    getItem: (key) => keys.get(key) ?? null,
    setItem: () => {},
    removeItem: () => {},
  };
  return readStoredDocument(copy).pieces?.join('') ?? null;
}

/** Storage that notes every key it gives out in `read` (the keys a reading used). */
export function notingReads(storage: KeyValueStorage, read: Map<string, string>): KeyValueStorage {
  return {
    getItem(key) {
      const value = storage.getItem(key);
      if (value !== null) read.set(key, value);
      return value;
    },
    setItem: (key, value) => storage.setItem(key, value),
    removeItem: (key) => storage.removeItem(key),
  };
}

/**
 * What to write so that storage holds the engine's document: every key with its new value
 * (null: removed) in the order to write them, and what the frame then references. Day maps
 * whose revision is the one stored are left alone, unless `replaced` (the document was replaced
 * as a whole) moves every part to the next generation; a key whose value is already stored is
 * skipped when the writes are applied. `writer`, when given, is stored as this write's mark.
 */
export function documentWrites(
  engine: {
    documentFrame(): DocumentFrame;
    dayMapParts(habitId: string): string[];
  },
  stored: StoredParts,
  stamp: number,
  replaced: boolean,
  writer: string | null = null,
): { writes: [string, string | null][]; stored: StoredParts } {
  const frame = engine.documentFrame();
  const generation = replaced ? stored.generation + 1 : stored.generation;
  const writes: [string, string | null][] = [];
  const days = new Map<string, StoredDays>();
  for (const { id, revision } of frame.dayMaps) {
    const before = stored.days.get(id);
    if (!replaced && before && before.revision === revision) {
      days.set(id, before);
      continue;
    }
    const parts = engine.dayMapParts(id);
    parts.forEach((text, part) => writes.push([dayPartKey(generation, id, part), text]));
    writes.push([dayCountKey(generation, id), String(parts.length)]);
    days.set(id, { revision, parts: parts.length });
  }
  const ids = frame.dayMaps.map(({ id }) => id);
  writes.push([DATA_KEY, JSON.stringify({ generation, texts: frame.texts, ids })]);
  writes.push([STAMP_KEY, String(stamp)]);
  if (writer !== null) writes.push([WRITER_KEY, writer]);
  for (const [id, { parts }] of stored.days) {
    const now = generation === stored.generation ? days.get(id) : undefined;
    for (let part = now?.parts ?? 0; part < parts; part += 1) {
      writes.push([dayPartKey(stored.generation, id, part), null]);
    }
    if (!now) writes.push([dayCountKey(stored.generation, id), null]);
  }
  writes.push([LEGACY_DATA_KEY, null]);
  return { writes, stored: { generation, days } };
}
