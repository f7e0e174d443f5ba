import { describe, expect, it } from 'vitest';
import { readNumberField, readRefusingField } from './NumberField';

describe('number field', () => {
  it.each([
    ['', 1, 1],
    ['  ', 1, 1],
    ['0', 1, 1],
    ['abc', 1, 1],
    ['4', 1, 4],
    ['12', 1, 12], // above the field's maximum: kept as typed
    ['2.5', 1, 2.5], // not rounded
    ['-3', 1, -3], // taken as read; Save applies the lower bound
    ['', 2, 2],
    ['0', 2, 2],
    ['1', 2, 1],
  ])('reads %j in a field with floor %d as %d', (raw, floor, expected) => {
    expect(readNumberField(raw, floor)).toBe(expected);
  });

  // A refusing field keeps what was typed, for the form to refuse: no number is NaN.
  it.each([
    ['0', 0],
    ['', Number.NaN],
    ['  ', Number.NaN],
    ['abc', Number.NaN],
    ['3', 3],
  ])('a refusing field holds %j as %d', (raw, expected) => {
    expect(readRefusingField(raw)).toBe(expected);
  });
});
