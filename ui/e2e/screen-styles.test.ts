// Each screen's style sheet comes with its chunk: the start page draws the main list with the
// one sheet its head links, and a screen fetched at its first opening is drawn only once its
// own sheet applies, however slowly that sheet arrives — never a frame of it unstyled.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useBrowser } from './harness';

const browser = useBrowser();

interface StyledScreen {
  entry: string;
  /** An element the screen draws at once, and a property only the screen's own sheet sets. */
  selector: string;
  property: string;
  styled: string;
}

const SCREENS: StyledScreen[] = [
  {
    entry: '{"screen":"editor","habit":null}',
    selector: '.icon-grid',
    property: 'display',
    styled: 'grid',
  },
  {
    entry: '{"screen":"detail","habitId":"demo-sport"}',
    selector: '.stat-grid',
    property: 'display',
    styled: 'grid',
  },
  { entry: '{"screen":"overview"}', selector: '.whale-level', property: 'display', styled: 'flex' },
  {
    entry: '{"screen":"settings"}',
    selector: '.settings-actions',
    property: 'display',
    styled: 'flex',
  },
  {
    entry: '{"screen":"account"}',
    selector: '.seg-gap',
    property: 'margin-bottom',
    styled: '10px',
  },
  {
    entry: '{"screen":"onboarding"}',
    selector: '.onboarding',
    property: 'position',
    styled: 'fixed',
  },
];

/** Records the property's value the moment the selector's element first enters the page, which
 * is before the frame that shows it is painted. */
function watchFirstDraw(page: Page, selector: string, property: string): Promise<void> {
  return page.evaluate(
    ([selector, property]) => {
      const observer = new MutationObserver(() => {
        const element = document.querySelector(selector!);
        if (!element) return;
        observer.disconnect();
        document.body.dataset.firstDraw = getComputedStyle(element).getPropertyValue(property!);
      });
      observer.observe(document.body, { childList: true, subtree: true });
    },
    [selector, property],
  );
}

describe("the screens' style sheets", () => {
  it('draws the main list with the one sheet linked from the page head', async () => {
    const page = await browser.open({ query: '?demo&e2e' });
    const sheets = await page.evaluate(() =>
      [...document.querySelectorAll('link[rel="stylesheet"]')].map(
        (link) => link.parentElement!.tagName,
      ),
    );
    expect(sheets).toEqual(['HEAD']);
    // The card's own rules are in it: the list is never drawn before its style.
    const radius = await page
      .locator('.habit-card')
      .first()
      .evaluate((card) => getComputedStyle(card).borderTopLeftRadius);
    expect(radius).toBe('14px');
    await page.context().close();
  });

  it.each(SCREENS)('draws $entry styled at once, also when its sheet is slow', async (screen) => {
    const page = await browser.open({ query: '?demo&e2e' });
    // Every sheet fetched after the start is held back a while.
    await page.route(/\/assets\/(?!index-)[^/]*\.css$/, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 400));
      await route.continue();
    });
    await watchFirstDraw(page, screen.selector, screen.property);
    await page.evaluate(
      (json) => window.vorentaProbe!.navigation!.open(JSON.parse(json)),
      screen.entry,
    );
    await page.waitForSelector(screen.selector);
    expect(await page.evaluate(() => document.body.dataset.firstDraw)).toBe(screen.styled);
    await page.context().close();
  });
});
