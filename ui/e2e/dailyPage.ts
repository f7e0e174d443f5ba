// A page of the built interface for the daily-loop tests: a fixed clock (Wednesday 11 June 2025,
// noon in Moscow), a seeded engine, and a document put into local storage before the page runs.
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../../scripts/lib/chromium.mjs';
import { serveDist } from '../../scripts/lib/serve-dist.mjs';
import type { DayEntries, Habit, Settings } from '@kernel/types';
import { habitRecord } from '../src/testing/habits';
import { storedDocument } from './harness';

export const TODAY = '2025-06-11';
const NOON_TODAY = Date.UTC(2025, 5, 11, 9, 0, 0); // 12:00 in Europe/Moscow

export interface Harness {
  browser: Browser;
  url: string;
  close(): Promise<void>;
}

export async function startHarness(): Promise<Harness> {
  const [browser, server] = await Promise.all([launchChromium(), serveDist('build/ui-e2e')]);
  return {
    browser,
    url: server.url,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

let counter = 0;

export function habit(fields: Partial<Habit> = {}): Habit {
  counter += 1;
  return habitRecord(`h${counter}`, { name: `Привычка ${counter}`, order: counter, ...fields });
}

export interface PageOptions {
  habits?: Habit[];
  entries?: Record<string, DayEntries>;
  settings?: Partial<Settings>;
  width?: number;
  height?: number;
  seed?: number;
  colorScheme?: 'dark' | 'light';
}

export async function openPage(harness: Harness, options: PageOptions = {}): Promise<Page> {
  const context = await harness.browser.newContext({
    viewport: { width: options.width ?? 1000, height: options.height ?? 900 },
    timezoneId: 'Europe/Moscow',
    locale: 'ru-RU',
    colorScheme: options.colorScheme ?? 'dark',
  });
  // Confetti lives 900 ms: a slow machine can miss it on screen, so pieces are counted as they
  // are thrown.
  await context.addInitScript(() => {
    let thrown = 0;
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node instanceof Element && node.classList.contains('confetti')) thrown += 1;
        }
      }
    }).observe(window.document, { childList: true, subtree: true });
    Object.defineProperty(window, 'takeConfettiThrown', {
      value: () => {
        const count = thrown;
        thrown = 0;
        return count;
      },
    });
  });
  const page = await context.newPage();
  await page.clock.setFixedTime(NOON_TODAY);
  const document = {
    version: 1,
    habits: options.habits ?? [],
    entries: options.entries ?? {},
    settings: {
      theme: 'dark',
      lang: 'ru',
      weekStartsMonday: true,
      notificationsEnabled: false,
      motivationEnabled: true,
      showStreaks: true,
      showCardGrid: true,
      gridLabels: true,
      ...options.settings,
    },
  };
  // Only before the first load: a reload keeps what the page itself stored.
  await page.addInitScript((text: string) => {
    if (sessionStorage.getItem('daily-seeded')) return;
    sessionStorage.setItem('daily-seeded', '1');
    localStorage.setItem('vorenta-data-v1', text);
    localStorage.setItem('vorenta-onboarded', '1');
  }, JSON.stringify(document));
  await page.goto(`${harness.url}/?e2e&seed=${options.seed ?? 7}`);
  await page.waitForFunction(() => window.vorentaProbe?.navigation !== undefined);
  return page;
}

export const card = (page: Page, id: string) => page.locator(`.habit-card[data-habit-id="${id}"]`);

/**
 * Resolves once the page has painted a frame and run the task after it, where the store
 * writes the last change: a busy machine may not have drawn that frame yet when a click
 * returns.
 */
export function afterNextPaint(page: Page): Promise<void> {
  return page.evaluate(
    () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))),
  );
}

/** The stored document once the page has written its last change. */
export async function storedHabits(page: Page): Promise<Habit[]> {
  await afterNextPaint(page);
  return (await storedDocument(page))!.habits;
}

export async function storedEntries(page: Page, id: string): Promise<DayEntries> {
  await afterNextPaint(page);
  return (await storedDocument(page))!.entries[id] ?? {};
}

/** Confetti pieces now on the page (16 per burst). */
export function confettiCount(page: Page): Promise<number> {
  return page.locator('.confetti').count();
}

/** Confetti pieces thrown since the page opened or since the last call. */
export function confettiThrown(page: Page): Promise<number> {
  return page.evaluate(() =>
    (window as unknown as { takeConfettiThrown: () => number }).takeConfettiThrown(),
  );
}

export function toastTexts(page: Page): Promise<string[]> {
  return page.locator('.toast').allTextContents();
}
