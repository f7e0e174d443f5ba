// The first-run onboarding in Chromium: its steps and controls, the seen flag on every way out,
// the modal layer for keyboards and screen readers, and reduced motion.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { documentOf, useBrowser } from './harness';

const browser = useBrowser();

const FLAG = 'vorenta-onboarded';
const flag = (page: Page) => page.evaluate((key) => localStorage.getItem(key), FLAG);
const layer = (page: Page) => page.locator('.onboarding');
const title = (page: Page) => page.textContent('.onb-title');
const actions = (page: Page) => page.locator('.onb-actions button').allTextContents();
const button = (page: Page, name: string) =>
  page.locator('.onboarding').getByRole('button', { name, exact: true });

describe('onboarding', () => {
  it('greets a first start on step 1: no back button, next at the right end', async () => {
    const page = await browser.open({ onboarded: false });
    expect(await layer(page).isVisible()).toBe(true);
    expect(await title(page)).toBe('Привет! Я Ворента');
    expect(await page.textContent('.onb-text')).toContain('Минута в день');
    expect(await actions(page)).toEqual(['Далее']);
    const [next, row] = await Promise.all([
      button(page, 'Далее').boundingBox(),
      page.locator('.onb-actions').boundingBox(),
    ]);
    expect(Math.round(next!.x + next!.width)).toBe(Math.round(row!.x + row!.width));
    expect(
      await page
        .locator('.onb-dot')
        .evaluateAll((dots) => dots.map((d) => d.getAttribute('aria-label'))),
    ).toEqual(['1', '2', '3', '4', '5']);
    // The main screen is built behind it.
    expect(await page.locator('.app').count()).toBe(1);
    // It covers the window above everything but confetti, in the theme's background.
    const look = await layer(page).evaluate((element) => {
      const style = getComputedStyle(element);
      const box = element.getBoundingClientRect();
      return [style.zIndex, style.backgroundColor, box.width, box.height];
    });
    expect(look).toEqual(['100', 'rgb(20, 24, 31)', 1000, 800]);
    expect(await flag(page)).toBeNull();
    await page.context().close();
  });

  it('walks with next, back and the dots; the fifth dot offers create-account and later', async () => {
    const page = await browser.open({ onboarded: false });
    await button(page, 'Далее').click();
    expect(await title(page)).toBe('Создайте привычку');
    expect(await actions(page)).toEqual(['Назад', 'Далее']);
    await button(page, 'Назад').click();
    expect(await title(page)).toBe('Привет! Я Ворента');
    await button(page, '5').click();
    expect(await title(page)).toBe('Синхронизация на всех устройствах');
    expect(await actions(page)).toEqual(['Назад', 'Создать аккаунт', 'Позже']);
    expect(await page.getAttribute('.onb-dot.active', 'aria-label')).toBe('5');
    expect(await page.getAttribute('.onb-dot.active', 'aria-current')).toBe('step');
    await button(page, 'Создать аккаунт').click();
    expect(await layer(page).count()).toBe(0);
    expect(await flag(page)).toBe('1');
    await page.context().close();
  });

  it.each([
    ['skip on step 3', ['3', 'Пропустить']],
    ['later on step 5', ['5', 'Позже']],
  ])('%s writes the flag, and the next start shows the list', async (_, clicks) => {
    const page = await browser.open({ onboarded: false, document: documentOf([]) });
    for (const name of clicks) await button(page, name).click();
    expect(await layer(page).count()).toBe(0);
    expect(await flag(page)).toBe('1');
    await page.reload();
    await page.waitForSelector('.app');
    expect(await page.isVisible('.empty')).toBe(true);
    expect(await layer(page).count()).toBe(0);
    await page.context().close();
  });

  it('shows again from step 1 after a reload before any way out', async () => {
    const page = await browser.open({ onboarded: false });
    await button(page, '4').click();
    await page.reload();
    await page.waitForSelector('.onboarding');
    expect(await title(page)).toBe('Привет! Я Ворента');
    await page.context().close();
  });

  it('never shows with the "demo" parameter', async () => {
    const page = await browser.open({ onboarded: false, query: '?demo' });
    await page.waitForSelector('.habit-card');
    expect(await layer(page).count()).toBe(0);
    await page.context().close();
  });

  it('replays from step 1 when opened again, and writes the flag again on the way out', async () => {
    const page = await browser.open({ query: '?e2e' });
    await page.waitForFunction(() => window.vorentaProbe?.navigation !== undefined);
    await page.evaluate(() => localStorage.removeItem('vorenta-onboarded'));
    await page.evaluate(() => window.vorentaProbe!.navigation!.open({ screen: 'onboarding' }));
    expect(await title(page)).toBe('Привет! Я Ворента');
    await button(page, 'Пропустить').click();
    expect(await flag(page)).toBe('1');
    await page.context().close();
  });

  it('speaks English with the English table', async () => {
    const page = await browser.open({ onboarded: false, document: documentOf([], { lang: 'en' }) });
    expect(await title(page)).toBe('Hi! I’m the Whale');
    expect(await button(page, 'Skip').count()).toBe(1);
    await button(page, '5').click();
    expect(await actions(page)).toEqual(['Back', 'Create account', 'Later']);
    // The pictures' few words stay Russian.
    await button(page, '2').click();
    expect(await page.textContent('.onb-mock-button')).toBe('＋ Новая привычка');
    await page.context().close();
  });
});

describe('onboarding for keyboards and screen readers', () => {
  it('is a modal dialog named by its step and title, announced on each change', async () => {
    const page = await browser.open({ onboarded: false });
    const dialog = page.getByRole('dialog', { name: 'Шаг 1 из 5 Привет! Я Ворента' });
    expect(await dialog.getAttribute('aria-modal')).toBe('true');
    expect(
      await page.evaluate(() => document.activeElement?.classList.contains('onboarding')),
    ).toBe(true);
    await button(page, '3').click();
    expect(await page.textContent('[aria-live=polite].visually-hidden')).toBe('Шаг 3 из 5');
    await page.context().close();
  });

  it('keeps focus inside and ignores Escape', async () => {
    const page = await browser.open({ onboarded: false });
    await button(page, 'Далее').click();
    const inside = () =>
      page.evaluate(() => document.querySelector('.onboarding')!.contains(document.activeElement));
    // Skip, five dots, back, next: eight stops, then round again.
    for (let i = 0; i < 10; i += 1) {
      await page.keyboard.press('Tab');
      expect(await inside()).toBe(true);
    }
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.press('Shift+Tab');
      expect(await inside()).toBe(true);
    }
    await page.keyboard.press('Escape');
    expect(await layer(page).count()).toBe(1);
    // Going back to step 1 removes the focused back button: focus stays in the layer.
    await button(page, 'Назад').focus();
    await page.keyboard.press('Enter');
    expect(await title(page)).toBe('Привет! Я Ворента');
    expect(await inside()).toBe(true);
    await page.context().close();
  });

  it('leaves the page behind unable to scroll while open', async () => {
    const page = await browser.open({ onboarded: false });
    const locked = () =>
      page.evaluate(() => document.documentElement.classList.contains('scroll-locked'));
    // The layer locks the page once it has been drawn, which may be a frame after the list.
    await expect.poll(locked).toBe(true);
    await button(page, 'Пропустить').click();
    await expect.poll(locked).toBe(false);
    await page.context().close();
  });
});

describe('onboarding motion', () => {
  const motion = (page: Page) =>
    page.evaluate(
      () =>
        [...document.querySelectorAll('.onboarding *')].filter(
          (element) => getComputedStyle(element).animationName !== 'none',
        ).length,
    );

  it('animates the pictures, and shows them at rest for reduced-motion users', async () => {
    const page = await browser.open({ onboarded: false });
    expect(await motion(page)).toBeGreaterThan(0);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    for (const step of ['1', '2', '3', '4', '5']) {
      await button(page, step).click();
      expect(await motion(page), `step ${step}`).toBe(0);
    }
    // The check-in grid is shown filled, as the animation would have left it.
    await button(page, '3').click();
    const cells = await page
      .locator('.onb-mock-grid span')
      .evaluateAll((spans) => spans.map((span) => getComputedStyle(span).backgroundColor));
    expect(cells).toHaveLength(28);
    expect(new Set(cells)).toEqual(new Set(['rgb(93, 180, 232)']));
    await page.context().close();
  });
});
