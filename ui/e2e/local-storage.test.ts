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
