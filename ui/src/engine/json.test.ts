// The wasm build's JSON reader: every number becomes the double JSON.parse gives, and what JSON
// allows but a document cannot hold (numbers beyond the double range, text that is not UTF-8)
// is refused. The hard numbers are the native tests' table.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Engine, EngineStore } from '../kernel/engineTypes';
import { loadTestEngine } from '../testing/testEngine';

interface NumberRow {
  token: string;
  /** What JSON.stringify writes for the number; null where the engine refuses it. */
  written: string | null;
  why?: string;
}

const rows = JSON.parse(
  readFileSync(
    fileURLToPath(new URL('../../../core/tests/fixtures/hard_numbers.json', import.meta.url)),
    'utf8',
  ),
) as NumberRow[];

const documentWith = (valueText: string): string =>
  `{"version":1,"habits":[],"entries":{},"probe":${valueText}}`;
/** The text the engine writes for the probe value (the last member of its stored document). */
const writtenProbe = (store: EngineStore): string => {
  const text = store.documentText();
  return text.slice(text.indexOf('"probe":') + '"probe":'.length, -1);
};

let engine: Engine;
let store: EngineStore;
beforeAll(async () => {
  engine = await loadTestEngine();
  store = engine.createStore(1);
});

describe('the JSON reader in the wasm build', () => {
  it.each(rows.map((row) => [row.token.slice(0, 40), row] as const))('reads %s', (_, row) => {
    const accepted = store.importJson(documentWith(row.token));
    expect(accepted).toBe(row.written !== null);
    if (row.written === null) return;
    expect(writtenProbe(store)).toBe(row.written);
    // The table agrees with the JavaScript engine's own reader.
    expect(JSON.stringify(JSON.parse(row.token))).toBe(row.written);
  });

  it.each([
    ['a lone low surrogate', '"\\uDFAA"'],
    ['a lone low surrogate in a key', '{"\\uDFAA":1}'],
    ['a lone low surrogate before a letter', '"\\uDD1Ea"'],
    ['a lone high surrogate', '"\\uD800"'],
  ])('refuses %s', (_, value) => {
    expect(store.importJson(documentWith(value))).toBe(false);
  });

  it('keeps a surrogate pair as the character it names', () => {
    expect(store.importJson(documentWith('"\\uD83D\\uDCA7"'))).toBe(true);
    expect(writtenProbe(store)).toBe('"💧"');
  });
});
