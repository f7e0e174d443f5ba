// The keyboard alone: tabbing through the main list and a dialog, every stop shows a focus
// ring of at least 2 px that stands out 3:1 from what surrounds it, and the buttons that every
// card repeats are told apart by their habit.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { settle, useBrowser } from './harness';

const browser = useBrowser();

interface Stop {
  /** What the element is, for a failure message: its tag, class and name. */
  what: string;
  ring: number;
  contrast: number;
}

/** The focused element's ring: its width and its contrast against the nearest background. */
function focusedStop(page: Page): Promise<Stop | null> {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (!(element instanceof HTMLElement) || element === document.body) return null;
    const rgba = (text: string): number[] => (text.match(/[\d.]+/g) ?? []).map(Number);
    const luminance = ([r = 0, g = 0, b = 0]: number[]): number => {
      const channel = (c: number) => {
        const v = c / 255;
        return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    // The ring sits outside the element, so what surrounds it is its parents' background.
    let background = [255, 255, 255];
    for (let node = element.parentElement; node; node = node.parentElement) {
      const colour = rgba(getComputedStyle(node).backgroundColor);
      if (colour.length === 3 || (colour[3] ?? 0) >= 0.99) {
        background = colour.slice(0, 3);
        break;
      }
    }
    const style = getComputedStyle(element);
    let ring = 0;
    let colour: number[] = [];
    if (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) {
      ring = parseFloat(style.outlineWidth);
      colour = rgba(style.outlineColor);
    } else if (style.boxShadow !== 'none') {
      // "rgb(…) 0px 0px 0px 3px": the spread is the last length.
      const lengths = style.boxShadow.replace(/rgba?\([^)]*\)/, '').match(/[\d.]+px/g) ?? [];
      ring = parseFloat(lengths[lengths.length - 1] ?? '0');
      colour = rgba(style.boxShadow);
    }
    const a = luminance(colour);
    const b = luminance(background);
    const name = element.getAttribute('aria-label') ?? element.textContent?.trim() ?? '';
    return {
      what: `${element.tagName.toLowerCase()}.${element.className} "${name.slice(0, 40)}"`,
      ring,
      contrast: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05),
    };
  });
}

/** Tabs from where focus is until it leaves `scope` or comes back round; gives every stop. */
async function walk(page: Page, scope: string, limit = 80): Promise<Stop[]> {
  const stops: Stop[] = [];
  const seen = new Set<string>();
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press('Tab');
    const key = await page.evaluate((selector) => {
      const element = document.activeElement;
      if (!element || !element.closest(selector)) return null;
      if (!element.id) element.id = `stop-${Math.random().toString(36).slice(2)}`;
      return element.id;
    }, scope);
    if (key === null || seen.has(key)) break;
    seen.add(key);
    const stop = await focusedStop(page);
    if (stop) stops.push(stop);
  }
  return stops;
}

/** Stops whose ring is thinner than 2 px or fainter than 3:1. */
const weakRings = (stops: Stop[]): Stop[] =>
  stops.filter((stop) => stop.ring < 2 || stop.contrast < 3);

describe.each(['dark', 'light'] as const)('keyboard in the %s theme', (theme) => {
  async function open(): Promise<Page> {
    const page = await browser.open({ query: '?demo&e2e' });
    await page.evaluate((t) => window.vorentaProbe!.store.updateSettings({ theme: t }), theme);
    await page.waitForSelector(`html[data-theme="${theme}"] .habit-card`);
    // The page fades from the stored theme into this one; rings are judged once it has.
    await settle(page);
    return page;
  }

  it('rings every stop of the main list, and names each card’s buttons by its habit', async () => {
    const page = await open();
    const stops = await walk(page, '.app');
    // Header, search, chips, and per card its titles, check-in and the ▲/▼ pair at least.
    expect(stops.length).toBeGreaterThan(20);
    expect(weakRings(stops)).toEqual([]);

    const names = await page.evaluate(() =>
      [...document.querySelectorAll('.habit-list button')].map(
        (button) => button.getAttribute('aria-label') ?? button.textContent?.trim() ?? '',
      ),
    );
    const repeated = names.filter((name, index) => names.indexOf(name) !== index);
    expect(repeated).toEqual([]);
    await page.context().close();
  });

  it('rings every stop of the editor, a field included, and keeps focus inside it', async () => {
    const page = await open();
    await page.focus('.add-btn');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.dialog');
    await settle(page);
    const stops = await walk(page, '.dialog');
    expect(stops.some((stop) => stop.what.startsWith('input'))).toBe(true);
    expect(weakRings(stops)).toEqual([]);
    // The walk ended by coming round inside the dialog, not by leaving it.
    expect(await page.evaluate(() => !!document.activeElement?.closest('.dialog'))).toBe(true);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.dialog', { state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.classList.contains('add-btn'))).toBe(
      true,
    );
    await page.context().close();
  });
});
