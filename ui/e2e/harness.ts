// Shared set-up of the browser tests: one Chromium per test file, the built test variant on a loopback
// port, and pages with a fixed clock, a chosen window size and optionally a stored document.
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { launchChromium } from '../../scripts/lib/chromium.mjs';
import { serveDist } from '../../scripts/lib/serve-dist.mjs';
import { storedDocumentText } from '../../scripts/lib/stored-document.mjs';
// Brings in the type of window.vorentaProbe, which pages opened with "e2e" in the query carry.
import type {} from '../src/testing/pageProbes';
import { habitRecord } from '../src/testing/habits';
import type { Habit, VorentaDocument } from '@kernel/types';

/** Wednesday 11 June 2025, 10:00 local time. */
export const NOW = new Date(2025, 5, 11, 10, 0, 0);
export const TODAY = '2025-06-11';

export interface OpenOptions {
  /** The page opened, the app's start page unless given; only the app is waited for. */
  path?: string;
  query?: string;
  /** Whether the page may run scripts; true unless a test says not. */
  javaScript?: boolean;
  width?: number;
  height?: number;
  colorScheme?: 'dark' | 'light';
  /** Stored the old way (vorenta-data-v1) before the first load, not on reloads; the page
   * converts it at its first change, as it would a document an earlier version left. */
  document?: unknown;
  /** Other local-storage values set before the first load. */
  storage?: Record<string, string>;
  /** Runs before the first load (init scripts that stand in for page APIs). */
  beforeLoad?: (page: Page) => Promise<void>;
  /** Whether the onboarding counts as seen (its flag stored); true unless a test says not. */
  onboarded?: boolean;
  /** The fixed time of the page's clock; NOW unless given. */
  now?: Date;
  /** Another origin serving the built test variant (a sync server with its web root); the
   * harness's own unless given. */
  origin?: string;
}

export function useBrowser() {
  let browser: Browser;
  let server: { url: string; close(): Promise<void> };
  beforeAll(async () => {
    server = await serveDist(fileURLToPath(new URL('../../build/ui-e2e', import.meta.url)));
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  return {
    /** The origin the pages are served from (for a sync server's allowed origins). */
    origin: () => server.url,
    async open(options: OpenOptions = {}): Promise<Page> {
      const context = await browser.newContext({
        viewport: { width: options.width ?? 1000, height: options.height ?? 800 },
        colorScheme: options.colorScheme ?? 'dark',
        locale: 'ru-RU',
        javaScriptEnabled: options.javaScript ?? true,
        // The offline worker has tests of its own; here every load comes from the server.
        serviceWorkers: 'block',
      });
      const page = await context.newPage();
      const seed: Record<string, string> = { ...options.storage };
      if (options.onboarded ?? true) seed['vorenta-onboarded'] = '1';
      if (options.document !== undefined)
        seed['vorenta-data-v1'] = JSON.stringify(options.document);
      if (Object.keys(seed).length > 0) {
        await page.addInitScript((items: Record<string, string>) => {
          if (sessionStorage.getItem('seeded')) return;
          sessionStorage.setItem('seeded', '1');
          for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
        }, seed);
      }
      await options.beforeLoad?.(page);
      await page.clock.setFixedTime(options.now ?? NOW);
      const origin = options.origin ?? server.url;
      await page.goto(`${origin}${options.path ?? '/'}${options.query ?? ''}`);
      if (options.path === undefined) await page.waitForSelector('.app, .error-screen');
      return page;
    },
  };
}

/** The document as the page has stored it (null: nothing stored yet). */
export async function storedDocument(page: Page): Promise<VorentaDocument | null> {
  const text = await page.evaluate(storedDocumentText);
  return text === null ? null : (JSON.parse(text) as VorentaDocument);
}

/**
 * Waits until the page shows what the user ends up seeing: no finite animation or transition
 * (a dialog rising, a step fading in, a theme's colours fading) is running, on two polls a frame
 * apart, so a transition that a change has only just started counts too. Endless animations (the
 * whale bobbing) never end and are left running. Use it after every change of theme, contrast,
 * motion or layout that a test then measures.
 */
export async function settle(page: Page): Promise<void> {
  await page.waitForFunction((token) => {
    const still = document
      .getAnimations()
      .every(
        (animation) =>
          animation.playState !== 'running' ||
          animation.effect?.getComputedTiming().iterations === Infinity,
      );
    const polls = window as unknown as Record<string, number>;
    polls[token] = still ? (polls[token] ?? 0) + 1 : 0;
    return polls[token]! >= 2;
  }, `vorenta-settle-${Math.random()}`);
}

export function habit(id: string, order: number, extra: Partial<Habit> = {}): Habit {
  return habitRecord(id, { order, ...extra });
}

export function documentOf(habits: unknown[], settings: Record<string, unknown> = {}) {
  return { version: 1, habits, entries: {}, settings };
}
