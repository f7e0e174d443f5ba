// The main list in a real browser: search, category chips, themes, language, the narrow
// layout and the storage-full message.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { storedDocumentText } from '../../scripts/lib/stored-document.mjs';
import { documentOf, habit, settle, useBrowser } from './harness';

const browser = useBrowser();

const names = (page: Page) => page.locator('.habit-name').allTextContents();

function habits(count: number) {
  const names = ['Пить воду', 'Зарядка', 'Читать', 'Без сладкого', 'Спортзал', 'Медитация'];
  return names.slice(0, count).map((name, i) =>
    habit(`h${i}`, i, {
      name,
      description: i === 2 ? 'Полчаса перед сном' : '',
      category: i % 2 === 0 ? 'Здоровье' : 'Спорт',
    }),
  );
}

describe('search', () => {
  it('is absent with five active habits, archived ones not counted', async () => {
    const list = [...habits(5), habit('gone', 9, { name: 'Старая', archived: true })];
    const page = await browser.open({ document: documentOf(list) });
    expect(await page.locator('.habit-card').count()).toBe(5);
    expect(await page.locator('input[type=search]').count()).toBe(0);
    await page.context().close();
  });

  it('appears with six and filters by name and description, ignoring case', async () => {
    const page = await browser.open({ document: documentOf(habits(6)) });
    const search = page.locator('input[type=search]');
    expect(await search.getAttribute('placeholder')).toBe('Поиск привычек…');
    await search.fill('ВОДУ');
    expect(await names(page)).toEqual(['Пить воду']);
    await search.fill('перед сном');
    expect(await names(page)).toEqual(['Читать']);
    await search.fill('   ');
    expect(await page.locator('.habit-card').count()).toBe(6);
    await search.fill('ничего такого');
    expect(await page.textContent('.empty h2')).toBe('Пока нет привычек');
    expect(await page.textContent('.empty p')).toContain('Кит подождёт');
    await page.context().close();
  });
});

describe('category chips', () => {
  it('filter the list, and clicking the active chip again clears the filter', async () => {
    const page = await browser.open({ document: documentOf(habits(4)) });
    const chip = (name: string) => page.locator('.chip', { hasText: name });
    await chip('Спорт').click();
    expect(await names(page)).toEqual(['Зарядка', 'Без сладкого']);
    expect(await chip('Спорт').getAttribute('class')).toContain('active');
    expect(await chip('Все').getAttribute('class')).not.toContain('active');
    await chip('Спорт').click();
    expect(await page.locator('.habit-card').count()).toBe(4);
    expect(await chip('Все').getAttribute('class')).toContain('active');
    await page.context().close();
  });

  it('let ▲/▼ move through the full order while filtered', async () => {
    const page = await browser.open({ document: documentOf(habits(4)) });
    await page.locator('.chip', { hasText: 'Спорт' }).click();
    const rows = page.locator('.habit-row');
    expect(await rows.nth(0).locator('button[title="Выше"]').isDisabled()).toBe(true);
    expect(await rows.nth(1).locator('button[title="Ниже"]').isDisabled()).toBe(true);
    // "Без сладкого" swaps with the hidden "Читать" above it: nothing visible moves.
    await rows.nth(1).hover();
    await rows.nth(1).locator('button[title="Выше"]').click();
    expect(await names(page)).toEqual(['Зарядка', 'Без сладкого']);
    await page.locator('.chip', { hasText: 'Спорт' }).click();
    expect(await names(page)).toEqual(['Пить воду', 'Зарядка', 'Без сладкого', 'Читать']);
    await page.context().close();
  });
});

describe('drag to reorder', () => {
  /** The stored order of each habit, by id. */
  const storedOrders = async (page: Page) => {
    await page.evaluate(
      () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))),
    );
    const text = await page.evaluate(storedDocumentText);
    const stored = JSON.parse(text!) as { habits: { id: string; order: number }[] };
    return Object.fromEntries(stored.habits.map((h) => [h.id, h.order]));
  };
  const handleCentre = async (page: Page, row: number) => {
    const box = (await page
      .locator('.habit-row')
      .nth(row)
      .getByTestId('drag-handle')
      .boundingBox())!;
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const rowTop = async (page: Page, row: number) =>
    (await page.locator('.habit-row').nth(row).boundingBox())!.y;

  it('moves a card with the mouse, storing the orders the ▲ button would store', async () => {
    const page = await browser.open({ document: documentOf(habits(3)), height: 1000 });
    const from = await handleCentre(page, 2);
    await page.locator('.habit-row').nth(2).hover();
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    // Up past the first card's middle: the last card lands first.
    await page.mouse.move(from.x, (await rowTop(page, 0)) + 10, { steps: 12 });
    await page.mouse.up();
    expect(await names(page)).toEqual(['Читать', 'Пить воду', 'Зарядка']);
    // ▲ twice: swaps with "Зарядка" (1 ↔ 2), then with "Пить воду" (0 ↔ 1).
    expect(await storedOrders(page)).toEqual({ h0: 1, h1: 2, h2: 0 });
    await page.context().close();
  });

  it('moves a card with a finger, and Escape puts a drag back', async () => {
    const page = await browser.open({ document: documentOf(habits(3)), height: 1000 });
    const touch = await page.context().newCDPSession(page);
    const finger = (type: 'touchStart' | 'touchMove' | 'touchEnd', x = 0, y = 0) =>
      touch.send('Input.dispatchTouchEvent', {
        type,
        touchPoints: type === 'touchEnd' ? [] : [{ x, y }],
      });
    const from = await handleCentre(page, 0);
    const below = (await page.locator('.habit-row').nth(1).boundingBox())!;
    await finger('touchStart', from.x, from.y);
    for (let step = 1; step <= 10; step += 1) {
      await finger('touchMove', from.x, from.y + ((below.y + below.height - from.y) * step) / 10);
    }
    await finger('touchEnd');
    expect(await names(page)).toEqual(['Зарядка', 'Пить воду', 'Читать']);
    expect(await storedOrders(page)).toEqual({ h0: 1, h1: 0, h2: 2 });

    // A drag given up with Escape changes nothing.
    const again = await handleCentre(page, 0);
    await page.mouse.move(again.x, again.y);
    await page.mouse.down();
    await page.mouse.move(again.x, again.y + 600, { steps: 8 });
    await page.keyboard.press('Escape');
    await page.mouse.up();
    expect(await names(page)).toEqual(['Зарядка', 'Пить воду', 'Читать']);
    expect(
      await page
        .locator('.habit-row')
        .evaluateAll((rows) => rows.map((row) => (row as HTMLElement).style.transform)),
    ).toEqual(['', '', '']);
    await page.context().close();
  });
});

describe('themes and language', () => {
  const background = (page: Page) =>
    page.evaluate(() => getComputedStyle(document.body).backgroundColor);

  it('switch the tokens through data-theme', async () => {
    const page = await browser.open({ query: '?demo&e2e' });
    for (const [theme, color] of [
      ['amoled', 'rgb(0, 0, 0)'],
      ['light', 'rgb(245, 242, 236)'],
      ['dark', 'rgb(20, 24, 31)'],
    ] as const) {
      await page.evaluate(
        (value) => window.vorentaProbe!.store.updateSettings({ theme: value }),
        theme,
      );
      await page.waitForSelector(`html[data-theme="${theme}"]`, { state: 'attached' });
      // Themes fade over a quarter second; the colour is read where the fade ends.
      await settle(page);
      expect(await background(page)).toBe(color);
    }
    // The black theme drops card shadows.
    await page.evaluate(() => window.vorentaProbe!.store.updateSettings({ theme: 'amoled' }));
    await page.waitForSelector('html[data-theme="amoled"]', { state: 'attached' });
    await settle(page);
    expect(
      await page
        .locator('.habit-card')
        .first()
        .evaluate((el) => getComputedStyle(el).boxShadow),
    ).toBe('none');
    await page.context().close();
  });

  it('"system" follows the operating system at once', async () => {
    const page = await browser.open({ document: documentOf([], { theme: 'system' }) });
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    await page.context().close();
  });

  it('English switches every text of the main screen at once', async () => {
    const page = await browser.open({ query: '?demo&e2e' });
    await page.evaluate(() => window.vorentaProbe!.store.updateSettings({ lang: 'en' }));
    expect(await page.getAttribute('html', 'lang')).toBe('en');
    expect(await page.textContent('.brand-title')).toBe('Vorenta');
    expect(await page.textContent('.date-line')).toMatch(/^Wednesday 11 June · \d \/ 6$/);
    expect(await page.getAttribute('input[type=search]', 'placeholder')).toBe('Search habits…');
    expect(await page.textContent('.add-btn')).toBe('＋ New habit');
    expect(await page.getAttribute('.whale-chip', 'title')).toMatch(/^Whale level \d: /);
    expect(await page.textContent('.footer')).toBe('Small steps — big changes');
    await page.context().close();
  });
});

describe('layout', () => {
  const addButton = (page: Page) =>
    page.locator('.add-btn').evaluate((el) => {
      const box = el.getBoundingClientRect();
      return {
        position: getComputedStyle(el).position,
        right: Math.round(innerWidth - box.right),
        bottom: Math.round(innerHeight - box.bottom),
      };
    });

  it('floats the add button at 400 px and keeps it in the header at 1000 px', async () => {
    const narrow = await browser.open({ query: '?demo', width: 400 });
    expect(await addButton(narrow)).toEqual({ position: 'fixed', right: 16, bottom: 18 });
    const iconButton = await narrow.locator('.icon-btn[aria-label="Настройки"]').boundingBox();
    expect([iconButton?.width, iconButton?.height]).toEqual([42, 42]);
    // The cards' move buttons show faintly even without a pointer over them.
    expect(
      await narrow
        .locator('.move-btns')
        .first()
        .evaluate((el) => getComputedStyle(el).opacity),
    ).toBe('0.6');
    await narrow.context().close();

    const wide = await browser.open({ query: '?demo', width: 1000 });
    expect((await addButton(wide)).position).toBe('static');
    expect(
      await wide
        .locator('.move-btns')
        .first()
        .evaluate((el) => getComputedStyle(el).opacity),
    ).toBe('0');
    await wide.context().close();
  });

  // A window zoomed in far enough draws the list at a width of its own, down to a phone's
  // width at 300 % and beyond, where the button's label wraps. At the end of the list, reached
  // the way a person reaches it, nothing to press or read may lie under the button.
  it.each([
    ['ru', 120],
    ['ru', 200],
    ['en', 300],
    ['ru', 400],
    ['en', 560],
  ])('leaves room under the floating button: %s at %i px', async (lang, width) => {
    const page = await browser.open({ query: '?demo', width, height: 600 });
    if (lang === 'en') {
      await page.locator('.icon-btn[aria-label="Настройки"]').click();
      await page.getByRole('button', { name: 'English' }).click();
      await page.keyboard.press('Escape');
    }
    // The key scrolls smoothly: the measure waits for the scroll's end, then for the cards it
    // brought into view to be drawn.
    const scrolled = page.evaluate(
      () => new Promise((resolve) => addEventListener('scrollend', resolve, { once: true })),
    );
    await page.keyboard.press('End');
    await scrolled;
    const covered = await page.evaluate(
      () =>
        new Promise<string[]>((resolve) =>
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              const fab = document.querySelector('.add-btn')!.getBoundingClientRect();
              const under = [...document.querySelectorAll('.habit-row button, .cell')].filter(
                (element) => {
                  const box = element.getBoundingClientRect();
                  return (
                    box.width > 0 &&
                    box.left < fab.right &&
                    box.right > fab.left &&
                    box.top < fab.bottom &&
                    box.bottom > fab.top
                  );
                },
              );
              resolve(under.map((element) => element.className));
            }),
          ),
        ),
    );
    expect(covered).toEqual([]);
    await page.context().close();
  });
});

describe('storage full', () => {
  it('keeps the stored document and says the change was not saved', async () => {
    const page = await browser.open({ query: '?demo&e2e' });
    // The demo document is written right after the first paint.
    await page.waitForFunction(storedDocumentText);
    // Everything the page keeps in local storage (the filler aside).
    const kept = () =>
      page.evaluate(() =>
        Object.fromEntries(
          Object.entries(localStorage).filter(([key]) => !key.startsWith('filler-')),
        ),
      );
    const before = await kept();
    const doneBefore = await page.textContent('[data-testid=done-today]');
    // Fill local storage to the last few characters.
    await page.evaluate(() => {
      let chunk = 'x'.repeat(1 << 20);
      let n = 0;
      while (chunk.length > 0) {
        try {
          localStorage.setItem(`filler-${n}`, chunk);
          n += 1;
        } catch {
          chunk = chunk.slice(0, chunk.length >> 1);
        }
      }
    });
    // "Читать" has no entry today in the demo document: checking it off grows the document.
    // The change shows at once; the write after the paint is refused and taken back.
    await page.evaluate(() => window.vorentaProbe!.store.tapToday({ id: 'demo-read' }));
    await page.waitForSelector('.toast');
    expect(await page.textContent('.toast')).toBe(
      'Изменение не сохранено: в хранилище браузера нет места',
    );
    expect(await kept()).toEqual(before);
    expect(await page.textContent('[data-testid=done-today]')).toBe(doneBefore);
    await page.context().close();
  });
});
