// The habit card in Chromium: check-in, minus, rewards, and the progress grid's paint and size.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  TODAY,
  card,
  confettiCount,
  confettiThrown,
  habit,
  openPage,
  startHarness,
  storedEntries,
  toastTexts,
  type Harness,
} from './dailyPage';

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

const checkIn = (page: Page, id: string) => card(page, id).locator('button.check-in');
const todayCell = (page: Page, id: string) => card(page, id).locator('.cell.today');
const background = (page: Page, id: string) =>
  todayCell(page, id).evaluate((element) => getComputedStyle(element).backgroundColor);
const noConfettiLeft = (page: Page) =>
  expect.poll(() => confettiCount(page), { timeout: 3000 }).toBe(0);

describe('check-in', () => {
  it('toggles a simple habit: confetti and a phrase on, nothing on the way back', async () => {
    const water = habit({ id: 'simple', name: 'Пить воду' });
    const page = await openPage(harness, { habits: [water] });
    expect(await card(page, 'simple').locator('.minus-btn').count()).toBe(0);
    await checkIn(page, 'simple').click();
    expect(await checkIn(page, 'simple').getAttribute('aria-label')).toBe(
      'Пить воду: отменить отметку',
    );
    expect(await confettiThrown(page)).toBe(16);
    expect(await toastTexts(page)).toHaveLength(1);
    expect((await storedEntries(page, 'simple'))[TODAY]).toMatchObject({ value: 1 });
    expect(await background(page, 'simple')).toBe('rgb(45, 212, 168)');

    await noConfettiLeft(page);
    await checkIn(page, 'simple').click();
    expect(await checkIn(page, 'simple').getAttribute('aria-label')).toBe(
      'Пить воду: выполнено сегодня',
    );
    expect(await confettiThrown(page)).toBe(0);
    expect(await toastTexts(page)).toHaveLength(1); // still only the first one
    await page.context().close();
  });

  it('counts 7 → 8 of 8 with confetti and a phrase, then 9 with no confetti and " · 💪"', async () => {
    const glasses = habit({ id: 'water', name: 'Вода', targetValue: 8, unit: 'стаканов' });
    const page = await openPage(harness, {
      habits: [glasses],
      entries: { water: { [TODAY]: { value: 7 } } },
    });
    const button = checkIn(page, 'water');
    expect(await button.getAttribute('title')).toBe('7 / 8 стаканов');
    // The name starts with what the button shows, then the habit and the action.
    expect(await button.getAttribute('aria-label')).toBe('7 / 8 стаканов — Вода: добавить 1');
    await button.click();
    expect(await button.textContent()).toBe('8');
    // At the target a press still adds one, and the name says so.
    expect(await button.getAttribute('aria-label')).toBe('8 / 8 стаканов — Вода: добавить 1');
    expect(await confettiThrown(page)).toBe(16);
    expect(await toastTexts(page)).toHaveLength(1);
    await noConfettiLeft(page);

    await button.click();
    expect(await button.textContent()).toBe('9');
    expect(await button.getAttribute('class')).toContain('done');
    expect(await confettiThrown(page)).toBe(0);
    expect(await card(page, 'water').locator('.progress-note').textContent()).toBe(
      '9 / 8 стаканов · 💪',
    );
    await page.context().close();
  });

  it('shows the minus only above 0 and lowers today by one', async () => {
    const page = await openPage(harness, {
      habits: [
        habit({ id: 'q', name: 'Вода', targetValue: 5 }),
        habit({ id: 'q0', targetValue: 5 }),
      ],
      entries: { q: { [TODAY]: { value: 1, note: 'утро' } } },
    });
    expect(await card(page, 'q0').locator('.minus-btn').count()).toBe(0);
    const minus = card(page, 'q').getByRole('button', { name: 'Вода: −1', exact: true });
    await minus.click();
    expect(await storedEntries(page, 'q')).toEqual({ [TODAY]: { value: 0, note: 'утро' } });
    expect(await minus.count()).toBe(0);
    expect(await confettiThrown(page)).toBe(0);
    expect(await toastTexts(page)).toEqual([]);
    await page.context().close();
  });

  it.each([
    ['a simple habit', 1, { value: 0, skip: true }, { value: 1 }],
    ['a quantity habit', 8, { value: 2, skip: true }, { value: 3 }],
  ])('turns a skipped day of %s into an ordinary one', async (_, targetValue, before, after) => {
    const page = await openPage(harness, {
      habits: [habit({ id: 's', targetValue })],
      entries: { s: { [TODAY]: before } },
    });
    await checkIn(page, 's').click();
    const entry = (await storedEntries(page, 's'))[TODAY]!;
    expect(entry).toMatchObject(after);
    expect(entry.skip).not.toBe(true);
    await page.context().close();
  });

  it('announces the whale level reached at 10 completions with three more bursts and a toast', async () => {
    const past: Record<string, { value: number }> = {};
    for (let day = 1; day <= 9; day += 1) past[`2025-05-0${day}`] = { value: 1 };
    const page = await openPage(harness, {
      habits: [habit({ id: 'old' }), habit({ id: 'new' })],
      entries: { old: past },
    });
    await checkIn(page, 'new').click();
    expect(await confettiThrown(page)).toBe(64);
    const toasts = await toastTexts(page);
    // The phrase and the level-up show together, the phrase first.
    expect(toasts).toHaveLength(2);
    expect(toasts[1]).toBe('🎉 Новый уровень кита: Малёк!');
    await page.context().close();
  });

  it('draws the same phrase for the same seed, and none with phrases off', async () => {
    const phraseFor = async (seed: number, motivationEnabled: boolean) => {
      const page = await openPage(harness, {
        habits: [habit({ id: 'p' })],
        seed,
        settings: { motivationEnabled, lang: 'en' },
      });
      await checkIn(page, 'p').click();
      const toasts = await toastTexts(page);
      expect(await confettiThrown(page)).toBe(16);
      await page.context().close();
      return toasts;
    };
    const first = await phraseFor(11, true);
    expect(first).toHaveLength(1);
    expect(await phraseFor(11, true)).toEqual(first);
    expect(await phraseFor(11, false)).toEqual([]);
  });
});

describe('progress grid', () => {
  it('paints 3 of 8 with alpha 79 and a day holding only a note as empty', async () => {
    const page = await openPage(harness, {
      habits: [habit({ id: 'part', targetValue: 8 }), habit({ id: 'note' })],
      entries: { part: { [TODAY]: { value: 3 } }, note: { [TODAY]: { value: 0, note: 'x' } } },
    });
    // 0x79 = 121 of 255.
    expect(await background(page, 'part')).toBe('rgba(45, 212, 168, 0.475)');
    expect(await background(page, 'note')).toBe('rgb(35, 43, 54)');
    // Tooltips are worked out when the pointer reaches a cell.
    await todayCell(page, 'part').hover();
    expect(await todayCell(page, 'part').getAttribute('title')).toBe(TODAY);
    await page.context().close();
  });

  it('reads as one sentence: done days of the last seven and the current streak', async () => {
    // Done on the 11th, 10th, 9th and 6th; the 8th is skipped and the 7th partly done.
    const entries = {
      '2025-06-11': { value: 2 },
      '2025-06-10': { value: 2 },
      '2025-06-09': { value: 2 },
      '2025-06-08': { value: 0, skip: true },
      '2025-06-07': { value: 1 },
      '2025-06-06': { value: 2 },
      '2025-06-04': { value: 2 },
    };
    const page = await openPage(harness, {
      habits: [habit({ id: 'run', name: 'Бег', targetValue: 2 })],
      entries: { run: entries },
    });
    const grid = card(page, 'run').getByRole('img');
    expect(await grid.getAttribute('aria-label')).toBe('Бег: 4 из последних 7 дней, серия 3 дн.');
    await page.evaluate(() => window.vorentaProbe?.store.updateSettings({ lang: 'en' }));
    expect(await grid.getAttribute('aria-label')).toBe('Бег: 4 of the last 7 days, streak 3 d');
    await page.context().close();
  });

  it('gives "xl" in a 1000 px window 20 px cells, a gap of 4 and 27 weeks', async () => {
    const page = await openPage(harness, {
      habits: [habit({ id: 'xl', gridCell: 'xl' })],
      width: 1000,
    });
    const cells = card(page, 'xl').locator('.cell');
    expect(await cells.count()).toBe(27 * 7);
    const [a, b] = await Promise.all([cells.nth(0).boundingBox(), cells.nth(7).boundingBox()]);
    expect(a!.width).toBe(20);
    expect(b!.x - a!.x).toBe(24);
    await page.context().close();
  });

  it('opens a year of "xl" cells scrolled to the current week', async () => {
    const page = await openPage(harness, {
      habits: [habit({ id: 'year', gridCell: 'xl', gridWeeks: 52 })],
      width: 1000,
    });
    const scroll = await card(page, 'year')
      .locator('.progress-grid')
      .evaluate((element) => ({
        left: element.scrollLeft,
        client: element.clientWidth,
        width: element.scrollWidth,
      }));
    expect(scroll.width).toBeGreaterThan(scroll.client);
    expect(scroll.left + scroll.client).toBeGreaterThanOrEqual(scroll.width - 1);
    expect(await todayCell(page, 'year').isVisible()).toBe(true);
    await page.context().close();
  });

  it('lays weeks out from Sunday when the setting says so', async () => {
    const page = await openPage(harness, {
      habits: [habit({ id: 'sun' })],
      settings: { weekStartsMonday: false },
    });
    const cells = card(page, 'sun').locator('.cell');
    const count = await cells.count();
    // Today is Wednesday 11 June: the last column runs from Sunday 8 to Saturday 14 June.
    await cells.nth(count - 7).hover();
    expect(await cells.nth(count - 7).getAttribute('title')).toBe('2025-06-08');
    expect(await cells.nth(count - 4).getAttribute('class')).toContain('today');
    await cells.nth(count - 1).hover();
    expect(await cells.nth(count - 1).getAttribute('title')).toBeNull(); // a future day
    await page.context().close();
  });
});
