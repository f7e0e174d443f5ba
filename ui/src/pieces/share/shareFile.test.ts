import { describe, expect, it, vi } from 'vitest';
import { handOverSharePng, shareFileName, type SharePlatform } from './shareFile';

describe('shareFileName', () => {
  it.each([
    ['Пить воду 💧', 'vorenta-Пить воду 💧.png'],
    ['../../x', 'vorenta-.._.._x.png'],
    ['a\\b:c*d?e"f<g>h|i', 'vorenta-a_b_c_d_e_f_g_h_i.png'],
    ['line\nbreak\u0000', 'vorenta-line_break_.png'],
    ['', 'vorenta-.png'],
  ])('%j gives %j', (name, fileName) => {
    expect(shareFileName(name)).toBe(fileName);
  });
});

function platform(canShare: boolean, share: () => Promise<void> = () => Promise.resolve()) {
  const fake = {
    canShareFile: vi.fn<SharePlatform['canShareFile']>(() => canShare),
    shareFile: vi.fn<SharePlatform['shareFile']>(() => share()),
    download: vi.fn<SharePlatform['download']>((_, name) =>
      Promise.resolve({ saved: true, name, folder: '~/Загрузки' }),
    ),
  } satisfies SharePlatform;
  return fake;
}

describe('handOverSharePng', () => {
  const png = new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' });

  it('offers the file to a platform that can share it', async () => {
    const fake = platform(true);
    expect(await handOverSharePng(png, 'Бег', fake)).toEqual({ kind: 'shared' });
    const [file, title] = fake.shareFile.mock.calls[0]!;
    expect(file.name).toBe('vorenta-Бег.png');
    expect(file.type).toBe('image/png');
    expect(title).toBe('Бег');
    expect(fake.download).not.toHaveBeenCalled();
  });

  it.each([
    ['cannot share files', platform(false)],
    [
      'is cancelled',
      platform(true, () => Promise.reject(new DOMException('cancel', 'AbortError'))),
    ],
  ])('downloads when the platform %s', async (_, fake) => {
    expect(await handOverSharePng(png, 'a/b', fake)).toEqual({
      kind: 'downloaded',
      outcome: { saved: true, name: 'vorenta-a_b.png', folder: '~/Загрузки' },
    });
    expect(fake.download).toHaveBeenCalledWith(png, 'vorenta-a_b.png');
  });
});
