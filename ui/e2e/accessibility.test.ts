// The accessibility bar: axe-core over every screen and dialog, in both languages and all three
// themes. Any serious or critical violation fails. A new screen joins with one row in SCREENS.
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { Settings } from '@kernel/types';
import { documentOf, settle, useBrowser, type OpenOptions } from './harness';

const browser = useBrowser();
const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const THEMES = ['dark', 'amoled', 'light'] as const;
const LANGS = ['ru', 'en'] as const;
type Lang = (typeof LANGS)[number];

interface ScreenCase {
  name: string;
  /** How the page is opened; the demo document unless a row says otherwise. */
  page?: OpenOptions;
  /** Brings the screen up on the opened page (nothing for the main list). */
  show?: (page: Page) => Promise<void>;
  /** What must be on the page before it is checked. */
  ready: string;
}

const DEMO: OpenOptions = { query: '?demo&e2e' };

/** Opens a screen through the shell's navigation, as any control of the interface does. */
const navigate = (entry: string) => (page: Page) =>
  page.evaluate((json) => window.vorentaProbe!.navigation!.open(JSON.parse(json)), entry);

/** The demo habit with a daily quantity: it shows the most controls on every screen. */
async function quantityHabitId(page: Page): Promise<string> {
  return page.evaluate(
    () => window.vorentaProbe!.store.getHabits().find((habit) => habit.targetValue > 1)!.id,
  );
}

async function openDetail(page: Page): Promise<void> {
  const id = await quantityHabitId(page);
  await navigate(JSON.stringify({ screen: 'detail', habitId: id }))(page);
}

async function openOnboardingStep(page: Page, step: number): Promise<void> {
  await navigate('{"screen":"onboarding"}')(page);
  await page
    .locator('.onb-dot')
    .nth(step - 1)
    .click();
}

const SCREENS: ScreenCase[] = [
  { name: 'main list', ready: '.habit-card' },
  { name: 'empty list', page: { query: '?e2e', document: documentOf([]) }, ready: '.empty' },
  {
    name: 'new habit editor',
    show: navigate('{"screen":"editor","habit":null}'),
    ready: '.dialog',
  },
  {
    name: 'habit editor',
    show: async (page) => {
      const id = await quantityHabitId(page);
      await page.evaluate(
        (habitId) =>
          window.vorentaProbe!.navigation!.open({
            screen: 'editor',
            habit: window.vorentaProbe!.store.getHabit(habitId)!,
          }),
        id,
      );
    },
    ready: '.dialog',
  },
  { name: 'habit detail', show: openDetail, ready: '[data-testid="habit-detail"]' },
  {
    name: 'day editor',
    show: async (page) => {
      await openDetail(page);
      await page.click('.calendar-day.today');
    },
    ready: '[data-testid="day-editor"]',
  },
  { name: 'overview', show: navigate('{"screen":"overview"}'), ready: '.dialog' },
  { name: 'settings', show: navigate('{"screen":"settings"}'), ready: '.dialog' },
  // A screen's code is fetched on its first opening; when that fails a dialog says so.
  {
    name: 'screen that could not be fetched',
    show: async (page) => {
      await page.route('**/assets/SettingsScreen-*.js', (route) => route.abort());
      await navigate('{"screen":"settings"}')(page);
    },
    ready: '.screen-failed-text',
  },
  // Signed out, the account window is the sign-in form.
  {
    name: 'sign-in form',
    show: navigate('{"screen":"account"}'),
    ready: '[data-testid="sign-in-form"]',
  },
  ...[1, 2, 3, 4, 5].map((step) => ({
    name: `onboarding step ${step}`,
    show: (page: Page) => openOnboardingStep(page, step),
    ready: '.onboarding',
  })),
];

/** Each serious or critical violation as "theme rule (impact): the elements it found". */
async function seriousFindings(page: Page, theme: string): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeSource });
  const results = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: typeof import('axe-core') }).axe;
    // A modal layer is checked alone: the list beneath is inert while it is open, and has rows
    // of its own.
    const modals = document.querySelectorAll('[aria-modal="true"]');
    const scope = modals[modals.length - 1] ?? document;
    return axe.run(scope, { resultTypes: ['violations'] });
  });
  return results.violations
    .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
    .map(
      (violation) =>
        `${theme} ${violation.id} (${violation.impact}): ` +
        violation.nodes.map((node) => node.target.join(' ')).join(', '),
    );
}

async function setSettings(page: Page, changes: Partial<Settings>): Promise<void> {
  await page.evaluate((c) => window.vorentaProbe!.store.updateSettings(c), changes);
}

async function setTheme(page: Page, theme: string, lang: Lang): Promise<void> {
  await setSettings(page, { theme, lang });
  await page.waitForFunction(
    ([t, l]) => document.documentElement.dataset.theme === t && document.documentElement.lang === l,
    [theme, lang] as const,
  );
}

describe.each(SCREENS)('$name', (screen) => {
  it.each(LANGS)(
    'has no serious or critical violation in %s, in every theme',
    async (lang) => {
      const page = await browser.open({ ...DEMO, ...screen.page });
      await setTheme(page, 'dark', lang);
      // The contrast check maps every element of the page; a layer over the list is checked
      // without the list's grids beneath it (thousands of cells without text), which keeps it quick.
      if (screen.show) await setSettings(page, { showCardGrid: false });
      await screen.show?.(page);
      await page.waitForSelector(screen.ready);
      const findings: string[] = [];
      for (const theme of THEMES) {
        await setTheme(page, theme, lang);
        await settle(page);
        findings.push(...(await seriousFindings(page, theme)));
      }
      await page.context().close();
      expect(findings).toEqual([]);
    },
    120_000,
  );
});

describe('the person’s settings', () => {
  it('stills confetti, dialogs and the pop when motion is reduced', async () => {
    const page = await browser.open(DEMO);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.evaluate(() => window.vorentaProbe!.burstConfetti(100, 100, '#45c08f'));
    await navigate('{"screen":"settings"}')(page);
    await page.waitForSelector('.dialog');
    const shown = await page.evaluate(() => ({
      confetti: [...document.querySelectorAll('.confetti')].filter(
        (piece) => getComputedStyle(piece).display !== 'none',
      ).length,
      moving: document
        .getAnimations()
        .map((animation) => (animation as CSSAnimation).animationName ?? 'transition'),
    }));
    expect(shown).toEqual({ confetti: 0, moving: [] });
    await page.context().close();
  });

  it.each(THEMES)(
    'strengthens dimmed text and borders when more contrast is asked (%s)',
    async (theme) => {
      const page = await browser.open(DEMO);
      await setTheme(page, theme, 'ru');
      const tokens = () =>
        page.evaluate(() => {
          const style = getComputedStyle(document.documentElement);
          return [style.getPropertyValue('--text-dim'), style.getPropertyValue('--border')];
        });
      const normal = await tokens();
      await page.emulateMedia({ contrast: 'more' });
      const more = await tokens();
      expect(more[0]).not.toBe(normal[0]);
      expect(more[1]).not.toBe(normal[1]);
      // Still no violation with the stronger tokens.
      expect(await seriousFindings(page, theme)).toEqual([]);
      await page.context().close();
    },
  );

  it.each([
    { name: 'main list', show: undefined },
    { name: 'new habit editor', show: navigate('{"screen":"editor","habit":null}') },
    { name: 'habit detail', show: openDetail },
    { name: 'settings', show: navigate('{"screen":"settings"}') },
  ])('keeps the $name within a 400 px window zoomed to 200 %', async ({ show }) => {
    const page = await browser.open({ ...DEMO, width: 200, height: 400 });
    await show?.(page);
    await settle(page);
    // Anything reaching past the window's right edge, other than inside a grid's scroll box or
    // text kept for screen readers only, is cut off.
    const clipped = await page.evaluate(() => {
      const width = document.documentElement.clientWidth;
      return [...document.querySelectorAll('body *')]
        .filter((element) => {
          const box = element.getBoundingClientRect();
          if (box.width === 0 || box.right <= width + 0.5) return false;
          for (let up = element.parentElement; up; up = up.parentElement) {
            if (up.matches('.progress-grid, .year-grid-wrap, .visually-hidden')) return false;
          }
          return !element.classList.contains('visually-hidden');
        })
        .map(
          (element) =>
            `${element.tagName.toLowerCase()}.${element.className} ` +
            `"${(element.textContent ?? '').trim().slice(0, 30)}"`,
        );
    });
    expect(clipped).toEqual([]);
    await page.context().close();
  });
});
