// The share picture as the page saves it: the PNG is decoded here and its pixels checked
// against the fixed geometry and colours. Headless Chromium cannot share files, so every
// picture arrives as a download.
import { readFile } from 'node:fs/promises';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { Habit } from '@kernel/types';
import {
  card,
  habit,
  openPage,
  startHarness,
  toastTexts,
  type Harness,
  type PageOptions,
} from './dailyPage';
import { decodePng, type DecodedPng } from './png';

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

type Rgb = [number, number, number];
const hex = (colour: string): Rgb =>
  [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16)) as Rgb;
const BACKGROUND = hex('#14181f');
const EMPTY = hex('#232a35');
const SKIP = hex('#3a4250');
const SKY = hex('#5db4e8');
const TEAL = hex('#2dd4a8');
/** The habit colour at alpha 0x66 over the background. */
const over = (colour: Rgb): Rgb =>
  colour.map((c, i) => Math.round((c * 0x66 + BACKGROUND[i]! * (255 - 0x66)) / 255)) as Rgb;

/** The centre of grid cell (column, row). */
const cellColour = (png: DecodedPng, column: number, row: number): Rgb =>
  png.pixel(56 + 33 * column + 13, 150 + 33 * row + 13).slice(0, 3) as Rgb;

function expectColour(actual: Rgb, expected: Rgb): void {
  for (let i = 0; i < 3; i += 1)
    expect(Math.abs(actual[i]! - expected[i]!), `${actual} ≈ ${expected}`).toBeLessThanOrEqual(2);
}

/** Whether any pixel of the box differs from the background (text was drawn there). */
function drawnIn(png: DecodedPng, x0: number, y0: number, x1: number, y1: number): boolean {
  for (let y = y0; y < y1; y += 1) {
    for (let x = x0; x < x1; x += 1) {
      const [r, g, b] = png.pixel(x, y);
      if (r !== BACKGROUND[0] || g !== BACKGROUND[1] || b !== BACKGROUND[2]) return true;
    }
  }
  return false;
}

async function share(
  options: PageOptions,
  subject: Habit,
): Promise<{ page: Page; name: string; png: DecodedPng }> {
  const page = await openPage(harness, { ...options, habits: [subject] });
  await card(page, subject.id).locator('.habit-titles').click();
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByTestId('habit-detail').getByRole('button', { name: 'Поделиться' }).click(),
  ]);
  const png = decodePng(await readFile((await download.path())!));
  return { page, name: download.suggestedFilename(), png };
}

// Wednesday 11 June: Sunday done, Monday skipped, Tuesday done, today 5 of 8.
const week = {
  '2025-06-08': { value: 8 },
  '2025-06-09': { value: 0, skip: true },
  '2025-06-10': { value: 8 },
  '2025-06-11': { value: 5 },
};
const water = (fields: Partial<Habit> = {}) =>
  habit({
    id: 'w',
    name: 'Вода',
    color: 'sky',
    targetValue: 8,
    description: 'Восемь стаканов',
    ...fields,
  });

describe('share picture', () => {
  it('saves a 963 × 506 PNG with transparent corners, named after the habit, and says so', async () => {
    const { page, name, png } = await share({ entries: { w: week } }, water());
    expect(name).toBe('vorenta-Вода.png');
    expect([png.width, png.height]).toEqual([963, 506]);
    for (const [x, y] of [
      [0, 0],
      [962, 0],
      [0, 505],
      [962, 505],
    ] as const)
      expect(png.pixel(x, y)[3]).toBe(0);
    expect(png.pixel(481, 253)[3]).toBe(255);
    // A browser shows its downloads itself: the toast names the file.
    await expect.poll(() => toastTexts(page)).toEqual(['Файл «vorenta-Вода.png» скачан']);
    await page.context().close();
  });

  it('draws the current week in the right column with Monday first', async () => {
    const { page, png } = await share({ entries: { w: week } }, water());
    expectColour(cellColour(png, 25, 0), SKIP);
    expectColour(cellColour(png, 25, 1), SKY);
    expectColour(cellColour(png, 25, 2), over(SKY));
    for (const row of [3, 4, 5, 6]) expectColour(cellColour(png, 25, row), BACKGROUND);
    expectColour(cellColour(png, 24, 6), SKY); // Sunday 8 June
    expectColour(cellColour(png, 24, 0), EMPTY);
    await page.context().close();
  });

  it('starts the right column on Sunday with Sunday first', async () => {
    const { page, png } = await share(
      { entries: { w: week }, settings: { weekStartsMonday: false } },
      water(),
    );
    expectColour(cellColour(png, 25, 0), SKY);
    expectColour(cellColour(png, 25, 1), SKIP);
    expectColour(cellColour(png, 25, 2), SKY);
    expectColour(cellColour(png, 25, 3), over(SKY));
    for (const row of [4, 5, 6]) expectColour(cellColour(png, 25, row), BACKGROUND);
    await page.context().close();
  });

  it('draws a colour outside the palette as teal, and no description line when there is none', async () => {
    const { page, png } = await share(
      { entries: { w: week } },
      water({ color: 'ultraviolet', description: '' }),
    );
    expectColour(cellColour(png, 25, 1), TEAL);
    expect(drawnIn(png, 164, 100, 800, 130)).toBe(false);
    await page.context().close();
  });

  it('draws the description line when there is one', async () => {
    const { page, png } = await share({ entries: { w: week } }, water());
    expect(drawnIn(png, 164, 100, 800, 130)).toBe(true);
    await page.context().close();
  });

  it('keeps a name with path characters to one plain file name', async () => {
    const { page, name } = await share({}, water({ name: '../../x' }));
    expect(name).toBe('vorenta-.._.._x.png');
    await page.context().close();
  });
});
