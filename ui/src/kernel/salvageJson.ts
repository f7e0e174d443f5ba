// A lenient reader for JSON text that may be cut short or spoilt part-way: it reads from the
// start up to the first fault and keeps every value that ended before it. Objects and arrays open
// at the fault are closed there and kept with what they held, and are listed as `partial`, so a
// caller can take a cut-short list of habits yet refuse a habit record that lost its end. A
// scalar is kept only when a delimiter after it shows it ended: "12" at a cut may have been
// "125".

export interface Salvaged {
  value: unknown;
  /** Whether the whole text was JSON. */
  whole: boolean;
  /** The objects and arrays that were cut off at the fault (empty when the text was whole). */
  partial: ReadonlySet<object>;
}

const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
const STRING_START = /"(?:[^"\\\u0000-\u001f]|\\(?:["\\/bfnrt]|u[0-9a-fA-F]{4}))*/y;
const STRING = new RegExp(`${STRING_START.source}"`, 'y');
const WHITESPACE = /[ \t\n\r]*/y;
const LITERALS: [string, unknown][] = [
  ['true', true],
  ['false', false],
  ['null', null],
];

/** The fault: reading stops here, and every open container is closed as it stands. */
class Fault {}

/** Deeper nesting than any document holds counts as a fault (and keeps the stack small). */
const MAX_DEPTH = 256;

export interface SalvageOptions {
  /**
   * Keep a string cut off at the fault as far as it goes (its last whole character), rather
   * than leaving it out: for texts that are themselves pieces of a longer text.
   */
  keepCutStrings?: boolean;
}

/** Reads the text strictly when it is whole JSON, leniently otherwise; null when no value starts. */
export function salvageJson(
  text: string,
  { keepCutStrings = false }: SalvageOptions = {},
): Salvaged | null {
  try {
    return { value: JSON.parse(text) as unknown, whole: true, partial: new Set() };
  } catch {
    // Read it part by part below.
  }
  const partial = new Set<object>();
  let at = 0;
  let depth = 0;

  const skipWhitespace = (): void => {
    WHITESPACE.lastIndex = at;
    WHITESPACE.exec(text);
    at = WHITESPACE.lastIndex;
  };
  const match = (pattern: RegExp): string | null => {
    pattern.lastIndex = at;
    const found = pattern.exec(text);
    if (!found) return null;
    at = pattern.lastIndex;
    return found[0];
  };
  /** Whether what follows closes a scalar: a delimiter, after optional whitespace. */
  const endsHere = (): boolean => {
    const before = at;
    skipWhitespace();
    const next = text[at];
    at = before;
    return next === ',' || next === '}' || next === ']';
  };

  // Each reader gives its value, or throws a Fault; a container caught by a fault inside it is
  // handed to its parent through `cut`, which keeps it and rethrows.
  let cut: { container: object } | null = null;

  const readScalar = (keep: (value: unknown) => void): unknown => {
    const quoted = match(STRING);
    if (quoted !== null) return JSON.parse(quoted) as unknown;
    const start = keepCutStrings ? match(STRING_START) : null;
    if (start !== null) {
      keep(JSON.parse(`${start}"`));
      throw new Fault();
    }
    const number = match(NUMBER);
    if (number !== null) {
      if (!endsHere()) throw new Fault();
      return Number(number);
    }
    for (const [word, value] of LITERALS) {
      if (text.startsWith(word, at)) {
        at += word.length;
        return value;
      }
    }
    throw new Fault();
  };

  const readContainer = <T extends object>(container: T, readMember: () => void, close: string) => {
    at += 1;
    skipWhitespace();
    depth += 1;
    try {
      if (depth > MAX_DEPTH) throw new Fault();
      if (text[at] === close) {
        at += 1;
        return container;
      }
      for (;;) {
        readMember();
        skipWhitespace();
        const next = text[at];
        at += 1;
        if (next === close) return container;
        if (next !== ',') throw new Fault();
        skipWhitespace();
      }
    } catch (fault) {
      partial.add(container);
      cut = { container };
      throw fault;
    } finally {
      depth -= 1;
    }
  };

  /** Reads a value, or throws; a container cut inside is kept by `keep` before the throw. */
  const readValue = (keep: (value: unknown) => void): void => {
    skipWhitespace();
    const first = text[at];
    if (first !== '{' && first !== '[') {
      keep(readScalar(keep));
      return;
    }
    try {
      keep(first === '{' ? readObject() : readArray());
    } catch (fault) {
      if (cut) keep(cut.container);
      cut = null;
      throw fault;
    }
  };

  const readObject = (): Record<string, unknown> => {
    const object: Record<string, unknown> = {};
    return readContainer(
      object,
      () => {
        const key = match(STRING);
        if (key === null) throw new Fault();
        skipWhitespace();
        if (text[at] !== ':') throw new Fault();
        at += 1;
        const name = JSON.parse(key) as string;
        readValue((value) => {
          // Own data members only: "__proto__" must not reach the prototype.
          Object.defineProperty(object, name, {
            value,
            enumerable: true,
            writable: true,
            configurable: true,
          });
        });
      },
      '}',
    );
  };

  const readArray = (): unknown[] => {
    const array: unknown[] = [];
    return readContainer(array, () => readValue((value) => array.push(value)), ']');
  };

  let result: unknown;
  let found = false;
  try {
    readValue((value) => {
      result = value;
      found = true;
    });
  } catch (fault) {
    if (!(fault instanceof Fault)) throw fault;
  }
  return found ? { value: result, whole: false, partial } : null;
}
