import { describe, expect, it } from 'vitest';
import { zip } from '../testing/zipFixture';
import { MAX_UNPACKED_BYTES, looksLikeZip, unzipTextFiles } from './zipArchive';

describe('unzipTextFiles', () => {
  it('unpacks stored and deflated files of the wanted kinds, folders and all', async () => {
    const archive = zip([
      { path: 'Habits.csv', content: 'Position,Name\n001,Бег\n', deflate: true },
      { path: '001 Run/', content: '' },
      { path: '001 Run/Checkmarks.csv', content: 'Date,Value\n2025-06-01,2\n' },
      { path: 'picture.png', content: new Uint8Array([0x89, 0x50, 0xff]) },
    ]);
    expect(looksLikeZip(archive)).toBe(true);
    expect(await unzipTextFiles(archive, ['.csv'])).toEqual([
      { path: 'Habits.csv', text: 'Position,Name\n001,Бег\n' },
      { path: '001 Run/Checkmarks.csv', text: 'Date,Value\n2025-06-01,2\n' },
    ]);
  });

  it('refuses archives it cannot read whole', async () => {
    const good = zip([{ path: 'a.csv', content: 'x,y\n'.repeat(100), deflate: true }]);
    const corrupt = good.slice();
    corrupt.fill(0x55, 30 + 5, 30 + 15); // inside the deflated data
    const cases: [string, Uint8Array<ArrayBuffer>][] = [
      ['cut short', good.subarray(0, good.length - 30)],
      ['damaged data', corrupt],
      ['encrypted', zip([{ path: 'a.csv', content: 'x', flags: 1 }])],
      // A changed byte in a stored file, caught only by its checksum; the same for deflated.
      ['stored, checksum wrong', zip([{ path: 'a.csv', content: 'x,y\n', crc: 0x12345678 }])],
      [
        'deflated, checksum wrong',
        zip([{ path: 'a.csv', content: 'x,y\n', deflate: true, crc: 1 }]),
      ],
      ['not UTF-8', zip([{ path: 'a.csv', content: new Uint8Array([0xff, 0xfe, 0x41]) }])],
      ['no archive at all', new TextEncoder().encode('Date,Value\n')],
    ];
    for (const [what, bytes] of cases) {
      expect(await unzipTextFiles(bytes, ['.csv']), what).toBeNull();
    }
  });

  it('stops inflating a small file that would unpack beyond the limit', async () => {
    const bomb = zip([
      { path: 'a.csv', content: new Uint8Array(MAX_UNPACKED_BYTES + 1), deflate: true },
    ]);
    expect(bomb.length).toBeLessThan(200_000);
    expect(await unzipTextFiles(bomb, ['.csv'])).toBeNull();
  });
});
