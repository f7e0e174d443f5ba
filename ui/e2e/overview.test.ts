// The overview in Chromium: whale level, weekly quest, the four figures, the year heat map and
// the streak leaders, with the clock fixed.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { DayEntries } from '@kernel/types';
import { TODAY, documentOf, habit, settle, useBrowser } from './harness';

const browser = useBrowser();

/** `count` consecutive days ending on `last`, each with the given entry. */
function days(last: string, count: number, entry: DayEntries[string] = { value: 1 }): DayEntries {
  const end = Date.parse(`${last}T00:00:00Z`);
  const map: DayEntries = {};
  for (let i = 0; i < count; i += 1) {
    map[new Date(end - i * 86_400_000).toISOString().slice(0, 10)] = entry;
  }
  return map;
}

async function openOverview(page: Page, via = 'button[aria-label="Обзор"]'): Promise<void> {
  await page.click(via);
  await page.waitForSelector('.whale-level');
}

const texts = (page: Page, selector: string) => page.locator(selector).allTextContents();
const statValues = (page: Page) => texts(page, '.stat-value');

/** A computed colour as 0–255 channels, whether the engine writes rgb() or color(srgb …). */
function channels(color: string): number[] {
  const numbers = (color.match(/[\d.]+/g) ?? []).map(Number);
  return color.startsWith('color(')
    ? numbers.slice(0, 3).map((n) => Math.round(n * 255))
    : numbers.slice(0, 3);
}

const cells = (page: Page) =>
  page.locator('.year-cell').evaluateAll((elements) =>
    elements.map((element) => ({
      title: element.getAttribute('title'),
      background: getComputedStyle(element).backgroundColor,
    })),
  );

describe('overview figures', () => {
  it('without an active habit: level 1 of 0, no quest, 0/0/—/0, empty cells, no leaders', async () => {
    // The archived habit's 12 completions raise the header's whale, not the overview's.
    const page = await browser.open({
      document: {
        ...documentOf([habit('old', 0, { archived: true })]),
        entries: { old: days('2025-06-10', 12) },
      },
    });
    expect(await page.textContent('[data-testid=whale-level]')).toBe('2');
    await openOverview(page, '.whale-chip');
    expect(await page.textContent('.dialog-head h2')).toBe('Обзор');
    expect(await page.textContent('.whale-level-line')).toBe('Уровень кита 1: Икринка');
    expect(await page.textContent('.whale-level-line b')).toBe('Икринка');
    expect(await page.textContent('.whale-next')).toBe('ещё 10 выполнений до следующего уровня');
    expect(await page.getAttribute('.whale-bar-fill', 'style')).toBe('width: 0%;');
    expect(await page.locator('.week-quest').count()).toBe(0);
    expect(await statValues(page)).toEqual(['0', '0', '—', '0']);
    expect(await texts(page, '.stat-label')).toEqual([
      'Всего выполнений',
      'Активных привычек',
      'Лучшая серия сейчас',
      'Идеальных дней (30 дн.)',
    ]);

    const all = await cells(page);
    expect(all).toHaveLength(364);
    // Wednesday in a Monday week: Thursday to Sunday are still ahead.
    const future = all.slice(-4);
    const past = all.slice(0, -4);
    expect(future.every((cell) => cell.background === 'rgba(0, 0, 0, 0)' && !cell.title)).toBe(
      true,
    );
    expect(past.every((cell) => cell.background === 'rgb(35, 43, 54)' && !cell.title)).toBe(true);
    expect(await texts(page, '.year-grid-wrap li')).toEqual(
      [
        '2025-06-05',
        '2025-06-06',
        '2025-06-07',
        '2025-06-08',
        '2025-06-09',
        '2025-06-10',
        TODAY,
      ].map((day) => `${day}: —`),
    );
    expect(await page.textContent('[data-testid=year-summary]')).toBe(
      'За год ещё нет дней с привычками.',
    );
    expect(await page.locator('.leader-row').count()).toBe(0);
    expect(await texts(page, '.section-title')).toEqual(['Год: доля выполненных привычек по дням']);
    await page.context().close();
  });

  it('mixes a day with 2 of 3 habits done at 67 %, and counts a skip as served', async () => {
    const page = await browser.open({
      document: {
        ...documentOf([habit('a', 0, { icon: '🏃' }), habit('b', 1), habit('c', 2)]),
        entries: {
          a: { '2025-06-09': { value: 1 }, '2025-06-10': { value: 1 } },
          b: { '2025-06-09': { value: 1 }, '2025-06-10': { value: 1 } },
          c: { '2025-06-09': { value: 0, skip: true } },
        },
      },
    });
    await openOverview(page);
    expect(await statValues(page)).toEqual(['4', '3', '2', '1']);
    expect(await page.textContent('.stat-box:nth-child(3) .stat-label')).toBe(
      'Лучшая серия сейчас · 🏃',
    );
    // 4 of the 10 completions to level 2.
    expect(await page.getAttribute('.whale-bar-fill', 'style')).toBe('width: 40%;');

    const all = await cells(page);
    const todayIndex = all.length - 5;
    const [monday, tuesday, today] = all.slice(todayIndex - 2, todayIndex + 1);
    expect(monday!.title).toBe('2025-06-09: 100%');
    expect(tuesday!.title).toBe('2025-06-10: 67%');
    expect(today!.title).toBe(`${TODAY}: 0%`);
    // 67 % of #45c08f with the dark theme's empty cell #232b36.
    const mixed = channels(tuesday!.background);
    const expected = [58, 143, 114];
    mixed.forEach((channel, i) => expect(Math.abs(channel - expected[i]!)).toBeLessThanOrEqual(1));
    expect(channels(monday!.background)).toEqual([69, 192, 143]);
    expect((await texts(page, '.year-grid-wrap li')).slice(-3)).toEqual([
      '2025-06-09: 100%',
      '2025-06-10: 67%',
      `${TODAY}: 0%`,
    ]);
    // The whole year in one sentence: every day since the habits began counts.
    expect(await page.textContent('[data-testid=year-summary]')).toBe(
      'За год дней с выполненными привычками: 2 из 162, из них идеальных: 1.',
    );
    await page.context().close();
  });

  it('at the top level fills the bar and says whaleMax', async () => {
    const page = await browser.open({
      document: {
        ...documentOf([habit('big', 0, { targetValue: 10 })], { lang: 'en' }),
        entries: { big: { '2025-06-10': { value: 4000 } } },
      },
    });
    await openOverview(page, 'button[aria-label="Overview"]');
    expect(await page.textContent('.whale-level-line')).toBe('Whale level 8: Blue whale');
    expect(await page.textContent('.whale-next')).toBe('max level — you are an ocean legend!');
    expect(await page.getAttribute('.whale-bar-fill', 'style')).toBe('width: 100%;');
    expect(await page.textContent('[data-testid=year-summary]')).toBe(
      'Over the year, days with habits done: 1 of 162, perfect days among them: 1.',
    );
    await page.context().close();
  });
});

describe('weekly quest', () => {
  it('shows ✓ exactly from progress = target and never draws the bar past full', async () => {
    // Sunday, so a single daily habit can reach its target of 5 within the week.
    const page = await browser.open({
      query: '?e2e',
      now: new Date(2025, 5, 15, 10, 0, 0),
      document: documentOf([habit('q', 0)]),
    });
    await openOverview(page);
    const quest = async () => ({
      count: await page.textContent('.week-quest-count'),
      fill: await page.getAttribute('.week-quest .whale-bar-fill', 'style'),
    });
    expect(await page.textContent('.week-quest-head span')).toBe('🎯 Квест недели');
    for (const [entries, count, fill] of [
      [{}, '0 / 5', 'width: 0%;'],
      [days('2025-06-12', 4), '4 / 5', 'width: 80%;'],
      // A skip adds nothing.
      [
        { ...days('2025-06-12', 4), '2025-06-13': { value: 0, skip: true } },
        '4 / 5',
        'width: 80%;',
      ],
      [days('2025-06-13', 5), '5 / 5 ✓', 'width: 100%;'],
      [days('2025-06-15', 7), '7 / 5 ✓', 'width: 100%;'],
    ] as const) {
      // The open overview follows every change of the document.
      await page.evaluate((map) => {
        const store = window.vorentaProbe!.store;
        for (const day of Object.keys(store.getDayEntries('q'))) store.setEntry('q', day, null);
        for (const [day, entry] of Object.entries(map)) store.setEntry('q', day, entry);
      }, entries as DayEntries);
      expect(await quest()).toEqual({ count, fill });
    }
    // The fill grows into its width; it is measured where it stops.
    await settle(page);
    const widths = await page
      .locator('.week-quest .whale-bar')
      .evaluate((bar) => [
        bar.getBoundingClientRect().width,
        bar.firstElementChild!.getBoundingClientRect().width,
      ]);
    expect(widths[1]).toBeLessThanOrEqual(widths[0]!);
    await page.context().close();
  });
});

describe('streak leaders', () => {
  const leaders = documentOf([
    habit('run', 0, { name: 'Бег', icon: '🏃', color: 'sky' }),
    habit('water', 1, { name: 'Вода', icon: '💧', color: 'no-such-colour' }),
    habit('sleep', 2, { name: 'Сон', icon: '🌙', type: 'quit' }),
    habit('gone', 3, { name: 'Старое', archived: true }),
    habit('idle', 4, { name: 'Без серии' }),
  ]);
  const entries = {
    run: days('2025-06-10', 3),
    water: days(TODAY, 5),
    sleep: days('2025-06-10', 1),
    gone: days(TODAY, 40),
  };

  it('list the active habits with a streak, longest first, in their colours', async () => {
    const page = await browser.open({ document: { ...leaders, entries } });
    await openOverview(page);
    expect(await texts(page, '.leader-name')).toEqual(['Вода', 'Бег', 'Сон']);
    expect(await texts(page, '.leader-streak')).toEqual(['5 дн.', '3 дн.', '1 дн.']);
    const tiles = await page
      .locator('.leader-icon')
      .evaluateAll((elements) =>
        elements.map((element) => getComputedStyle(element).backgroundColor),
      );
    // #45c08f for a colour outside the palette, the habit's own otherwise; alpha 0x22.
    expect(tiles.slice(0, 2)).toEqual(['rgba(69, 192, 143, 0.133)', 'rgba(93, 180, 232, 0.133)']);
    expect(await texts(page, '.section-title')).toContain('Лидеры по серии');
    await page.context().close();
  });

  it("the second row closes the overview and opens that habit's detail", async () => {
    const page = await browser.open({ document: { ...leaders, entries } });
    await openOverview(page);
    await page.locator('.leader-row').nth(1).click();
    expect(await page.locator('.whale-level').count()).toBe(0);
    await page.getByRole('dialog', { name: '🏃 Бег' }).waitFor();
    expect(await page.locator('.dialog').count()).toBe(1);
    await page.context().close();
  });
});

describe('overview dialog', () => {
  it('on a narrow window: 13 px cells scrolled to the current week, two columns of figures', async () => {
    const page = await browser.open({
      width: 400,
      document: { ...documentOf([habit('a', 0)]), entries: { a: days(TODAY, 3) } },
    });
    await openOverview(page);
    const layout = await page.evaluate(() => {
      const wrap = document.querySelector<HTMLElement>('.year-grid-wrap')!;
      const cell = document.querySelector('.year-cell')!.getBoundingClientRect();
      const value = document.querySelector('.stat-value')!;
      return {
        cell: [cell.width, cell.height],
        atRightEnd: Math.abs(wrap.scrollLeft + wrap.clientWidth - wrap.scrollWidth) <= 1,
        scrolls: wrap.scrollWidth > wrap.clientWidth,
        columns: getComputedStyle(document.querySelector('.stats-grid')!).gridTemplateColumns.split(
          ' ',
        ).length,
        valueSize: getComputedStyle(value).fontSize,
      };
    });
    expect(layout).toEqual({
      cell: [13, 13],
      atRightEnd: true,
      scrolls: true,
      columns: 2,
      valueSize: '24px',
    });
    await page.context().close();
  });

  it('closes with Escape and gives focus back to the button that opened it', async () => {
    const page = await browser.open({ document: documentOf([habit('a', 0)]) });
    await page.focus('button[aria-label="Обзор"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.whale-level');
    expect(await page.getByRole('dialog', { name: 'Обзор' }).count()).toBe(1);
    // The heat map is reachable by keyboard (it scrolls) and named.
    expect(await page.getAttribute('.year-grid-wrap', 'aria-label')).toBe(
      'Год: доля выполненных привычек по дням',
    );
    await page.keyboard.press('Escape');
    expect(await page.locator('.whale-level').count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe(
      'Обзор',
    );
    await page.context().close();
  });
});
