// Starting the interface: the empty document, the demo document, and the error screen.
import { readFileSync, readdirSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { storedDocumentText } from '../../scripts/lib/stored-document.mjs';
import { documentOf, habit, storedDocument, useBrowser } from './harness';

const browser = useBrowser();

describe('start', () => {
  it('builds the product without the test probes or their address parameters', () => {
    const assets = readdirSync('dist/assets');
    expect(assets.filter((name) => name.startsWith('pageProbes'))).toEqual([]);
    for (const name of assets.filter((file) => file.endsWith('.js'))) {
      const code = readFileSync(`dist/assets/${name}`, 'utf8');
      expect(code).not.toContain('vorentaProbe');
      expect(code).not.toMatch(/["'`]e2e["'`]/);
    }
  });

  it('opens on the empty state with nothing stored', async () => {
    const page = await browser.open();
    expect(await page.textContent('.brand-title')).toBe('Ворента');
    expect(await page.textContent('.date-line')).toBe('Среда, 11 Июня');
    expect(await page.textContent('.empty h2')).toBe('Пока нет привычек');
    expect(await page.isVisible('.empty .whale.bob')).toBe(true);
    expect(await page.locator('input[type=search]').count()).toBe(0);
    expect(await page.locator('.chip').count()).toBe(0);
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await page.getAttribute('html', 'lang')).toBe('ru');
    expect(await page.textContent('.footer')).toBe('Маленькие шаги — большие перемены');
    // Nothing is written until the first change (the harness stored only the onboarding's
    // flag); the probes are not even fetched.
    const state = await page.evaluate(() => ({
      stored: Object.keys(localStorage),
      probe: 'vorentaProbe' in window,
    }));
    expect(state).toEqual({ stored: ['vorenta-onboarded'], probe: false });
    await page.context().close();
  });

  it('seeds the demo document with "demo" and marks the onboarding as seen', async () => {
    const page = await browser.open({ query: '?demo', onboarded: false });
    expect(await page.locator('.habit-card').count()).toBe(6);
    expect(await page.textContent('.date-line')).toMatch(/^Среда, 11 Июня · \d \/ 6$/);
    expect(await page.locator('.chip').allTextContents()).toEqual([
      'Все',
      'Здоровье',
      'Спорт',
      'Учёба',
    ]);
    expect(await page.textContent('.whale-chip')).toMatch(/^\d$/);
    expect(await page.getAttribute('.whale-chip', 'title')).toMatch(/^Уровень кита \d: .+/);
    expect(await page.evaluate(() => localStorage.getItem('vorenta-onboarded'))).toBe('1');
    await page.context().close();
  });

  it('with "demo" keeps an existing document and only marks the onboarding', async () => {
    const page = await browser.open({
      query: '?demo',
      onboarded: false,
      document: documentOf([habit('mine', 0, { name: 'Моя привычка' })]),
    });
    expect(await page.locator('.habit-name').allTextContents()).toEqual(['Моя привычка']);
    expect(await page.textContent('[data-testid=habit-count]')).toBe('1');
    expect(await page.evaluate(() => localStorage.getItem('vorenta-onboarded'))).toBe('1');
    await page.context().close();
  });

  // The start page preloads the engine beside its scripts, and the start code compiles what
  // arrives; a wrong type costs only the streaming, a missing file shows the error page.
  it.each([
    ['fetched once, beside the scripts', null, '.habit-card'],
    [
      'compiled in one piece when labelled as any other file',
      'application/octet-stream',
      '.habit-card',
    ],
    ['missing: the error page', 404, '.error-screen'],
  ] as const)('loads the engine %s', async (_, answer, shown) => {
    const requests: string[] = [];
    const page = await browser.open({
      document: documentOf([habit('a', 0)]),
      beforeLoad: async (page) => {
        page.on('request', (request) => {
          if (request.url().endsWith('.wasm')) requests.push(request.url());
        });
        if (answer === null) return;
        await page.route('**/*.wasm', async (route) => {
          if (answer === 404) return route.fulfill({ status: 404, body: 'missing' });
          const response = await route.fetch();
          await route.fulfill({ response, headers: { 'content-type': answer } });
        });
      },
    });
    await page.waitForSelector(shown);
    if (answer === null) expect(requests).toHaveLength(1);
    if (answer === 404) expect(await page.textContent('.error-screen pre')).toContain('404');
    await page.context().close();
  });

  it('shows the error screen when a render fails, and reloads into a working list', async () => {
    const page = await browser.open({ query: '?demo&e2e' });
    await page.waitForFunction(storedDocumentText);
    const stored = await storedDocument(page);
    await page.evaluate(() => window.vorentaProbe!.failNextRender());
    await page.waitForSelector('.error-screen');
    expect(await page.textContent('.error-screen h1')).toBe('Что-то пошло не так');
    expect(await page.textContent('.error-screen p')).toBe(
      'Ваши данные целы. Перезагрузите приложение.',
    );
    expect(await page.textContent('.error-screen pre')).toContain('Проверочный сбой отрисовки');
    expect(await page.locator('.app').count()).toBe(0);
    const button = page.locator('.error-screen button');
    expect(await button.textContent()).toBe('Перезагрузить');
    const look = await button.evaluate((el) => {
      const style = getComputedStyle(el);
      return [style.backgroundColor, style.color, style.borderRadius];
    });
    expect(look).toEqual(['rgb(69, 192, 143)', 'rgb(13, 20, 16)', '10px']);

    await Promise.all([page.waitForEvent('load'), button.click()]);
    await page.waitForSelector('.habit-card');
    expect(await page.locator('.habit-card').count()).toBe(6);
    // The document itself was never touched by the failure (only the probe's empty change).
    expect((await storedDocument(page))!.habits).toEqual(stored!.habits);
    await page.context().close();
  });
});
