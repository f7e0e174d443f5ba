import { describe, expect, it, vi } from 'vitest';
import { textsFor } from '@kernel/i18n';
import {
  DOWNLOAD_ENDED_EVENT,
  saveFile,
  saveOutcomeText,
  type DownloadEnvironment,
  type SaveOutcome,
} from './saveFile';

/** A desktop window whose host reports downloads when the test says. */
function desktop() {
  const reports = new EventTarget();
  const started: string[] = [];
  const environment: DownloadEnvironment = {
    start: (_, fileName) => started.push(fileName),
    reports,
  };
  const report = (detail: unknown) =>
    reports.dispatchEvent(new CustomEvent(DOWNLOAD_ENDED_EVENT, { detail }));
  return { environment, started, report };
}

const data = new Blob(['{}']);

describe('saving a file', () => {
  it('in a browser names the file at once: the browser shows where it went', async () => {
    const start = vi.fn();
    const outcome = await saveFile(data, 'vorenta-2025-06-11.json', { start, reports: null });
    expect(start).toHaveBeenCalledWith(data, 'vorenta-2025-06-11.json');
    expect(outcome).toEqual({ saved: true, name: 'vorenta-2025-06-11.json', folder: null });
  });

  it('in the desktop window waits for the host to say the name it took and the folder', async () => {
    const { environment, started, report } = desktop();
    const first = saveFile(data, 'a.json', environment);
    const second = saveFile(data, 'vorenta-Бег.png', environment);
    expect(started).toEqual(['a.json', 'vorenta-Бег.png']);
    // Reports that no host sends are ignored; the next ones settle by the suggested name.
    report('not json');
    report(JSON.stringify({ saved: true }));
    report(
      JSON.stringify({
        suggested: 'vorenta-Бег.png',
        saved: true,
        name: 'vorenta-Бег (2).png',
        folder: '~/Загрузки',
      }),
    );
    report(JSON.stringify({ suggested: 'a.json', saved: false }));
    expect(await second).toEqual({
      saved: true,
      name: 'vorenta-Бег (2).png',
      folder: '~/Загрузки',
    });
    expect(await first).toEqual({ saved: false, name: 'a.json' });
  });

  it('takes a report of a name the host changed for the oldest download', async () => {
    const { environment, report } = desktop();
    const waiting = saveFile(data, 'x:y.png', environment);
    report(JSON.stringify({ suggested: 'x_y.png', saved: true, name: 'x_y.png', folder: '~' }));
    expect(await waiting).toEqual({ saved: true, name: 'x_y.png', folder: '~' });
  });
});

describe('the toast after a download', () => {
  it.each<[string, SaveOutcome, string]>([
    ['ru', { saved: true, name: 'a.json', folder: null }, 'Файл «a.json» скачан'],
    [
      'ru',
      { saved: true, name: 'a (2).json', folder: '~/Загрузки' },
      'Файл «a (2).json» сохранён в папке ~/Загрузки',
    ],
    ['en', { saved: true, name: 'b.png', folder: '~/Downloads' }, 'Saved “b.png” in ~/Downloads'],
    ['en', { saved: false, name: 'b.png' }, 'Could not save “b.png”'],
  ])('%s: %o', (lang, outcome, text) => {
    expect(saveOutcomeText(textsFor(lang), outcome)).toBe(text);
  });
});
