// The settings dialog in a real browser with the clock fixed: every control takes effect at
// once, export and import through files, the local backups, and the reminders it switches on.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { habitFields } from '../src/testing/habits';
import { zip } from '../src/testing/zipFixture';
import { storedDocumentText } from '../../scripts/lib/stored-document.mjs';
import { documentOf, habit, storedDocument, useBrowser, type OpenOptions } from './harness';

const browser = useBrowser();
const files = mkdtempSync(join(tmpdir(), 'vorenta-settings-'));
afterAll(() => rmSync(files, { recursive: true, force: true }));

interface SettingsPage {
  page: Page;
  /** Texts of the blocking dialogs shown so far. */
  dialogs: string[];
  /** Whether the next confirmation is answered yes. */
  answer: { yes: boolean };
}

/**
 * A page whose Notification is a recording stand-in with a settable permission (like the
 * desktop host's bridge), and whose blocking dialogs are recorded and answered as set.
 */
async function openSettingsPage(
  options: OpenOptions & { permission?: string } = {},
): Promise<SettingsPage> {
  const page = await browser.open({
    ...options,
    query: '?e2e',
    storage: { 'vorenta-onboarded': '1', ...options.storage },
    beforeLoad: async (page) => {
      await options.beforeLoad?.(page);
      await page.addInitScript((permission: string) => {
        const shown: Array<{ title: string; body: string; icon: string }> = [];
        class RecordingNotification {
          static permission = permission;
          static async requestPermission() {
            return RecordingNotification.permission;
          }
          constructor(title: string, options: { body: string; icon: string }) {
            shown.push({ title, body: options.body, icon: options.icon });
          }
        }
        Object.assign(window, { Notification: RecordingNotification, shownNotifications: shown });
      }, options.permission ?? 'default');
    },
  });
  const dialogs: string[] = [];
  const answer = { yes: true };
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void (dialog.type() === 'confirm' && !answer.yes ? dialog.dismiss() : dialog.accept());
  });
  return { page, dialogs, answer };
}

const settingsDialog = (page: Page) => page.locator('[role=dialog]');

async function openSettings(page: Page): Promise<void> {
  await page.locator('.header .icon-btn').last().click();
  await page.waitForSelector('[data-testid=settings]');
}

/** Resolves after the frame the last change was shown in, when the store has written it. */
function afterNextPaint(page: Page): Promise<void> {
  return page.evaluate(
    () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))),
  );
}

async function stored(page: Page): Promise<{ text: string | null; stamp: string | null }> {
  await afterNextPaint(page);
  return {
    text: await page.evaluate(storedDocumentText),
    stamp: await page.evaluate(() => localStorage.getItem('vorenta-updated-at')),
  };
}

/** The row of today's cell in the first card's grid: 0 is the first day of the week. */
const todayRow = (page: Page) =>
  page
    .locator('.habit-card .grid-cells')
    .first()
    .evaluate(
      (grid) => [...grid.children].findIndex((cell) => cell.classList.contains('today')) % 7,
    );

const weekly = habit('w', 0, { name: 'Спортзал', goalType: 'weekly', goalTimes: 3 });
// Monday weeks: 2–8 June holds four done days, 9–15 June two so far: a streak of one week.
// Sunday weeks would count 1–7 and 8–14 June as done: two.
const weeklyEntries = {
  w: Object.fromEntries(
    ['2025-06-02', '2025-06-03', '2025-06-04', '2025-06-08', '2025-06-09', '2025-06-10'].map(
      (day) => [day, { value: 1 }],
    ),
  ),
};

describe('settings take effect at once', () => {
  it('a Sunday week start lays out grids from Sunday while goals stay Monday-based', async () => {
    const { page } = await openSettingsPage({
      document: { ...documentOf([weekly]), entries: weeklyEntries },
    });
    expect(await todayRow(page)).toBe(2); // Wednesday, counted from Monday
    const streak = await page.locator('.streak-badge').textContent();
    await openSettings(page);
    await page.getByRole('button', { name: 'Воскресенье' }).click();
    expect(
      await page.getByRole('button', { name: 'Воскресенье' }).getAttribute('aria-pressed'),
    ).toBe('true');
    expect(await todayRow(page)).toBe(3);
    expect(await page.locator('.streak-badge').textContent()).toBe(streak);
    expect(streak).toContain('1');
    expect(JSON.parse((await stored(page)).text!).settings.weekStartsMonday).toBe(false);
    await page.context().close();
  });

  it('unticking the card grid removes every grid; month labels never reach the cards', async () => {
    const list = [habit('a', 0), habit('b', 1), habit('c', 2)];
    const { page } = await openSettingsPage({ document: documentOf(list, { gridLabels: false }) });
    await openSettings(page);
    await page.getByTestId('settings-grid-labels').check();
    expect(await page.locator('.habit-card .progress-grid').count()).toBe(3);
    expect(await page.locator('.habit-card .progress-grid.labelled').count()).toBe(0);
    await page.getByTestId('settings-card-grid').uncheck();
    expect(await page.locator('.habit-card .progress-grid').count()).toBe(0);
    await page.getByTestId('settings-streaks').uncheck();
    expect(JSON.parse((await stored(page)).text!).settings).toMatchObject({
      gridLabels: true,
      showCardGrid: false,
      showStreaks: false,
    });
    await page.context().close();
  });

  it('switching the language changes the dialog at once, the language names stay', async () => {
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    const languageWords = () =>
      page.getByTestId('settings-language').locator('button').allTextContents();
    expect(await languageWords()).toEqual(['Русский', 'English']);
    await page.getByRole('button', { name: 'English' }).click();
    expect(await settingsDialog(page).locator('h2').textContent()).toBe('Settings');
    expect(await page.getByTestId('settings-notifications').textContent()).toContain(
      'Allow notifications',
    );
    expect(await languageWords()).toEqual(['Русский', 'English']);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
    await page.getByRole('button', { name: 'Light' }).click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    // Kept across a restart of the page.
    await page.reload();
    await page.waitForSelector('.app');
    expect(await page.locator('.brand-title').textContent()).toBe('Vorenta');
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    await page.context().close();
  });

  it('unarchiving the only archived habit shows the empty archive and the habit returns', async () => {
    const list = [
      habit('a', 0, { name: 'Вода' }),
      habit('b', 1, { name: 'Чтение', icon: '📚', archived: true }),
    ];
    const { page } = await openSettingsPage({ document: documentOf(list) });
    expect(await page.locator('.habit-card').count()).toBe(1);
    await openSettings(page);
    const archive = page.getByTestId('settings-archive');
    expect(await archive.getByTestId('archive-row').textContent()).toContain('📚 Чтение');
    await archive.getByRole('button', { name: 'Вернуть из архива' }).click();
    expect(await archive.textContent()).toContain('В архиве пусто');
    expect(await page.locator('.habit-card').count()).toBe(2);
    await page.context().close();
  });

  it('the how-to-use button replays the onboarding in place of the settings', async () => {
    const { page } = await openSettingsPage();
    await openSettings(page);
    await page.getByTestId('settings-how-to-use').click();
    await page.waitForSelector('.onboarding');
    expect(await page.locator('[data-testid=settings]').count()).toBe(0);
    await page.context().close();
  });
});

describe('notifications', () => {
  const shown = (page: Page) =>
    page.evaluate(
      () => (window as unknown as { shownNotifications: unknown[] }).shownNotifications,
    );

  it('the test button, once permitted, shows the test notification and turns the box on', async () => {
    const { page, dialogs } = await openSettingsPage({ permission: 'granted' });
    await openSettings(page);
    const box = page.getByTestId('settings-notifications-on');
    expect(await box.isChecked()).toBe(false);
    await page.getByTestId('settings-notif-test').click();
    await expect.poll(() => box.isChecked()).toBe(true);
    expect(await shown(page)).toEqual([
      {
        title: 'Ворента',
        body: 'Уведомления работают! Так будут выглядеть напоминания о привычках.',
        icon: './icons/icon-192.png',
      },
    ]);
    expect(dialogs).toEqual([]);
    await page.context().close();
  });

  it('a refused permission leaves the box unticked and the test reports it', async () => {
    const { page, dialogs } = await openSettingsPage({ permission: 'denied' });
    await openSettings(page);
    const box = page.getByTestId('settings-notifications-on');
    await box.click();
    await expect
      .poll(() =>
        stored(page).then((s) => JSON.parse(s.text ?? '{}').settings?.notificationsEnabled),
      )
      .toBe(false);
    expect(await box.isChecked()).toBe(false);
    await page.getByTestId('settings-notif-test').click();
    await expect
      .poll(() => dialogs)
      .toEqual(['Уведомления запрещены. Разрешите их в настройках браузера/системы.']);
    expect(await shown(page)).toEqual([]);
    await page.context().close();
  });

  it('a due reminder is shown once the page has started', async () => {
    // The clock stands at 10:00:00.
    const list = [habit('a', 0, { name: 'Вода', icon: '💧', reminders: ['10:00'] })];
    const { page } = await openSettingsPage({
      permission: 'granted',
      document: documentOf(list, { notificationsEnabled: true }),
    });
    await expect
      .poll(() => shown(page))
      .toEqual([
        { title: '💧 Вода', body: 'Не забудьте про привычку', icon: './icons/icon-192.png' },
      ]);
    expect(await page.evaluate(() => sessionStorage.getItem('vorenta-fired'))).toBe(
      '["a|2025-06-11|10:00"]',
    );
    await page.context().close();
  });
});

const exportOf = (habits: unknown[], settings: Record<string, unknown> = {}) =>
  JSON.stringify(documentOf(habits, settings), null, 2);

function file(name: string, content: string | Uint8Array): string {
  const path = join(files, name);
  writeFileSync(path, content);
  return path;
}

describe('export and import', () => {
  it('export downloads the document named by the UTC date', async () => {
    const list = [habit('a', 0, { name: 'Вода 💧' })];
    const { page } = await openSettingsPage({ document: documentOf(list) });
    await openSettings(page);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByTestId('settings-export').click(),
    ]);
    expect(download.suggestedFilename()).toBe(
      `vorenta-${new Date(2025, 5, 11, 10).toISOString().slice(0, 10)}.json`,
    );
    const text = readFileSync((await download.path())!, 'utf8');
    expect(text).toContain('\n  "habits": [');
    expect(JSON.parse(text).habits[0].name).toBe('Вода 💧');
    await expect
      .poll(() => page.locator('.toast').allTextContents())
      .toEqual([`Файл «${download.suggestedFilename()}» скачан`]);
    await page.context().close();
  });

  it('import asks first and then takes the file, language included', async () => {
    const { page, dialogs } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    const path = file(
      'english.json',
      exportOf([habit('x', 0, { name: 'Water' })], { lang: 'en', theme: 'light' }),
    );
    await page.getByTestId('settings-import').setInputFiles(path);
    await expect.poll(() => page.locator('[role=dialog] h2').textContent()).toBe('Settings');
    expect(dialogs).toEqual(['Импорт заменит все текущие данные. Продолжить?']);
    expect(await page.locator('.habit-name').allTextContents()).toEqual(['Water']);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    // The picker is cleared, so the same file can be chosen again.
    expect(await page.getByTestId('settings-import').inputValue()).toBe('');
    await page.context().close();
  });

  it('declining the confirmation leaves the document and its stamp untouched', async () => {
    const { page, answer } = await openSettingsPage({
      document: documentOf([habit('a', 0)]),
      storage: { 'vorenta-updated-at': '1700000000000' },
    });
    const before = await stored(page);
    await openSettings(page);
    answer.yes = false;
    await page.getByTestId('settings-import').setInputFiles(file('other.json', exportOf([])));
    await expect.poll(() => page.getByTestId('settings-import').inputValue()).toBe('');
    expect(await stored(page)).toEqual(before);
    expect(await page.locator('.habit-card').count()).toBe(1);
    await page.context().close();
  });

  const huge = () => {
    const path = join(files, 'huge.json');
    writeFileSync(path, Buffer.alloc(50 * 1024 * 1024, 0x20));
    return path;
  };
  it.each([
    ['not JSON', () => file('text.json', 'это не JSON')],
    ['JSON but not a document', () => file('array.json', '[1, 2, 3]')],
    [
      'a document of another version',
      () => file('v2.json', '{"version":2,"habits":[],"entries":{}}'),
    ],
    ['50 MB large', huge],
    [
      'starting with a byte-order mark',
      () =>
        file(
          'bom.json',
          Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(exportOf([]))]),
        ),
    ],
    [
      'not valid UTF-8',
      () =>
        file(
          'latin1.json',
          Buffer.from('{"version":1,"habits":[{"name":"caf\xe9"}],"entries":{}}', 'latin1'),
        ),
    ],
  ])('a file %s gives the import error and changes nothing', async (_, makeFile) => {
    const { page, dialogs } = await openSettingsPage({
      document: documentOf([habit('a', 0)]),
      storage: { 'vorenta-updated-at': '1700000000000' },
    });
    const before = await stored(page);
    await openSettings(page);
    await page.getByTestId('settings-import').setInputFiles(makeFile());
    await expect.poll(() => dialogs.length).toBe(2);
    expect(dialogs[1]).toBe('Не удалось прочитать файл. Проверьте, что это экспорт Ворента.');
    expect(await stored(page)).toEqual(before);
    expect(await page.getByTestId('settings-import').inputValue()).toBe('');
    expect(await page.getByTestId('backup-row').count()).toBe(0);
    await page.context().close();
  });
});

describe('local backups', () => {
  const rows = (page: Page) => page.getByTestId('backup-row');

  it('an import can be undone: restore brings the old document back', async () => {
    const { page, dialogs } = await openSettingsPage({
      document: documentOf([habit('old', 0, { name: 'Старая' })]),
    });
    await openSettings(page);
    await expect
      .poll(() => page.getByTestId('settings-backups').textContent())
      .toContain('Копий пока нет');
    await page
      .getByTestId('settings-import')
      .setInputFiles(file('new.json', exportOf([habit('new', 0, { name: 'Новая' })])));
    await expect.poll(() => page.locator('.habit-name').allTextContents()).toEqual(['Новая']);
    // The import's copy, and the day's first copy, taken at the import.
    await expect
      .poll(() => rows(page).allTextContents())
      .toEqual([expect.stringContaining('ежедневная'), expect.stringContaining('перед импортом')]);
    expect(await rows(page).nth(1).textContent()).toMatch(/11\.06\.2025 10:00.*привычек: 1/);
    await rows(page).nth(1).getByRole('button', { name: 'Восстановить' }).click();
    await expect.poll(() => page.locator('.habit-name').allTextContents()).toEqual(['Старая']);
    expect(dialogs.at(-1)).toContain('Восстановить данные из этой копии?');
    // The restore kept the imported document first, so it can be undone as well.
    await expect.poll(() => rows(page).first().textContent()).toContain('перед восстановлением');
    await page.context().close();
  });

  // Which copies stay is decided and tested at unit level (ui/src/kernel/backups.test.ts); here
  // the IndexedDB store itself, whose removal only the pruning uses.
  it('the IndexedDB store removes a copy with its text and keeps the others', async () => {
    const { page } = await openSettingsPage({ document: documentOf([]) });
    const seen = await page.evaluate(async () => {
      const database = window.vorentaProbe!.backupDatabase();
      for (const count of [1, 2, 3]) {
        const meta = { takenAt: count, reason: 'import', day: '2025-06-11', stamp: 1 };
        await database.add({ ...meta, habitCount: count }, `{"n":${count}}`);
      }
      const ids = (await database.records()).map(({ id }) => id as number);
      await database.remove([ids[0]!, ids[2]!]);
      await database.remove([]);
      return {
        counts: (await database.records()).map(
          ({ value }) => (value as { habitCount: number }).habitCount,
        ),
        texts: [...(await database.textIds())].length,
        removed: await database.text(ids[0]!),
        kept: await database.text(ids[1]!),
      };
    });
    expect(seen).toEqual({ counts: [2], texts: 1, removed: null, kept: '{"n":2}' });
    await page.context().close();
  });

  it('a corrupt stored copy is never listed', async () => {
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await page.evaluate(() =>
      window.vorentaProbe!.store.importJson('{"version":1,"habits":[],"entries":{}}'),
    );
    await page.evaluate(
      () =>
        new Promise<void>((resolve, reject) => {
          const open = indexedDB.open('vorenta-backups', 1);
          open.onsuccess = () => {
            const transaction = open.result.transaction(['meta', 'texts'], 'readwrite');
            transaction.objectStore('meta').add({ takenAt: 'вчера', reason: 'import' });
            transaction
              .objectStore('meta')
              .add({ takenAt: 1, reason: 'import', day: '2025-06-10', stamp: 1, habitCount: 3 });
            transaction.oncomplete = () => resolve();
            transaction.onerror = () => reject(transaction.error);
          };
          open.onerror = () => reject(open.error);
        }),
    );
    await openSettings(page);
    // The import's copy and the daily copy; neither the unreadable record nor the one without a text.
    await expect.poll(() => rows(page).count()).toBe(2);
    expect(await rows(page).allTextContents()).not.toContainEqual(
      expect.stringContaining('привычек: 3'),
    );
    await page.context().close();
  });

  it('a copy that cannot be written never blocks the import, and the user is told', async () => {
    const { page } = await openSettingsPage({
      document: documentOf([habit('a', 0)]),
      beforeLoad: async (page) => {
        await page.addInitScript(() =>
          Object.defineProperty(window, 'indexedDB', { value: undefined }),
        );
      },
    });
    await openSettings(page);
    await page.getByTestId('settings-import').setInputFiles(file('empty.json', exportOf([])));
    await expect
      .poll(() => page.locator('.toast').allTextContents())
      .toContain('Не удалось сохранить резервную копию');
    expect(await page.locator('.habit-card').count()).toBe(0);
    await page.context().close();
  });
});

describe('spreadsheet export', () => {
  it('writes every entry for a Russian-locale spreadsheet, or with commas on request', async () => {
    const document = {
      ...documentOf([habit('a', 0, { name: 'Вода; "холодная"', targetValue: 8 })]),
      entries: { a: { '2025-06-10': { value: 2.5, note: 'утро' } } },
    };
    const { page } = await openSettingsPage({ document });
    await openSettings(page);
    const exported = async () => {
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.getByTestId('settings-export-csv').click(),
      ]);
      expect(download.suggestedFilename()).toMatch(/^vorenta-2025-06-\d\d\.csv$/);
      return readFileSync((await download.path())!, 'utf8');
    };
    expect(await exported()).toBe(
      '\uFEFFДата;Привычка;Значение;Цель;Выполнено;Пропуск;Заметка\r\n' +
        '2025-06-10;"Вода; ""холодная""";2,5;8;0;0;утро\r\n',
    );
    await page.getByTestId('settings-csv-separator').getByText('Запятая').click();
    expect((await exported()).split('\r\n')[1]).toBe(
      '2025-06-10,"Вода; ""холодная""",2.5,8,0,0,утро',
    );
    await page.context().close();
  });
});

describe('days off', () => {
  it('marks a span for every active habit at once, and the backup list can undo it', async () => {
    const document = {
      ...documentOf([habit('a', 0), habit('b', 1), habit('old', 2, { archived: true })]),
      entries: { a: { '2025-06-09': { value: 1 } } },
    };
    const { page } = await openSettingsPage({ document });
    // The detail's figures before: 9 June done, 10 June missed, so no streak.
    const streakOf = async (id: string) => {
      await page.locator(`[data-habit-id="${id}"] .habit-titles`).click();
      const value = await page
        .locator('[data-testid="habit-detail"] .stat-box .tabular')
        .first()
        .textContent();
      await page.keyboard.press('Escape');
      await page.locator('[data-testid="habit-detail"]').waitFor({ state: 'detached' });
      return value;
    };
    expect(await streakOf('a')).toBe('0');
    await openSettings(page);
    const preview = page.getByTestId('vacation-preview');
    await page.getByTestId('vacation-first').fill('2025-06-08');
    await page.getByTestId('vacation-last').fill('2025-06-11');
    // Four days of each active habit; the day that has a value only on request.
    await expect.poll(() => preview.textContent()).toBe('Отметку пропуска получат дней: 7');
    await page.getByTestId('vacation-also-valued').check();
    await expect.poll(() => preview.textContent()).toBe('Отметку пропуска получат дней: 8');
    await page.getByTestId('vacation-also-valued').uncheck();
    await page.getByTestId('vacation-first').fill('2025-06-12');
    await expect.poll(() => preview.textContent()).toBe('Выберите период от одного дня до года');
    await page.getByTestId('vacation-first').fill('2025-06-08');

    await page.getByTestId('vacation-apply').click();
    await expect.poll(() => preview.textContent()).toBe('Готово: отмечено дней — 7');
    await expect
      .poll(() => page.getByTestId('backup-row').allTextContents())
      .toContainEqual(expect.stringContaining('перед отметкой пропусков'));
    await afterNextPaint(page);
    const stored = (await storedDocument(page))!;
    expect(stored.entries.a).toEqual({
      '2025-06-08': { value: 0, skip: true },
      '2025-06-09': { value: 1 },
      '2025-06-10': { value: 0, skip: true },
      '2025-06-11': { value: 0, skip: true },
    });
    expect(stored.entries.old).toBeUndefined();

    await page.keyboard.press('Escape');
    const skipCells = (id: string) => page.locator(`[data-habit-id="${id}"] .cell.skip`).count();
    expect([await skipCells('a'), await skipCells('b')]).toEqual([3, 4]);
    // The statistics count the days off as neither done nor missed: the streak survives.
    expect(await streakOf('a')).toBe('1');

    // A habit that appears while the form is open is ticked like the others.
    await openSettings(page);
    await page.evaluate(
      (fields) => window.vorentaProbe!.store.createHabit(fields),
      habitFields({ name: 'Новая', icon: '🆕' }),
    );
    await page.getByTestId('vacation-first').fill('2025-06-11');
    await page.getByTestId('vacation-last').fill('2025-06-11');
    await expect.poll(() => preview.textContent()).toBe('Отметку пропуска получат дней: 1');
    await page.keyboard.press('Escape');

    // From the detail screen: one habit only.
    await page.locator('[data-habit-id="b"] .habit-titles').click();
    await page.getByTestId('detail-vacation').click();
    const form = page.getByTestId('vacation');
    expect(await form.locator('fieldset').count()).toBe(0);
    await form.getByTestId('vacation-first').fill('2025-06-01');
    await form.getByTestId('vacation-last').fill('2025-06-02');
    await expect
      .poll(() => form.getByTestId('vacation-preview').textContent())
      .toBe('Отметку пропуска получат дней: 2');
    await form.getByTestId('vacation-apply').click();
    await expect
      .poll(() => form.getByTestId('vacation-preview').textContent())
      .toBe('Готово: отмечено дней — 2');
    await afterNextPaint(page);
    const after = (await storedDocument(page))!;
    expect(Object.keys(after.entries.b!).sort()).toEqual([
      '2025-06-01',
      '2025-06-02',
      '2025-06-08',
      '2025-06-09',
      '2025-06-10',
      '2025-06-11',
    ]);
    expect(after.entries.a?.['2025-06-01']).toBeUndefined();
    await page.context().close();
  });
});

describe('import from another app', () => {
  const csv =
    'Дата;Привычка;Значение\r\n' +
    '01.06.2025;Вода;6\r\n02.06.2025;Вода;8\r\n' +
    '02.06.2025;Чтение;да\r\n2025-06-03;Чтение;да\r\n';

  it('shows what a CSV brings before adding it beside the current habits', async () => {
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    await page.getByTestId('settings-import-other-file').setInputFiles(file('other.csv', csv));
    const preview = page.getByTestId('import-preview');
    await expect.poll(() => preview.getByRole('heading').textContent()).toBe('Найдено привычек: 2');
    expect(await page.getByTestId('import-habits').locator('li').allTextContents()).toEqual([
      'Водаотметок: 2, 2025-06-01 — 2025-06-02 · счётная, цель 8',
      'Чтениеотметок: 1, 2025-06-02 — 2025-06-02',
    ]);
    expect(await page.getByTestId('import-skipped').textContent()).toContain(
      'строка 5: дата не читается',
    );
    // Choosing no value column makes every row one check-in.
    await page.getByTestId('import-column-value').selectOption('-1');
    await expect
      .poll(() => page.getByTestId('import-habits').locator('li').first().textContent())
      .toBe('Водаотметок: 2, 2025-06-01 — 2025-06-02');
    await page.getByTestId('import-column-value').selectOption('2');

    await page.getByTestId('import-add').click();
    await expect
      .poll(() => page.getByTestId('import-other-message').textContent())
      .toBe('Перенесено привычек: 2');
    await expect
      .poll(() => page.getByTestId('backup-row').allTextContents())
      .toContainEqual(expect.stringContaining('перед импортом'));
    await afterNextPaint(page);
    const stored = (await storedDocument(page))!;
    expect(stored.habits.map((h: { name: string }) => h.name)).toEqual(['a', 'Вода', 'Чтение']);
    const water = stored.habits[1]!;
    expect([water.createdAt, water.targetValue]).toEqual(['2025-06-01', 8]);
    expect(stored.entries[water.id]).toEqual({
      '2025-06-01': { value: 6 },
      '2025-06-02': { value: 8 },
    });
    await page.context().close();
  });

  it('replaces everything only after the confirmation, and refuses what is no table', async () => {
    const { page, dialogs } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    await page
      .getByTestId('settings-import-other-file')
      .setInputFiles(file('picture.csv', new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0xff, 0x00])));
    await expect
      .poll(() => page.getByTestId('import-other-message').textContent())
      .toBe('Это не таблица CSV: в каждой строке нужны дата и привычка.');

    await page.getByTestId('settings-import-other-file').setInputFiles(file('other.csv', csv));
    await page.getByTestId('import-replace').click();
    await expect
      .poll(() => page.getByTestId('import-other-message').textContent())
      .toBe('Перенесено привычек: 2');
    expect(dialogs).toEqual(['Импорт заменит все текущие данные. Продолжить?']);
    await page.keyboard.press('Escape');
    expect(await page.locator('.habit-name').allTextContents()).toEqual(['Вода', 'Чтение']);
    await page.context().close();
  });

  // Loop Habit Tracker's CSV export, as its zip holds it.
  const loopExport = () =>
    zip([
      {
        path: 'Habits.csv',
        deflate: true,
        content:
          'Position,Name,Type,Question,Description,FrequencyNumerator,FrequencyDenominator,' +
          'Color,Unit,Target Type,Target Value,Archived?\n' +
          '001,Бег,YES_NO,,,3,7,#388E3C,,,,false\n' +
          '002,Вода,NUMERICAL,,,1,1,#0288D1,стаканов,AT_LEAST,8.0,false\n' +
          '003,Старая,YES_NO,,,2,5,#757575,,,,true\n',
      },
      {
        path: '001 Run/Checkmarks.csv',
        deflate: true,
        content: 'Date,Value,Notes\n2025-06-03,YES_MANUAL,легко\n2025-06-02,SKIP,\n',
      },
      { path: '001 Run/Scores.csv', content: 'Date,Score\n2025-06-03,0.1\n' },
      { path: '002 Water/Checkmarks.csv', content: 'Date,Value,Notes\n2025-06-03,6000,\n' },
      { path: '003 Old/Checkmarks.csv', content: 'Date,Value,Notes\n2025-05-01,YES_MANUAL,\n' },
    ]);

  it("reads another tracker's export archive with goals, days off and what is approximate", async () => {
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    await page
      .getByTestId('settings-import-other-file')
      .setInputFiles(file('export.zip', loopExport()));
    const preview = page.getByTestId('import-preview');
    await expect.poll(() => preview.getByRole('heading').textContent()).toBe('Найдено привычек: 3');
    expect(await preview.locator('select').count()).toBe(0); // no columns to choose
    expect(await page.getByTestId('import-habits').locator('li').allTextContents()).toEqual([
      'Беготметок: 1, 2025-06-03 — 2025-06-03 · дней в неделю: 3 · дней пропуска: 1',
      'Водаотметок: 1, 2025-06-03 — 2025-06-03 · счётная, цель 8',
      'Стараяотметок: 1, 2025-05-01 — 2025-05-01 · дней в неделю: 3 · в архиве',
    ]);
    expect(await page.getByTestId('import-notices').textContent()).toContain(
      'Старая: частота 2/5 заменена ближайшей целью',
    );

    await page.getByTestId('import-add').click();
    await expect
      .poll(() => page.getByTestId('import-other-message').textContent())
      .toBe('Перенесено привычек: 3');
    await afterNextPaint(page);
    const stored = (await storedDocument(page))!;
    const run = stored.habits[1]!;
    expect([run.name, run.goalType, run.goalTimes, run.color]).toEqual([
      'Бег',
      'weekly',
      3,
      'green',
    ]);
    expect(stored.entries[run.id]).toEqual({
      '2025-06-02': { value: 0, skip: true },
      '2025-06-03': { value: 1, note: 'легко' },
    });
    expect([stored.habits[2]!.unit, stored.habits[3]!.archived]).toEqual(['стаканов', true]);
    await page.context().close();
  });

  it("reads the tracker's SQLite backup the same way", async () => {
    // SQLite itself writes the backup, with the tracker's two tables.
    const database = join(files, 'backup.db');
    execFileSync('/usr/bin/python3', [
      '-c',
      `import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
CREATE TABLE Habits (id integer primary key autoincrement, archived integer, color integer,
  description text, freq_den integer, freq_num integer, name text, position integer,
  type integer, target_type integer, target_value real, unit text, question text);
CREATE TABLE Repetitions (id integer primary key autoincrement, habit integer,
  timestamp integer, value integer, notes text);
INSERT INTO Habits VALUES (4, 0, 11, '', 1, 1, 'Зарядка', 0, 0, 0, 0, '', '');
INSERT INTO Repetitions (habit, timestamp, value, notes) VALUES
  (4, 1748736000000, 2, 'утро'), (4, 1748822400000, 3, NULL);
""")
db.commit()`,
      database,
    ]);
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    await page.getByTestId('settings-import-other-file').setInputFiles(database);
    await expect
      .poll(() => page.getByTestId('import-habits').locator('li').allTextContents())
      .toEqual(['Зарядкаотметок: 1, 2025-06-01 — 2025-06-01 · дней пропуска: 1']);
    await page.getByTestId('import-replace').click();
    await expect
      .poll(() => page.getByTestId('import-other-message').textContent())
      .toBe('Перенесено привычек: 1');
    await page.keyboard.press('Escape');
    expect(await page.locator('.habit-name').allTextContents()).toEqual(['Зарядка']);
    await page.context().close();
  });

  it('keeps the check-ins of a backup from before values were stored, and names its schema', async () => {
    // Schema 12: repetitions are bare rows (each one a check-in), colours are ARGB values.
    const database = join(files, 'old-backup.db');
    execFileSync('/usr/bin/python3', [
      '-c',
      `import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
CREATE TABLE Habits (id integer primary key autoincrement, archived integer, color integer,
  description text, freq_den integer, freq_num integer, highlight integer, name text,
  position integer, reminder_hour integer, reminder_min integer,
  reminder_days integer not null default 127);
CREATE TABLE Repetitions (id integer primary key autoincrement, habit integer, timestamp integer);
INSERT INTO Habits (id, archived, color, description, freq_den, freq_num, name, position)
  VALUES (2, 0, -2937041, 'Did you stretch?', 1, 1, 'Растяжка', 0);
INSERT INTO Repetitions (habit, timestamp) VALUES
  (2, 1748736000000), (2, 1748822400000), (2, 1748908800000);
PRAGMA user_version = 12;
""")
db.commit()`,
      database,
    ]);
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    await page.getByTestId('settings-import-other-file').setInputFiles(database);
    const preview = page.getByTestId('import-preview');
    await expect
      .poll(() => preview.locator('.hint').first().textContent())
      .toBe('Резервная копия Loop Habit Tracker, версия схемы 12');
    expect(await page.getByTestId('import-habits').locator('li').allTextContents()).toEqual([
      'Растяжкаотметок: 3, 2025-06-01 — 2025-06-03',
    ]);
    await page.getByTestId('import-add').click();
    await afterNextPaint(page);
    const stretch = (await storedDocument(page))!.habits[1]!;
    expect(stretch.color).toBe('red');
    await page.context().close();
  });

  it("reads another tracker's JSON export, and points our own export to its own button", async () => {
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    const beaver = JSON.stringify({
      habits: [
        {
          id: 'x1',
          name: 'Медитация',
          period: { period_type: 'W', period_count: 1, target_count: 4 },
          records: [
            { day: '2025-06-01', done: true, text: 'спокойно' },
            { day: '2025-06-02', done: false },
          ],
        },
      ],
      order: ['x1'],
    });
    await page.getByTestId('settings-import-other-file').setInputFiles(file('beaver.json', beaver));
    const preview = page.getByTestId('import-preview');
    await expect
      .poll(() => preview.locator('.hint').first().textContent())
      .toBe('Экспорт Beaver Habit Tracker');
    expect(await page.getByTestId('import-habits').locator('li').allTextContents()).toEqual([
      'Медитацияотметок: 1, 2025-06-01 — 2025-06-01 · дней в неделю: 4',
    ]);
    await page.getByTestId('import-add').click();
    await expect
      .poll(() => page.getByTestId('import-other-message').textContent())
      .toBe('Перенесено привычек: 1');

    const own = JSON.stringify(documentOf([habit('b', 0)]));
    await page.getByTestId('settings-import-other-file').setInputFiles(file('mine.json', own));
    await expect
      .poll(() => page.getByTestId('import-other-message').textContent())
      .toBe(
        'Этот файл JSON — не экспорт Beaver Habit Tracker или Table Habit. Свои данные загрузите кнопкой «Импорт данных».',
      );
    await page.context().close();
  });

  it("reads Table Habit's export with amounts, days off and an archived habit", async () => {
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    // Days are counted from 1970: 20240 is 1 June 2025.
    const table = JSON.stringify([
      {
        name: 'Вода',
        type: 1,
        status: 1,
        color: 5,
        daily_goal: 8,
        daily_goal_unit: 'стаканов',
        freq_type: 1,
        freq_custom: '[5]',
        records: [
          { record_date: 20240, record_type: 1, record_value: 8 },
          { record_date: 20241, record_type: 1, record_value: 3 },
          { record_date: 20242, record_type: 2, reason: 'болею' },
        ],
      },
      { name: 'Бег', status: 3, records: [{ record_date: 20240, record_type: 1 }] },
    ]);
    await page
      .getByTestId('settings-import-other-file')
      .setInputFiles(file('table_habit.json', table));
    const preview = page.getByTestId('import-preview');
    await expect
      .poll(() => preview.locator('.hint').first().textContent())
      .toBe('Экспорт Table Habit');
    expect(await page.getByTestId('import-habits').locator('li').allTextContents()).toEqual([
      'Водаотметок: 2, 2025-06-01 — 2025-06-02 · счётная, цель 8 · дней в неделю: 5 · дней пропуска: 1',
      'Беготметок: 1, 2025-06-01 — 2025-06-01 · в архиве',
    ]);
    await page.getByTestId('import-add').click();
    await expect
      .poll(() => page.getByTestId('import-other-message').textContent())
      .toBe('Перенесено привычек: 2');
    await afterNextPaint(page);
    const stored = (await storedDocument(page))!;
    const water = stored.habits.find((h) => h.name === 'Вода')!;
    expect(water).toMatchObject({ targetValue: 8, unit: 'стаканов', color: 'teal' });
    expect(stored.entries[water.id]).toEqual({
      '2025-06-01': { value: 8 },
      '2025-06-02': { value: 3 },
      '2025-06-03': { value: 0, skip: true, note: 'болею' },
    });
    await page.context().close();
  });

  it('reads 100,000 rows away from the page, with a progress bar and a way to stop', async () => {
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    // 20 habits over 5,000 days.
    const lines = ['Дата;Привычка;Значение'];
    for (let day = 0; day < 5000; day += 1) {
      const date = new Date(Date.UTC(2010, 0, 1 + day)).toISOString().slice(0, 10);
      for (let h = 0; h < 20; h += 1) lines.push(`${date};Привычка ${h};${(day + h) % 3}`);
    }
    const big = file('history.csv', lines.join('\r\n'));
    await page.evaluate(() => {
      const seen = { longest: 0, progress: false };
      Object.assign(window, { seen });
      new PerformanceObserver((list) => {
        for (const task of list.getEntries()) seen.longest = Math.max(seen.longest, task.duration);
      }).observe({ type: 'longtask' });
      new MutationObserver(() => {
        if (document.querySelector('[data-testid=import-progress]')) seen.progress = true;
      }).observe(document.body, { childList: true, subtree: true });
    });

    // Stopped while reading: nothing is shown, and the button works again. The worker is handed
    // nothing until then, so the reading is surely still under way.
    await page.evaluate(() => {
      let held: (() => void)[] | null = [];
      class HeldWorker extends Worker {
        override postMessage(
          message: unknown,
          options?: StructuredSerializeOptions | Transferable[],
        ): void {
          const send = () => super.postMessage(message, options as StructuredSerializeOptions);
          if (held) held.push(send);
          else send();
        }
      }
      const release = () => {
        const waiting = held ?? [];
        held = null;
        waiting.forEach((send) => send());
      };
      Object.assign(window, { Worker: HeldWorker, releaseWorkers: release });
    });
    await page.getByTestId('settings-import-other-file').setInputFiles(big);
    await page.getByTestId('import-progress').waitFor();
    await page.getByTestId('import-cancel').click();
    await page.getByTestId('import-reading').waitFor({ state: 'detached' });
    await page.evaluate(() => (window as unknown as { releaseWorkers(): void }).releaseWorkers());
    expect(await page.getByTestId('settings-import-other').isEnabled()).toBe(true);
    expect(await page.getByTestId('import-preview').count()).toBe(0);

    const started = Date.now();
    await page.getByTestId('settings-import-other-file').setInputFiles(big);
    const preview = page.getByTestId('import-preview');
    await preview.waitFor();
    const took = Date.now() - started;
    expect(await preview.locator('.section-title').first().textContent()).toBe(
      'Найдено привычек: 20',
    );
    const seen = await page.evaluate(
      () => (window as unknown as { seen: { longest: number; progress: boolean } }).seen,
    );
    expect(seen.progress).toBe(true);
    // The engine read for `took` ms in the worker; the page never stopped for long meanwhile.
    expect(seen.longest, `the page was held up while the file was read in ${took} ms`).toBeLessThan(
      200,
    );
    await page.context().close();
  });

  it('tells a damaged archive, a foreign one and a foreign database apart', async () => {
    const { page } = await openSettingsPage({ document: documentOf([habit('a', 0)]) });
    await openSettings(page);
    const whole = loopExport();
    const cases: [string, Uint8Array, string][] = [
      [
        'cut.zip',
        whole.subarray(0, whole.length - 40),
        'Архив не читается: он повреждён, зашифрован или слишком велик.',
      ],
      [
        'photos.zip',
        zip([{ path: 'a.csv', content: 'x,y\n1,2\n' }]),
        'В архиве нет экспорта, который умеет читать Ворента.',
      ],
      [
        'other.db',
        new TextEncoder().encode('SQLite format 3\0rest'),
        'Это база данных SQLite, но не резервная копия Loop Habit Tracker.',
      ],
      [
        'huge.csv',
        new Uint8Array(16 * 1024 * 1024 + 1).fill(0x41),
        'Файл больше 16 МБ — такой большой не прочитать. Разделите его на части.',
      ],
    ];
    for (const [name, bytes, message] of cases) {
      await page.getByTestId('settings-import-other-file').setInputFiles(file(name, bytes));
      await expect.poll(() => page.getByTestId('import-other-message').textContent()).toBe(message);
    }
    expect(await page.getByTestId('import-preview').count()).toBe(0);
    await page.context().close();
  });
});
