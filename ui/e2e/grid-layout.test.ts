// The card grid's layout in a real browser: the automatic size fits the card at every width
// (no stray scrollbar), today's outline is never clipped by the grid's scroll box, and the
// style sheets and the grid code turn to the phone's layout at the same width.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { isPhoneWidth } from '@kernel/breakpoint';
import { documentOf, habit, useBrowser } from './harness';

const browser = useBrowser();

/** Grids whose scroll box is wider inside than out, with the width they were seen at. */
function overflowingGrids(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('.progress-grid')]
      .filter((grid) => grid.scrollWidth !== grid.clientWidth)
      .map((grid) => `${grid.scrollWidth} ≠ ${grid.clientWidth}`),
  );
}

describe('automatic card grid', () => {
  it('fits the card at every window width from 360 to 1000 px', async () => {
    const list = [
      habit('m', 0, { gridCell: 'm' }),
      habit('l', 1, { gridCell: 'l' }),
      habit('xl', 2, { gridCell: 'xl' }),
    ];
    const page = await browser.open({ document: documentOf(list), width: 360, height: 900 });
    const misfits: string[] = [];
    for (let width = 360; width <= 1000; width += 1) {
      await page.setViewportSize({ width, height: 900 });
      // The resize reaches the shell as an event; the grids follow in the next frame.
      await page.evaluate(
        () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))),
      );
      for (const grid of await overflowingGrids(page)) misfits.push(`${width} px: ${grid}`);
    }
    expect(misfits).toEqual([]);
    await page.context().close();
  }, 240_000); // 641 window sizes
});

/** How far today's outline reaches past the grid's visible box on each side (0 when inside). */
function outlineOverhang(page: Page) {
  return page.evaluate(() => {
    const today = document.querySelector<HTMLElement>('.cell.today')!;
    const box = today.closest<HTMLElement>('.progress-grid')!;
    const style = getComputedStyle(today);
    const reach = parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
    const cell = today.getBoundingClientRect();
    const frame = box.getBoundingClientRect();
    const left = frame.left + box.clientLeft;
    const top = frame.top + box.clientTop;
    const over = (value: number) => Math.max(0, Math.round(value * 100) / 100);
    return {
      top: over(top - (cell.top - reach)),
      bottom: over(cell.bottom + reach - (top + box.clientHeight)),
      left: over(left - (cell.left - reach)),
      right: over(cell.right + reach - (left + box.clientWidth)),
    };
  });
}

describe("today's outline", () => {
  const inside = { top: 0, bottom: 0, left: 0, right: 0 };
  it.each([
    ['a Monday, weeks from Monday (top row)', new Date(2025, 5, 9, 10), true],
    ['a Sunday, weeks from Monday (bottom row)', new Date(2025, 5, 15, 10), true],
    ['a Sunday, weeks from Sunday (top row)', new Date(2025, 5, 15, 10), false],
    ['a Saturday, weeks from Sunday (bottom row)', new Date(2025, 5, 14, 10), false],
  ])(
    'stays inside the grid on %s',
    async (_, now, weekStartsMonday) => {
      for (const width of [400, 1000]) {
        const page = await browser.open({
          document: documentOf([habit('a', 0)], { weekStartsMonday }),
          width,
          now,
        });
        await page.waitForSelector('.cell.today');
        expect(await outlineOverhang(page), `${width} px`).toEqual(inside);
        await page.context().close();
      }
    },
    60_000,
  ); // two pages
});

describe('the phone breakpoint', () => {
  it.each([559, 560, 561])(
    'is the same for the style sheets and the grid code at %i px',
    async (width) => {
      const page = await browser.open({ document: documentOf([habit('a', 0)]), width });
      await page.waitForSelector('.grid-cells .cell');
      const seen = await page.evaluate(() => ({
        // The style sheets' phone layout: 16 px text (15 px in a wider window).
        css: getComputedStyle(document.body).fontSize === '16px',
        // The grid code's: the automatic card cell of 15 px (11 px in a wider window).
        grid: document.querySelector('.grid-cells .cell')!.getBoundingClientRect().width === 15,
      }));
      expect(seen).toEqual({ css: isPhoneWidth(width), grid: isPhoneWidth(width) });
      await page.context().close();
    },
  );
});
