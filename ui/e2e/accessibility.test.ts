// The accessibility bar: axe-core over every screen and dialog, in both languages and all three
// themes, and over the browser edition's plain pages in both colour schemes. Any serious or
// critical violation fails. A new screen joins with one row in SCREENS, a page with one in PAGES.
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import type { Settings } from '@kernel/types';
import { documentOf, habit, settle, useBrowser, type OpenOptions } from './harness';
import { startSyncServer, type SyncServer } from './syncServer';

const browser = useBrowser();
const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const THEMES = ['dark', 'amoled', 'light'] as const;
const LANGS = ['ru', 'en'] as const;
type Lang = (typeof LANGS)[number];

interface ScreenCase {
  name: string;
  /** How the page is opened; the demo document unless a row says otherwise. */
  page?: OpenOptions | (() => Promise<OpenOptions>);
  /** Brings the screen up on the opened page (nothing for the main list). */
  show?: (page: Page) => Promise<void>;
  /** What must be on the page before it is checked. */
  ready: string;
  /** Brings a short-lived part (a toast) back before each theme's check. */
  again?: (page: Page) => Promise<void>;
  /** Parts outside the top modal layer that belong to the screen (a toast), checked with it. */
  also?: string;
}

// Tall enough that every layer fits without scrolling: axe leaves the contrast of text scrolled
// out of view undecided rather than judging it.
const DEMO: OpenOptions = { query: '?demo&e2e', height: 2400 };

/** A stored document with two habits and their days, to be cut short inside the last day. */
const CUT_SHORT = JSON.stringify({
  ...documentOf([habit('a', 0, { name: 'Бег' }), habit('b', 1, { name: 'Чтение' })]),
  entries: { a: { '2025-06-10': { value: 1 } }, b: { '2025-06-11': { value: 1 } } },
});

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

async function openDayEditor(page: Page): Promise<void> {
  await openDetail(page);
  await page.click('.calendar-day.today');
}

/** The detail's share: the picture is saved, and a toast says so. */
async function share(page: Page): Promise<void> {
  const toasts = await page.locator('.toast').count();
  await page
    .locator('[data-testid="habit-detail"] .detail-actions button', {
      hasText: /^(Поделиться|Share)$/,
    })
    .click();
  await page.waitForFunction(
    (before) => document.querySelectorAll('.toast').length > before,
    toasts,
  );
}

/** A table from another tracker, with one row that cannot be read, shown in the preview. */
async function openImportPreview(page: Page): Promise<void> {
  await navigate('{"screen":"settings"}')(page);
  const csv = 'Дата;Привычка;Значение\n01.06.2025;Вода;6\n02.06.2025;Вода;8\nвчера;Чтение;да\n';
  await page.getByTestId('settings-import-other-file').setInputFiles({
    name: 'other.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from(csv),
  });
}

async function openOnboardingStep(page: Page, step: number): Promise<void> {
  await navigate('{"screen":"onboarding"}')(page);
  await page
    .locator('.onb-dot')
    .nth(step - 1)
    .click();
}

// The real sync server, started by the first row that needs a signed-in page; and one whose mail
// runs in test mode, for the steps of a mailed code.
let syncServer: Promise<SyncServer> | null = null;
let mailServer: Promise<SyncServer> | null = null;
afterAll(async () => {
  await (await syncServer)?.close();
  await (await mailServer)?.close();
});

/** A signed-out device on the server whose mailed codes come back as test codes. */
async function onMailServer(): Promise<OpenOptions> {
  mailServer ??= startSyncServer(browser.origin(), {
    // Accounts are made as from another network, whose address the test names as a proxy would.
    settings: {
      VORENTA_MAIL_TEST_MODE: '1',
      VORENTA_SMS_TEST_MODE: '1',
      VORENTA_TRUST_FORWARDED_FOR: '1',
    },
  });
  return { query: `?demo&e2e&server=${encodeURIComponent((await mailServer).url)}` };
}

/** An account on that server, made and confirmed there; gives its address. */
async function mailAccount(): Promise<string> {
  const server = await mailServer!;
  const email = `a11y-reset-${Date.now()}@example.com`;
  const elsewhere = { 'X-Forwarded-For': '198.51.100.30' };
  const started = (await server.call('/api/auth/register', {
    method: 'POST',
    body: { email, password: 'correct-horse-1' },
    headers: elsewhere,
  })) as { registration: string; testCode: string };
  await server.call('/api/auth/register/confirm', {
    method: 'POST',
    body: { registration: started.registration, code: started.testCode },
    headers: elsewhere,
  });
  return email;
}

/** The demo document on a device that uses the sync server, signed out. */
async function onServer(): Promise<OpenOptions> {
  syncServer ??= startSyncServer(browser.origin());
  return { query: `?demo&e2e&server=${encodeURIComponent((await syncServer).url)}` };
}

/** The same, signed into a fresh account. */
async function signedIn(): Promise<OpenOptions> {
  const options = await onServer();
  const answer = (await (await syncServer)!.call('/api/auth/register', {
    method: 'POST',
    body: { email: `a11y-${Date.now()}@example.com`, password: 'correct-horse-1', name: 'Анна' },
  })) as { access: string; refresh: string };
  return {
    ...options,
    storage: { 'vorenta-access': answer.access, 'vorenta-refresh': answer.refresh },
  };
}

const byTestId = (id: string) => `[data-testid="${id}"]`;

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
  { name: 'day editor', show: openDayEditor, ready: '[data-testid="day-editor"]' },
  {
    name: 'share',
    show: async (page) => {
      await openDetail(page);
      await share(page);
    },
    ready: '.toast',
    again: share,
    also: '.toasts',
  },
  {
    name: 'vacation form',
    show: async (page) => {
      await openDetail(page);
      await page.click('[data-testid="detail-vacation"]');
    },
    ready: '[data-testid="vacation"]',
  },
  { name: 'overview', show: navigate('{"screen":"overview"}'), ready: '.dialog' },
  { name: 'settings', show: navigate('{"screen":"settings"}'), ready: '.dialog' },
  {
    name: 'backup list',
    show: async (page) => {
      // An import keeps the document it replaces when the two differ, and the day's first copy
      // is taken with it.
      await page.evaluate(() => {
        const { store } = window.vorentaProbe!;
        const shorter = JSON.parse(store.exportJson()) as { habits: unknown[] };
        shorter.habits = shorter.habits.slice(1);
        store.importJson(JSON.stringify(shorter));
      });
      await navigate('{"screen":"settings"}')(page);
    },
    ready: '[data-testid="backup-row"]',
  },
  { name: 'import preview', show: openImportPreview, ready: '[data-testid="import-preview"]' },
  // A stored document cut short: the dialog says what was read and what was not.
  {
    name: 'recovery after a damaged store',
    page: {
      query: '?e2e',
      storage: { 'vorenta-data-v1': CUT_SHORT.slice(0, CUT_SHORT.lastIndexOf('2025-06-11')) },
    },
    ready: '[data-testid="recovery-backups"] .hint',
  },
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
  {
    name: 'sign-in form with every provider offered',
    page: {
      beforeLoad: async (page) => {
        await page.route('**/api/auth/oauth', (route) =>
          route.fulfill({
            json: { providers: { vk: true, yandex: true, google: true }, telegram: true },
            headers: { 'Access-Control-Allow-Origin': '*' },
          }),
        );
      },
    },
    show: navigate('{"screen":"account"}'),
    ready: '.tg-btn',
  },
  {
    name: 'sign-in code step with the test code',
    page: onServer,
    show: async (page) => {
      await navigate('{"screen":"account"}')(page);
      await page.click('[data-testid="sign-in-method"] button:nth-child(2)');
      await page.fill(byTestId('phone'), `+7 996 ${String(Date.now()).slice(-7)}`);
      await page.check(byTestId('consent'));
      await page.click(byTestId('phone-get-code'));
    },
    ready: byTestId('test-code'),
  },
  {
    name: 'registration code step with the test code',
    page: onMailServer,
    show: async (page) => {
      await navigate('{"screen":"account"}')(page);
      const address = `a11y-mail-${Date.now()}@example.com`;
      // The form can be drawn again while the sign-in options arrive: type until it holds it.
      await expect
        .poll(async () => {
          await page.fill(byTestId('email'), address);
          await page.fill(byTestId('password'), 'correct-horse-1');
          await page.check(byTestId('consent'));
          return page.isEnabled(byTestId('email-submit'));
        })
        .toBe(true);
      await page.click(byTestId('email-submit'));
    },
    ready: byTestId('email-code'),
  },
  {
    name: 'password reset code step with the test code',
    page: onMailServer,
    show: async (page) => {
      const email = await mailAccount();
      await navigate('{"screen":"account"}')(page);
      await page.click('[data-testid="sign-in-mode"] button:nth-child(2)');
      await page.fill(byTestId('email'), email);
      await page.click(byTestId('forgot-password'));
      await page.click(byTestId('reset-send'));
    },
    ready: byTestId('reset-code'),
  },
  {
    name: 'account window signed in',
    page: signedIn,
    show: navigate('{"screen":"account"}'),
    ready: byTestId('sync-status'),
  },
  {
    name: 'account window with its forms open',
    page: signedIn,
    show: async (page) => {
      await navigate('{"screen":"account"}')(page);
      for (const id of ['email-open', 'phone-open', 'delete-account']) {
        await page.click(byTestId(id));
      }
    },
    ready: byTestId('delete-confirm'),
  },
  ...[1, 2, 3, 4, 5].map((step) => ({
    name: `onboarding step ${step}`,
    show: (page: Page) => openOnboardingStep(page, step),
    ready: '.onboarding',
  })),
];

/**
 * Each serious or critical violation as "theme rule (impact): the elements it found". `also`
 * names parts outside the top modal layer that are checked with it.
 */
async function seriousFindings(page: Page, theme: string, also?: string): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeSource });
  const results = await page.evaluate(async (extra) => {
    const axe = (window as unknown as { axe: typeof import('axe-core') }).axe;
    // A modal layer is checked alone: the list beneath is inert while it is open, and has rows
    // of its own.
    const modals = document.querySelectorAll('[aria-modal="true"]');
    const modal = modals[modals.length - 1];
    const scope = modal ? [modal, ...(extra ? document.querySelectorAll(extra) : [])] : document;
    // The checker takes the body's hidden overflow (the page locked under a layer) as clipping
    // the fixed layer too, and skips whatever of it lies below a short list. As tall as the
    // window, the body clips nothing the window shows.
    const { style } = document.body;
    const minHeight = style.minHeight;
    style.minHeight = `${document.documentElement.clientHeight}px`;
    try {
      return await axe.run(scope, { resultTypes: ['violations'] });
    } finally {
      style.minHeight = minHeight;
    }
  }, also);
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
      const options = typeof screen.page === 'function' ? await screen.page() : screen.page;
      const page = await browser.open({ ...DEMO, ...options });
      await setTheme(page, 'dark', lang);
      // The contrast check maps every element of the page; a layer over the list is checked
      // without the list's grids beneath it (thousands of cells without text), which keeps it quick.
      if (screen.show) await setSettings(page, { showCardGrid: false });
      await screen.show?.(page);
      await page.waitForSelector(screen.ready);
      const findings: string[] = [];
      for (const theme of THEMES) {
        await setTheme(page, theme, lang);
        await screen.again?.(page);
        await settle(page);
        findings.push(...(await seriousFindings(page, theme, screen.also)));
      }
      await page.context().close();
      expect(findings).toEqual([]);
    },
    120_000,
  );
});

/** The browser edition's plain pages: they follow the system's colour scheme, not a setting. */
const PAGES = [
  { name: 'landing page', path: '/landing.html' },
  { name: 'English landing page', path: '/landing-en.html' },
  { name: 'terms', path: '/terms.html' },
  { name: 'privacy policy', path: '/privacy.html' },
];
const VARIANTS = (['dark', 'light'] as const).flatMap((scheme) =>
  [true, false].map((javaScript) => ({ scheme, javaScript })),
);

/**
 * A page as a browser without scripts draws it, in a page where the checker can run: the
 * checker needs timers, which a page with scripts switched off never fires. The document is read
 * where scripts are off (so `<noscript>` content is parsed as elements), then served in place of
 * the page with its scripts taken out and that content kept as plain elements.
 */
async function openWithoutScripts(path: string, colorScheme: 'dark' | 'light'): Promise<Page> {
  const plain = await browser.open({ path, colorScheme, javaScript: false });
  await plain.waitForLoadState('load');
  const cdp = await plain.context().newCDPSession(plain);
  const { result } = await cdp.send('Runtime.evaluate', {
    expression: 'document.documentElement.outerHTML',
    returnByValue: true,
  });
  await plain.context().close();
  const html = `<!doctype html>${String(result.value)}`
    .replace(/<script\b[^>]*>[\s\S]*?<\/script>/g, '')
    .replace(/<(\/?)noscript>/g, '<$1div>');
  const page = await browser.open({
    path,
    colorScheme,
    beforeLoad: async (opened) => {
      await opened.route(`**${path}`, (route) =>
        route.fulfill({ contentType: 'text/html', body: html }),
      );
    },
  });
  await page.waitForLoadState('load');
  return page;
}

describe.each(PAGES)('the $name', ({ path }) => {
  it.each(VARIANTS)(
    'has no serious or critical violation in the $scheme scheme (scripts: $javaScript)',
    async ({ scheme, javaScript }) => {
      let page: Page;
      if (javaScript) {
        page = await browser.open({ path, colorScheme: scheme });
        await page.waitForLoadState('load');
        // The landing page draws its registration form.
        if (path.startsWith('/landing')) await page.waitForSelector('form.register');
      } else {
        page = await openWithoutScripts(path, scheme);
        // Without scripts the landing page says where else to register instead.
        if (path.startsWith('/landing')) await page.waitForSelector('#register-form .card');
      }
      expect(await seriousFindings(page, scheme)).toEqual([]);
      await page.context().close();
    },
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

  it.each([
    {
      name: "the empty list's whale",
      open: { query: '?e2e', document: documentOf([]) },
      drawn: '.whale',
      moves: 'bob',
    },
    {
      name: "the overview's whale",
      show: navigate('{"screen":"overview"}'),
      drawn: '.whale-level .whale',
      moves: 'bob',
    },
    {
      name: "the onboarding's next step",
      show: (page: Page) => openOnboardingStep(page, 2),
      drawn: '.onboarding',
      moves: 'rise',
    },
  ])('stills $name when motion is reduced', async ({ open, show, drawn, moves }) => {
    /** The animations that started or ran while the page loaded and the screen came up. */
    const motion = async (reducedMotion: 'reduce' | 'no-preference') => {
      const page = await browser.open({
        ...DEMO,
        ...open,
        beforeLoad: async (page) => {
          await page.emulateMedia({ reducedMotion });
          await page.addInitScript(() => {
            const started: string[] = [];
            (window as unknown as { started: string[] }).started = started;
            window.addEventListener(
              'animationstart',
              (event) => started.push(event.animationName),
              true,
            );
          });
        },
      });
      await show?.(page);
      // The screen may arrive in a chunk of its own: measure only once it is drawn, then two
      // frames on, when an animation of the screen just drawn has started.
      await page.waitForSelector(drawn);
      await page.evaluate(
        () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
      );
      const names = await page.evaluate(() => [
        ...(window as unknown as { started: string[] }).started,
        ...document.getAnimations().map((animation) => (animation as CSSAnimation).animationName),
      ]);
      await page.context().close();
      return names;
    };
    expect(await motion('no-preference')).toContain(moves);
    expect(await motion('reduce')).toEqual([]);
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
      // The colours fade into the stronger tokens; the checker measures where they end up.
      await settle(page);
      const more = await tokens();
      expect(more[0]).not.toBe(normal[0]);
      expect(more[1]).not.toBe(normal[1]);
      // Still no violation with the stronger tokens.
      expect(await seriousFindings(page, theme)).toEqual([]);
      await page.context().close();
    },
  );

  it.each<{ name: string; show?: (page: Page) => Promise<void>; open?: OpenOptions }>([
    { name: 'main list' },
    { name: 'new habit editor', show: navigate('{"screen":"editor","habit":null}') },
    { name: 'habit detail', show: openDetail },
    { name: 'day editor', show: openDayEditor },
    { name: 'overview', show: navigate('{"screen":"overview"}') },
    { name: 'settings', show: navigate('{"screen":"settings"}') },
    ...[1, 2, 3, 4, 5].map((step) => ({
      name: `onboarding step ${step}`,
      show: (page: Page) => openOnboardingStep(page, step),
    })),
    ...PAGES.map(({ name, path }) => ({ name, open: { path } })),
  ])('keeps the $name within a 400 px window zoomed to 200 %', async ({ show, open }) => {
    const page = await browser.open({ ...DEMO, ...open, width: 200, height: 400 });
    if (open?.path) await page.waitForLoadState('load');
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
