// Local storage in Chromium: two tabs of one profile changing the same document.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { TODAY, documentOf, habit, storedDocument, useBrowser } from './harness';

const browser = useBrowser();

const cardNamed = (page: Page, name: string) =>
  page.locator('.habit-card', { has: page.locator('.habit-name', { hasText: name }) });
const checkIn = (page: Page, name: string) => cardNamed(page, name).locator('button.check-in');
/** What the card shows: a quantity habit's count, or whether a simple one is done. */
const shown = async (page: Page, name: string) => {
  const button = checkIn(page, name);
  const value = button.locator('.check-value');
  return (await value.count()) > 0
    ? Number(await value.textContent())
    : (await button.getAttribute('aria-pressed')) === 'true';
};

async function createHabit(page: Page, name: string): Promise<void> {
  await page
    .getByRole('button', { name: /Новая привычка/ })
    .first()
    .click();
  const editor = page.getByRole('dialog');
  await editor.getByLabel('Название').fill(name);
  await editor.getByRole('button', { name: 'Сохранить' }).click();
  await expect.poll(() => editor.count()).toBe(0);
}

describe('two tabs of one profile', () => {
  it('keep 7 check-ins and a new habit made across them', async () => {
    const a = await browser.open({
      document: documentOf([
        habit('water', 0, { name: 'Вода', targetValue: 8, unit: 'стаканов' }),
        habit('gym', 1, { name: 'Зарядка' }),
        habit('read', 2, { name: 'Чтение' }),
      ]),
    });
    const b = await a.context().newPage();
    await b.goto(a.url());
    await b.waitForSelector('.app');
    /** The step, then the other tab showing its outcome, as a person switching tabs sees it. */
    const step = async (tab: Page, act: () => Promise<void>, name: string, outcome: unknown) => {
      await act();
      for (const page of [a, b]) await expect.poll(() => shown(page, name)).toBe(outcome);
    };
    await step(a, () => checkIn(a, 'Вода').click(), 'Вода', 1);
    await step(b, () => checkIn(b, 'Вода').click(), 'Вода', 2);
    await step(a, () => checkIn(a, 'Зарядка').click(), 'Зарядка', true);
    await step(b, () => createHabit(b, 'Плавание'), 'Плавание', false);
    await step(a, () => checkIn(a, 'Вода').click(), 'Вода', 3);
    await step(b, () => checkIn(b, 'Вода').click(), 'Вода', 4);
    // Both at once, neither waiting to hear of the other.
    await Promise.all([checkIn(a, 'Чтение').click(), checkIn(b, 'Плавание').click()]);
    const everything = { Вода: 4, Зарядка: true, Чтение: true, Плавание: true };
    for (const page of [a, b]) {
      for (const [name, outcome] of Object.entries(everything)) {
        await expect.poll(() => shown(page, name)).toBe(outcome);
      }
    }

    // And storage holds it all, as a fresh start reads it.
    await a.reload();
    await a.waitForSelector('.app');
    for (const [name, outcome] of Object.entries(everything)) {
      expect(await shown(a, name)).toBe(outcome);
    }
    const stored = (await storedDocument(a))!;
    const swim = stored.habits.find((record) => record.name === 'Плавание')!;
    const today = (id: string) => stored.entries[id]?.[TODAY]?.value;
    expect([today('water'), today('gym'), today('read'), today(swim.id)]).toEqual([4, 1, 1, 1]);
    await a.context().close();
  });
});

describe('a damaged store', () => {
  it('says what it read, keeps the rest aside, and adds a backup to what it read', async () => {
    const days = (...list: string[]) => Object.fromEntries(list.map((day) => [day, { value: 1 }]));
    const page = await browser.open({
      document: {
        ...documentOf([habit('run', 0, { name: 'Бег' }), habit('read', 1, { name: 'Чтение' })]),
        entries: { run: days('2025-06-09', '2025-06-10'), read: days('2025-05-30') },
      },
    });
    // The day's first check-in keeps the document as it was among the backups.
    await checkIn(page, 'Бег').click();
    await expect
      .poll(() => storedDocument(page))
      .toMatchObject({ entries: { run: { [TODAY]: {} } } });
    const backupWritten = () =>
      page.evaluate(
        () =>
          new Promise<number>((resolve) => {
            const open = indexedDB.open('vorenta-backups', 1);
            open.onsuccess = () => {
              const count = open.result.transaction('meta').objectStore('meta').count();
              count.onsuccess = () => resolve(count.result);
            };
          }),
      );
    await expect.poll(backupWritten).toBe(1);

    // The habits' records are lost; their days are all still stored.
    await page.evaluate(() => localStorage.setItem('vorenta-data-v2', '}{'));
    await page.reload();
    const dialog = page.getByRole('dialog', { name: 'Не всё удалось прочитать' });
    await dialog.waitFor();
    // Its texts are what it is about, read out with its title.
    const description = await dialog.evaluate(
      (element) => document.getElementById(element.getAttribute('aria-describedby')!)!.textContent,
    );
    expect(description).toBe(
      'Сохранённые данные повреждены. Показано всё, что удалось прочитать: привычек — 0, отметок — 0.' +
        'Не удалось прочитать частей данных: 1. Они отложены в отдельную копию, и новые изменения их не перезапишут.' +
        'Отметки ещё 2 привычек сохранены, но сами привычки прочитать не удалось — их вернёт резервная копия.',
    );
    const rows = dialog.getByTestId('backup-row');
    await expect
      .poll(() => rows.allTextContents())
      .toEqual([expect.stringContaining('привычек: 2')]);

    // The backup brings the habits back, and with them every day read, today's among them
    // (the backup was taken before it).
    await rows.first().getByRole('button', { name: 'Восстановить' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    expect(await page.locator('.toast').allTextContents()).toContain(
      'Копия добавлена к прочитанному',
    );
    expect(await page.locator('.habit-name').allTextContents()).toEqual(['Бег', 'Чтение']);
    expect(await shown(page, 'Бег')).toBe(true);
    const stored = (await storedDocument(page))!;
    expect(Object.keys(stored.entries.run!).sort()).toEqual(['2025-06-09', '2025-06-10', TODAY]);
    expect(Object.keys(stored.entries.read!)).toEqual(['2025-05-30']);

    // The spoilt frame is kept aside as it was; the next start reads whole and says nothing.
    const aside = await page.evaluate(() =>
      Object.keys(localStorage)
        .filter((key) => key.startsWith('vorenta-quarantine-v1:'))
        .map((key) => JSON.parse(localStorage.getItem(key)!).keys),
    );
    expect(aside).toEqual([{ 'vorenta-data-v2': '}{' }]);
    await page.reload();
    await page.waitForSelector('.app');
    expect(await page.locator('.habit-name').allTextContents()).toEqual(['Бег', 'Чтение']);
    expect(await page.getByRole('dialog').count()).toBe(0);
    await page.context().close();
  });
});
