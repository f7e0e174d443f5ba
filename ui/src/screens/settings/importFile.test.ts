import { describe, expect, it } from 'vitest';
import { MAX_IMPORT_BYTES } from '@kernel/importing';
import { decodeImportBytes, readImportFile } from './importFile';

const utf8 = (text: string) => new TextEncoder().encode(text);

describe('decodeImportBytes', () => {
  it.each([
    ['plain UTF-8 with Cyrillic and emoji', utf8('{"name":"Вода 💧"}'), '{"name":"Вода 💧"}'],
    ['an empty file', new Uint8Array(), ''],
    ['a byte-order mark', new Uint8Array([0xef, 0xbb, 0xbf, ...utf8('{}')]), null],
    ['a lone continuation byte', new Uint8Array([0x7b, 0x80, 0x7d]), null],
    ['a truncated two-byte sequence', new Uint8Array([0x7b, 0xd0]), null],
    ['UTF-16 text', new Uint8Array([0xff, 0xfe, 0x7b, 0x00]), null],
  ])('%s', (_, bytes, text) => {
    expect(decodeImportBytes(bytes)).toBe(text);
  });

  it('refuses more than the size limit', () => {
    expect(decodeImportBytes(new Uint8Array(MAX_IMPORT_BYTES + 1).fill(0x20))).toBeNull();
    expect(decodeImportBytes(new Uint8Array(MAX_IMPORT_BYTES).fill(0x20))).toHaveLength(
      MAX_IMPORT_BYTES,
    );
  });
});

describe('readImportFile', () => {
  it('refuses a file above the limit without reading it', async () => {
    const huge = { size: 50 * 1024 * 1024, arrayBuffer: () => Promise.reject(new Error('read')) };
    expect(await readImportFile(huge as unknown as Blob)).toBeNull();
  });

  it('reads a file and treats a failed read as unreadable', async () => {
    expect(await readImportFile(new Blob(['{"version":1}']))).toBe('{"version":1}');
    const failing = { size: 3, arrayBuffer: () => Promise.reject(new Error('gone')) };
    expect(await readImportFile(failing as unknown as Blob)).toBeNull();
  });
});
