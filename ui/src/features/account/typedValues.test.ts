// The server runs the same table (server/tests/validation_test.cpp): what one side takes, the
// other does too.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { isAcceptableName, isLongEnoughPassword, normalPhone } from './typedValues';

interface Case {
  typed: string;
  accepted?: boolean;
  normal?: string | null;
  why?: string;
}
const table = JSON.parse(
  readFileSync(join(import.meta.dirname, '../../../../server/tests/typed_values.json'), 'utf8'),
) as Record<'passwords' | 'phones' | 'names', Case[]>;
const named = (cases: Case[]) => cases.map((c) => [c.why ?? JSON.stringify(c.typed), c] as const);

describe("typed values, as the server's rules take them", () => {
  it.each(named(table.passwords))('password: %s', (_, c) => {
    expect(isLongEnoughPassword(c.typed)).toBe(c.accepted);
  });

  it.each(named(table.phones))('phone: %s', (_, c) => {
    expect(normalPhone(c.typed)).toBe(c.normal);
  });

  it.each(named(table.names))('name: %s', (_, c) => {
    expect(isAcceptableName(c.typed)).toBe(c.accepted);
  });
});
