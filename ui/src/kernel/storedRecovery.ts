// Reading a damaged store: every habit and day that can still be read, and what could not.
//
// The quick read (`readStoredDocument`) hands the stored pieces to the engine as they are; when a
// piece is spoilt the engine refuses the whole text. This reader goes key by key instead: the
// frame, each habit's parts (found by listing the keys, so a spoilt or missing count hides
// none), and the old layout's key, each read leniently (`salvageJson`). A habit record or a day
// entry cut off at a fault is left out; everything whole before it is kept. Every key that could
// not be read whole goes into the quarantine, to be kept aside before the next write changes
// anything, and the keys that held the person's data among them are counted for the message.
import { salvageJson } from './salvageJson';
import {
  DATA_KEY,
  LEGACY_DATA_KEY,
  dayCountKey,
  dayPartKey,
  type DocumentStorage,
  type StoredDays,
  type StoredParts,
} from './storedDocument';

/** Where a quarantined copy of unreadable keys is kept: a key of its own per copy, never reused. */
export const QUARANTINE_PREFIX = 'vorenta-quarantine-v1:';

/** What a damaged store held, as the message tells it. */
export interface DamageReport {
  /** Stored pieces that held data and could not be read whole (a part gone counts too). */
  unreadable: number;
  /** Habits read, and the days of those habits read. */
  habits: number;
  days: number;
  /** Habits whose record could not be read but some of whose days could (kept, not shown). */
  habitsWithoutRecord: number;
}

export interface RecoveredDocument {
  /** The document as read. */
  text: string;
  /** What storage holds, so the next write rewrites every habit and removes what it replaces. */
  stored: StoredParts;
  /** Null when nothing was damaged. */
  damage: DamageReport | null;
  /** Each unreadable key with its text, as found; empty when nothing was damaged. */
  quarantine: Map<string, string>;
}

type Members = Record<string, unknown>;

const isMembers = (value: unknown): value is Members =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isCount = (value: unknown): value is number =>
  Number.isSafeInteger(value) && (value as number) >= 0;

/** The largest of the numbers, or `floor` (a loop: storage may hold more keys than arguments fit). */
function largest(numbers: Iterable<number>, floor: number): number {
  let found = floor;
  for (const number of numbers) if (number > found) found = number;
  return found;
}

/** Copies members as own data properties ("__proto__" stays a member, as JSON.parse makes it). */
function put(target: Members, name: string, value: unknown): void {
  Object.defineProperty(target, name, {
    value,
    enumerable: true,
    writable: true,
    configurable: true,
  });
}

/** Whether a text is a document the engine takes: the four checks of an import. */
function isDocumentText(text: string): boolean {
  try {
    const value: unknown = JSON.parse(text);
    return (
      isMembers(value) &&
      value.version === 1 &&
      Array.isArray(value.habits) &&
      isMembers(value.entries)
    );
  } catch {
    return false;
  }
}

/** Every key in storage. */
function allKeys(storage: DocumentStorage): string[] {
  const keys: string[] = [];
  for (let index = 0; index < storage.length; index += 1) {
    const key = storage.key(index);
    if (key !== null) keys.push(key);
  }
  return keys;
}

const PART_KEY = /^(\d+):(.*):(\d+|count)$/s;

/** The part numbers stored for each generation and habit id, read from the keys' names. */
function partsInStorage(keys: readonly string[]): Map<number, Map<string, Set<number>>> {
  const found = new Map<number, Map<string, Set<number>>>();
  for (const key of keys) {
    if (!key.startsWith(`${DATA_KEY}:`)) continue;
    const match = PART_KEY.exec(key.slice(DATA_KEY.length + 1));
    if (!match) continue;
    const generation = Number(match[1]);
    const id = match[2]!;
    if (!Number.isSafeInteger(generation)) continue;
    let byId = found.get(generation);
    if (!byId) found.set(generation, (byId = new Map()));
    let parts = byId.get(id);
    if (!parts) byId.set(id, (parts = new Set()));
    if (match[3] !== 'count') parts.add(Number(match[3]));
  }
  return found;
}

/** The members of a value read leniently, but those cut off at the fault. */
function wholeMembers(value: unknown, partial: ReadonlySet<object> = new Set()): Members {
  const kept: Members = {};
  if (!isMembers(value)) return kept;
  for (const [name, member] of Object.entries(value)) {
    if (typeof member === 'object' && member !== null && partial.has(member)) continue;
    put(kept, name, member);
  }
  return kept;
}

/** Reads keys, putting aside those that cannot be read whole and counting those that held data. */
class Reader {
  readonly quarantine = new Map<string, string>();
  unreadable = 0;

  constructor(private readonly storage: DocumentStorage) {}

  get(key: string): string | null {
    return this.storage.getItem(key);
  }

  /** Puts a key that could not be read whole aside; one that held data is counted. */
  spoilt(key: string, text: string, heldData: boolean): void {
    this.quarantine.set(key, text);
    if (heldData) this.unreadable += 1;
  }

  /**
   * One habit's days from the parts stored under these numbers; a part gone or spoilt costs
   * only itself. `named`: the frame names the map, so at least one part was written.
   */
  dayMap(generation: number, id: string, numbers: ReadonlySet<number>, named: boolean): unknown {
    const countKey = dayCountKey(generation, id);
    const countText = this.get(countKey);
    const count = countText === null ? null : Number(countText);
    // The count holds no data of its own: the parts are found by their keys.
    if (countText !== null && !isCount(count)) this.spoilt(countKey, countText, false);
    const expected = Math.max(largest(numbers, -1) + 1, isCount(count) ? count : 0, named ? 1 : 0);
    const days: Members = {};
    let gone = numbers.size < expected;
    for (const part of [...numbers].sort((a, b) => a - b)) {
      const key = dayPartKey(generation, id, part);
      const text = this.get(key);
      if (text === null) {
        gone = true;
        continue;
      }
      const read = salvageJson(text);
      // A map that is not an object is stored as it is, in one part.
      if (read?.whole && !isMembers(read.value) && expected === 1) return read.value;
      if (!read?.whole || !isMembers(read.value)) this.spoilt(key, text, true);
      for (const [name, entry] of Object.entries(wholeMembers(read?.value, read?.partial))) {
        put(days, name, entry);
      }
    }
    // Parts are written before the count and the frame that reference them: one missing was
    // lost afterwards. (A count spoilt upwards reads the same way: the message errs on telling.)
    if (gone) this.unreadable += 1;
    return days;
  }
}

interface Candidate {
  document: Members;
  habits: number;
  days: number;
  habitsWithoutRecord: number;
}

/** A document from what was read: whole habits only, the day maps given, settings if any. */
function assemble(
  skeleton: unknown,
  partial: ReadonlySet<object>,
  dayMaps: ReadonlyMap<string, unknown>,
): Candidate {
  const source = isMembers(skeleton) ? skeleton : {};
  const habitsIn = Array.isArray(source.habits) ? (source.habits as unknown[]) : [];
  // A habit record cut off lost members that the screens need: it is left out.
  const habits = habitsIn.filter(
    (habit): habit is Members =>
      isMembers(habit) && !partial.has(habit) && typeof habit.id === 'string',
  );
  const entries: Members = {};
  for (const [id, days] of dayMaps) put(entries, id, days);
  const document: Members = { version: 1, habits, entries };
  for (const [name, value] of Object.entries(source)) {
    if (name === 'version' || name === 'habits' || name === 'entries') continue;
    if (name === 'settings' && !isMembers(value)) continue;
    // A member of another kind cut off at the fault is left out; cut-short settings keep the
    // settings that were read, and the engine gives the rest their defaults.
    if (name !== 'settings' && typeof value === 'object' && value !== null && partial.has(value)) {
      continue;
    }
    put(document, name, name === 'settings' ? wholeMembers(value, partial) : value);
  }
  const shown = new Set(habits.map((habit) => habit.id as string));
  let days = 0;
  let habitsWithoutRecord = 0;
  for (const [id, map] of dayMaps) {
    const count = isMembers(map) ? Object.keys(map).length : 0;
    if (shown.has(id)) days += count;
    else if (count > 0) habitsWithoutRecord += 1;
  }
  return { document, habits: habits.length, days, habitsWithoutRecord };
}

/** The frame's members as far as they can be read, and whether it was whole. */
function frameOf(text: string): {
  whole: boolean;
  generation: number | null;
  texts: string[];
  ids: string[];
} {
  const read = salvageJson(text);
  const value: Members = isMembers(read?.value) ? read.value : {};
  // The last text cut off is kept as far as it goes: it is the document's text cut short (an id
  // cut off is not one).
  const withCut = read?.whole ? read : salvageJson(text, { keepCutStrings: true });
  const leadingTexts = (list: unknown): string[] => {
    if (!Array.isArray(list)) return [];
    const end = list.findIndex((item) => typeof item !== 'string');
    return (end < 0 ? list : list.slice(0, end)) as string[];
  };
  const texts = leadingTexts(isMembers(withCut?.value) ? withCut.value.texts : undefined);
  const ids = leadingTexts(value.ids);
  const generation = isCount(value.generation) ? value.generation : null;
  const whole =
    read?.whole === true &&
    generation !== null &&
    Array.isArray(value.texts) &&
    Array.isArray(value.ids) &&
    texts.length === value.texts.length &&
    ids.length === value.ids.length &&
    texts.length === ids.length + 1;
  return { whole, generation, texts, ids };
}

/** Reads what the store holds, key by key, leaving out only what cannot be read. */
export function recoverStoredDocument(storage: DocumentStorage): RecoveredDocument {
  const reader = new Reader(storage);
  const legacyText = reader.get(LEGACY_DATA_KEY);
  const frameText = reader.get(DATA_KEY);
  const stored = partsInStorage(allKeys(storage));

  // A whole document under the old key is the document, as on a quick read.
  if (legacyText !== null && isDocumentText(legacyText)) {
    return {
      text: legacyText,
      stored: { generation: 0, days: new Map() },
      damage: null,
      quarantine: new Map(),
    };
  }

  // The frame and its parts; without a readable generation, the newest one stored. The frame's
  // texts with an empty map where each day map goes are the document without its days; a frame
  // cut short gives that text cut short, read as far as it goes.
  const frame = frameText === null ? null : frameOf(frameText);
  const skeleton = frame && frame.texts.length > 0 ? salvageJson(frame.texts.join('{}')) : null;
  // A document of another version is not this version's to rewrite: it is kept aside too.
  const frameWhole =
    frame?.whole === true &&
    skeleton?.whole === true &&
    isMembers(skeleton.value) &&
    skeleton.value.version === 1;
  if (frameText !== null && !frameWhole) reader.spoilt(DATA_KEY, frameText, true);
  const generation = frame?.generation ?? largest(stored.keys(), 0);
  const partsOf = stored.get(generation) ?? new Map<string, Set<number>>();
  const skeletonEntries = isMembers(skeleton?.value) ? skeleton.value.entries : undefined;
  // A whole frame names its day maps; otherwise every habit with parts stored counts too.
  const named = new Set([...(frame?.ids ?? []), ...Object.keys(wholeMembers(skeletonEntries))]);
  const ids = frameWhole ? frame!.ids : [...new Set([...named, ...partsOf.keys()])];
  const dayMaps = new Map<string, unknown>();
  for (const id of ids) {
    dayMaps.set(id, reader.dayMap(generation, id, partsOf.get(id) ?? new Set(), named.has(id)));
  }
  let chosen = assemble(skeleton?.value, skeleton?.partial ?? new Set(), dayMaps);

  // The old key, spoilt: read as far as it goes, and taken only when the new layout holds
  // nothing (its garbage must never hide a good frame).
  if (legacyText !== null) {
    // Beside a whole frame the old key is the copy the frame was made from.
    reader.spoilt(LEGACY_DATA_KEY, legacyText, !frameWhole);
    if (chosen.habits === 0 && chosen.habitsWithoutRecord === 0) {
      const read = salvageJson(legacyText);
      const legacyMaps = new Map<string, unknown>();
      const entries = isMembers(read?.value) ? read.value.entries : undefined;
      // A day map cut off keeps its whole entries.
      for (const [id, days] of Object.entries(isMembers(entries) ? entries : {})) {
        legacyMaps.set(id, isMembers(days) ? wholeMembers(days, read?.partial) : days);
      }
      chosen = assemble(read?.value, read?.partial ?? new Set(), legacyMaps);
    }
  }

  // The next write rewrites every habit and removes every part of this generation it does not
  // rewrite.
  const days = new Map<string, StoredDays>();
  for (const [id, numbers] of partsOf) {
    days.set(id, { revision: null, parts: largest(numbers, -1) + 1 });
  }
  // Keys that held nothing lost (a spoilt count, an old key beside a whole frame) are still
  // kept aside, but there is nothing to tell.
  const damaged = reader.unreadable > 0;
  return {
    text: JSON.stringify(chosen.document),
    stored: { generation, days },
    damage: damaged
      ? {
          unreadable: reader.unreadable,
          habits: chosen.habits,
          days: chosen.days,
          habitsWithoutRecord: chosen.habitsWithoutRecord,
        }
      : null,
    quarantine: reader.quarantine,
  };
}
