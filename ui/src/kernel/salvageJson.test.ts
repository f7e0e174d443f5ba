import { describe, expect, it } from 'vitest';
import { salvageJson } from './salvageJson';

/** The value read, with each container cut at the fault marked by a "…" member or element. */
function marked(text: string): unknown {
  const read = salvageJson(text);
  if (read === null) return null;
  const mark = (value: unknown): unknown => {
    if (Array.isArray(value)) {
      const items = value.map(mark);
      return read.partial.has(value) ? [...items, '…'] : items;
    }
    if (typeof value === 'object' && value !== null) {
      const members = Object.fromEntries(Object.entries(value).map(([k, v]) => [k, mark(v)]));
      return read.partial.has(value) ? { ...members, '…': true } : members;
    }
    return value;
  };
  return mark(read.value);
}

describe('salvageJson', () => {
  it.each<[string, string, unknown]>([
    ['whole JSON as it is', '{"a":[1,{"b":null}],"c":"x"}', { a: [1, { b: null }], c: 'x' }],
    [
      'cut inside a later member',
      '{"a":[1,2],"b":{"c":tr',
      { a: [1, 2], b: { '…': true }, '…': true },
    ],
    ['cut inside a string', '{"a":"whole","b":"cu', { a: 'whole', '…': true }],
    ['cut right after a number, which may have gone on', '[1,22', [1, '…']],
    ['a number that a delimiter closes', '[1,22]x', [1, 22]],
    ['cut after a key', '{"a":1,"b"', { a: 1, '…': true }],
    [
      'a record in a list cut off',
      '[{"id":"a"},{"id":"b","na',
      [{ id: 'a' }, { id: 'b', '…': true }, '…'],
    ],
    ['garbage in the middle', '{"a":1,#,"b":2}', { a: 1, '…': true }],
    ['escapes and non-ASCII', '["\\u00e9\\n", "ё"', ['é\n', 'ё', '…']],
    ['literals', '[true,false,null,nul', [true, false, null, '…']],
  ])('%s', (_, text, expected) => {
    expect(marked(text)).toEqual(expected);
  });

  it('stops at a nesting no document reaches instead of overflowing the stack', () => {
    const read = salvageJson('['.repeat(100_000));
    expect(Array.isArray(read!.value)).toBe(true);
    expect(read!.partial.has(read!.value as object)).toBe(true);
  });

  it.each(['', 'garbage', '}{', '\u0000\u0001'])('finds no value in %j', (text) => {
    expect(salvageJson(text)).toBeNull();
  });

  it('keeps "__proto__" as a member of its own', () => {
    const read = salvageJson('{"__proto__":{"polluted":1},"a":');
    const value = read!.value as Record<string, unknown>;
    expect(Object.getPrototypeOf(value)).toBe(Object.prototype);
    expect(Object.keys(value)).toEqual(['__proto__']);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('keeps a string cut off as far as it goes when asked', () => {
    const read = salvageJson('{"texts":["whole","cut \\u00e9 \\', { keepCutStrings: true });
    expect(read!.value).toEqual({ texts: ['whole', 'cut é '] });
    expect(salvageJson('["cut', { keepCutStrings: false })!.value).toEqual([]);
  });

  it('says whether the whole text was JSON', () => {
    expect(salvageJson('[1]')!.whole).toBe(true);
    expect(salvageJson('[1')!.whole).toBe(false);
  });
});
