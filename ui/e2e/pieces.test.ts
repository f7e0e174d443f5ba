// The dialog frame, toasts and confetti in a real browser.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { settle, useBrowser } from './harness';

const browser = useBrowser();

/** Opens a bare frame and waits until it has risen into place. */
async function openDialog(page: Page, title: string, wide = false) {
  await page.evaluate(([t, w]) => window.vorentaProbe!.openDialog(t, w), [title, wide] as const);
  await page.getByRole('dialog', { name: title }).waitFor();
  await settle(page);
}
const closes = (page: Page) => page.evaluate(() => window.vorentaProbe!.closes);
const panelBox = (page: Page) =>
  page.locator('[role=dialog]').evaluate((el) => {
    const box = el.getBoundingClientRect();
    return {
      left: Math.round(box.left),
      width: Math.round(box.width),
      bottom: Math.round(innerHeight - box.bottom),
      radius: getComputedStyle(el).borderRadius,
    };
  });

describe('dialog frame', () => {
  it('closes on Escape and locks the page behind while open', async () => {
    const page = await browser.open({ query: '?demo&e2e', height: 400 });
    await openDialog(page, 'Проверка');
    const dialog = page.getByRole('dialog', { name: 'Проверка' });
    expect(await dialog.getAttribute('aria-modal')).toBe('true');
    expect(await page.getByRole('button', { name: 'Закрыть' }).count()).toBe(1);
    const scrollY = () => page.evaluate(() => Math.round(window.scrollY));
    /** Turns the wheel over the backdrop, beside the panel, and waits until the page has it. */
    const wheel = async () => {
      await page.evaluate(() => {
        const seen = new Promise<void>((resolve) =>
          window.addEventListener('wheel', () => resolve(), { once: true, capture: true }),
        );
        (window as unknown as { wheelSeen: Promise<void> }).wheelSeen = seen;
      });
      await page.mouse.move(40, 200);
      await page.mouse.wheel(0, 300);
      await page.evaluate(() => (window as unknown as { wheelSeen: Promise<void> }).wheelSeen);
    };
    await wheel();
    // A scroll the wheel starts has moved the page within two frames.
    await page.evaluate(
      () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
    );
    expect(await scrollY()).toBe(0);
    await page.keyboard.press('Escape');
    expect(await closes(page)).toBe(1);
    expect(await dialog.count()).toBe(0);
    await wheel();
    await expect.poll(scrollY).toBeGreaterThan(0);
    await page.context().close();
  });

  it('closes on the backdrop only when the press began there', async () => {
    const page = await browser.open({ query: '?demo&e2e', width: 1000, height: 700 });
    await openDialog(page, 'Проверка');
    const panel = (await page.locator('[role=dialog]').boundingBox())!;
    const inside = { x: panel.x + 40, y: panel.y + panel.height - 10 };
    const outside = { x: 20, y: 20 };

    // Pressed in the panel, released over the backdrop: stays open.
    await page.mouse.move(inside.x, inside.y);
    await page.mouse.down();
    await page.mouse.move(outside.x, outside.y);
    await page.mouse.up();
    expect(await closes(page)).toBe(0);
    expect(await page.locator('[role=dialog]').count()).toBe(1);

    // A click inside the panel: stays open.
    await page.mouse.click(inside.x, inside.y);
    expect(await closes(page)).toBe(0);

    await page.mouse.click(outside.x, outside.y);
    expect(await closes(page)).toBe(1);
    expect(await page.locator('[role=dialog]').count()).toBe(0);
    await page.context().close();
  });

  it('is a bottom sheet below 640 px and a centred card from 640 px', async () => {
    const phone = await browser.open({ query: '?e2e', width: 400, height: 700 });
    await openDialog(phone, 'Лист');
    expect(await panelBox(phone)).toEqual({
      left: 0,
      width: 400,
      bottom: 0,
      radius: '18px 18px 0px 0px',
    });
    await phone.context().close();

    const desktop = await browser.open({ query: '?e2e', width: 1000, height: 700 });
    await openDialog(desktop, 'Карточка');
    const card = await panelBox(desktop);
    expect(card).toMatchObject({ left: 200, width: 600, radius: '18px' });
    expect(card.bottom).toBeGreaterThan(24);
    await openDialog(desktop, 'Широкая', true);
    expect(await panelBox(desktop)).toMatchObject({ left: 160, width: 680 });
    await desktop.context().close();
  });
});

describe('toasts and confetti', () => {
  it('stack toasts at the bottom and remove each after its own 2.8 s', async () => {
    const page = await browser.open({ query: '?e2e' });
    await page.clock.install({ time: new Date(2025, 5, 11, 10, 0, 0) });
    await page.evaluate(() => window.vorentaProbe!.showToast('первый'));
    await page.clock.runFor(1000);
    await page.evaluate(() => window.vorentaProbe!.showToast('второй'));
    expect(await page.locator('.toast').allTextContents()).toEqual(['первый', 'второй']);
    // The slide-in runs on the page's animation timeline, not on the installed clock.
    await settle(page);
    const [first, second] = await page
      .locator('.toast')
      .evaluateAll((els) => els.map((el) => el.getBoundingClientRect()));
    expect(Math.round(second!.top - first!.bottom)).toBe(7);
    expect(Math.round(800 - second!.bottom)).toBe(20);
    await page.clock.runFor(1800);
    expect(await page.locator('.toast').allTextContents()).toEqual(['второй']);
    await page.clock.runFor(1000);
    expect(await page.locator('.toast').count()).toBe(0);
    await page.context().close();
  });

  it('throws 16 pieces above everything and clears them after 900 ms', async () => {
    const page = await browser.open({ query: '?e2e' });
    await page.clock.install({ time: new Date(2025, 5, 11, 10, 0, 0) });
    await page.evaluate(() => window.vorentaProbe!.burstConfetti(300, 200, '#ef6e6e'));
    const pieces = page.locator('.confetti');
    expect(await pieces.count()).toBe(16);
    const style = await pieces.first().evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.zIndex, s.pointerEvents, s.width, s.backgroundColor];
    });
    expect(style).toEqual(['200', 'none', '8px', 'rgb(239, 110, 110)']);
    await page.clock.runFor(900);
    expect(await pieces.count()).toBe(0);
    await page.context().close();
  });
});
