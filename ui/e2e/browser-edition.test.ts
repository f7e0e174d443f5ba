// The browser edition's own files in a real Chromium: the offline worker (offline reloads,
// /api/ never from the cache, a new build taking over), the manifest and installability, the
// legal pages, and the landing page's registration against the real sync server.
import { mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, launchChromiumWithProfile } from '../../scripts/lib/chromium.mjs';
import { writeOfflineWorker } from '../../tools/browser-edition';
import { BUILD, serveEditionCopy, type EditionServer } from './browserEdition';
import { documentOf, habit } from './harness';
import { startSyncServer } from './syncServer';

const WORKER_TEMPLATE = new URL('../../web/sw.js', import.meta.url);

let browser: Browser;
let edition: EditionServer;
let context: BrowserContext | undefined;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await context?.close();
  context = undefined;
  await edition?.close();
});

async function newPage(
  options: { javaScript?: boolean; colorScheme?: 'dark' | 'light' } = {},
): Promise<Page> {
  context = await browser.newContext({
    viewport: { width: 1000, height: 800 },
    locale: 'ru-RU',
    colorScheme: options.colorScheme ?? 'dark',
    javaScriptEnabled: options.javaScript ?? true,
  });
  return context.newPage();
}

/** The app loaded once with a stored document, its worker active and in control. */
async function openControlledApp(stored: unknown): Promise<Page> {
  edition = await serveEditionCopy();
  const page = await newPage();
  await page.addInitScript((text: string) => {
    // Seeded once: the document and the onboarding flag are stored together.
    if (!localStorage.getItem('vorenta-onboarded')) {
      localStorage.setItem('vorenta-data-v1', text);
      localStorage.setItem('vorenta-onboarded', '1');
    }
  }, JSON.stringify(stored));
  await page.goto(`${edition.url}/`);
  await page.waitForSelector('.app');
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  return page;
}

const cachedPaths = (page: Page) =>
  page.evaluate(async () => {
    const cache = await caches.open('vorenta-v5');
    return (await cache.keys()).map((request) => new URL(request.url).pathname);
  });

describe('the offline worker', () => {
  it('shows the app with its stored habits on a reload without the network', async () => {
    const page = await openControlledApp(
      documentOf([habit('h1', 0, { name: 'Бег' }), habit('h2', 1, { name: 'Чтение' })]),
    );
    edition.setOnline(false);
    await page.reload();
    await page.waitForSelector('.app');
    expect(await page.locator('.habit-name').allTextContents()).toEqual(['Бег', 'Чтение']);
    // Another address of the app, never fetched while online, gets the start page.
    await page.goto(`${edition.url}/some/other/place`);
    await page.waitForSelector('.app');
  });

  it('leaves /api/ to the server: every call reaches it, and none is answered offline', async () => {
    const page = await openControlledApp(documentOf([]));
    const call = () =>
      page.evaluate(() =>
        fetch('/api/counter')
          .then((answer) => answer.json())
          .then((body: { calls: number }) => body.calls)
          .catch(() => 'failed'),
      );
    expect([await call(), await call()]).toEqual([1, 2]);
    edition.setOnline(false);
    expect(await call()).toBe('failed');
    expect((await cachedPaths(page)).filter((path) => path.startsWith('/api'))).toEqual([]);
  });

  it("fills its cache from the build's list and gives way to the next build's worker", async () => {
    const page = await openControlledApp(documentOf([]));
    const first = await cachedPaths(page);
    const style = first.find((path) => /^\/assets\/index-.*\.css$/.test(path))!;
    expect(first).toEqual(expect.arrayContaining(['/index.html', '/manifest.webmanifest', style]));
    expect(first.some((path) => path.endsWith('.wasm'))).toBe(true);
    await page.evaluate(() => caches.open('vorenta-v4'));

    // The next build: the style sheet's content hash changes, and so does the worker's list.
    const renamed = '/assets/index-NEXTBUILD.css';
    renameSync(join(edition.root, style), join(edition.root, renamed));
    const start = join(edition.root, 'index.html');
    writeFileSync(start, readFileSync(start, 'utf8').replace(style, renamed));
    writeOfflineWorker(readFileSync(WORKER_TEMPLATE, 'utf8'), edition.root);

    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration!.update();
    });
    // The new worker takes over once no page of the old build is open.
    const next = await context!.newPage();
    await page.close();
    await next.goto(`${edition.url}/`);
    await next.waitForFunction(async (old) => {
      const paths = (await (await caches.open('vorenta-v5')).keys()).map(
        (request) => new URL(request.url).pathname,
      );
      return paths.includes('/assets/index-NEXTBUILD.css') && !paths.includes(old);
    }, style);
    await next.waitForFunction(async () => (await caches.keys()).join() === 'vorenta-v5');
    await next.waitForSelector('.app');
  });
});

describe('the manifest', () => {
  it('parses, names icons that exist, and makes the app installable', async () => {
    edition = await serveEditionCopy();
    // A throwaway profile never offers to install an app, so this one keeps its own.
    const profile = mkdtempSync(join(tmpdir(), 'vorenta-profile-'));
    const installing = await launchChromiumWithProfile(profile);
    try {
      const page = await installing.newPage();
      await page.goto(`${edition.url}/`);
      await page.waitForSelector('.app');
      const manifest = await page.evaluate(() =>
        fetch('/manifest.webmanifest').then((answer) => answer.json()),
      );
      expect(manifest).toMatchObject({
        name: 'Ворента — трекер привычек',
        short_name: 'Ворента',
        start_url: '/',
        display: 'standalone',
        theme_color: '#11151c',
        background_color: '#11151c',
      });
      const icons = manifest.icons as Array<{ src: string; sizes: string; purpose?: string }>;
      expect(icons.map((icon) => icon.purpose ?? 'any')).toEqual(['any', 'any', 'maskable']);
      for (const icon of icons) {
        const png = readFileSync(join(edition.root, icon.src));
        expect(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`).toBe(icon.sizes);
      }
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      const cdp = await installing.newCDPSession(page);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      expect(installabilityErrors).toEqual([]);
    } finally {
      await installing.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });
});

describe('the legal pages', () => {
  it.each([
    ['/terms.html', 'dark', 'Условия использования', 'Terms of service', 'rgb(20, 24, 31)'],
    [
      '/privacy.html',
      'light',
      'Политика конфиденциальности',
      'Privacy policy',
      'rgb(245, 242, 236)',
    ],
  ] as const)(
    '%s reads in both languages without JavaScript (%s)',
    async (path, scheme, russian, english, background) => {
      edition = await serveEditionCopy();
      const page = await newPage({ javaScript: false, colorScheme: scheme });
      await page.goto(`${edition.url}${path}`);
      expect(await page.locator('h1').allTextContents()).toEqual([russian, english]);
      expect(await page.locator('#en').getAttribute('lang')).toBe('en');
      // The interface's colours, in the theme the system prefers.
      expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(
        background,
      );
    },
  );

  it.each([
    ['the settings', 'Настройки', '.dialog'],
    ['the sign-in form', 'Аккаунт', '[data-testid="sign-in-form"]'],
  ])('opens from the links in %s', async (_, button, shown) => {
    edition = await serveEditionCopy();
    const page = await newPage();
    await page.addInitScript(() => localStorage.setItem('vorenta-onboarded', '1'));
    await page.goto(`${edition.url}/`);
    await page.locator(`.icon-btn[aria-label="${button}"]`).click();
    const layer = page.locator(shown);
    for (const [link, heading] of [
      ['a[href="/terms.html"]', 'Условия использования'],
      ['a[href="/privacy.html"]', 'Политика конфиденциальности'],
    ] as const) {
      const [opened] = await Promise.all([
        context!.waitForEvent('page'),
        layer.locator(link).first().click(),
      ]);
      await opened.waitForLoadState();
      expect(await opened.locator('h1').first().textContent()).toBe(heading);
      await opened.close();
    }
  });
});

describe('served by the sync server', () => {
  it('runs under its content policy: the worker, the engine, the fonts and the API', async () => {
    const sync = await startSyncServer('http://127.0.0.1', { webRoot: BUILD });
    try {
      const page = await newPage();
      const refused: string[] = [];
      page.on('console', (message) => {
        if (/Content Security Policy/i.test(message.text())) refused.push(message.text());
      });
      await page.addInitScript(
        (text: string) => {
          if (!localStorage.getItem('vorenta-onboarded')) {
            localStorage.setItem('vorenta-data-v1', text);
            localStorage.setItem('vorenta-onboarded', '1');
          }
        },
        JSON.stringify(documentOf([habit('h1', 0, { name: 'Бег' })])),
      );
      const start = await page.goto(`${sync.url}/?e2e&server=${encodeURIComponent(sync.url)}`);
      const policy = start!.headers()['content-security-policy'] ?? '';
      expect(policy).toContain("script-src 'self' 'wasm-unsafe-eval'");
      expect(policy).toContain("frame-ancestors 'none'");
      expect(start!.headers()['x-frame-options']).toBe('DENY');
      expect(start!.headers()['permissions-policy']).toContain('camera=()');
      // The engine's WebAssembly runs (the card's numbers come from it), the worker takes over.
      await page.waitForSelector('.habit-name');
      expect(await page.locator('.habit-name').allTextContents()).toEqual(['Бег']);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      expect(await page.evaluate(() => document.fonts.status)).toBe('loaded');
      // The page reaches the API on its own origin, a registration included.
      const registered = await page.evaluate(async () => {
        const answer = await fetch('/api/auth/register', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ email: 'csp@example.org', password: 'correct horse' }),
        });
        return answer.status;
      });
      expect(registered).toBe(200);
      expect(refused).toEqual([]);

      // No page of any origin may frame it.
      const framing = await page.context().newPage();
      const blocked = framing.waitForEvent('console', (message) =>
        /frame-ancestors/.test(message.text()),
      );
      await framing.setContent(`<iframe src="${sync.url}/"></iframe>`);
      expect((await blocked).text()).toContain("frame-ancestors 'none'");
    } finally {
      await sync.close();
    }
  });
});

describe('the landing page', () => {
  it('registers against the sync server and opens the app signed in', async () => {
    edition = await serveEditionCopy();
    const sync = await startSyncServer(edition.url);
    try {
      const page = await newPage();
      // The build talks to the default server address; send that to the test's server.
      await page.route('http://127.0.0.1:8787/api/**', async (route) => {
        const url = route.request().url().replace('http://127.0.0.1:8787', sync.url);
        await route.fulfill({ response: await route.fetch({ url }) });
      });
      const signUp = async (email: string) => {
        await page.goto(`${edition.url}/landing.html`);
        await page.fill('#reg-name', '  Аня ');
        await page.fill('#reg-email', email);
        await page.fill('#reg-password', 'correct horse');
        const submit = page.locator('form.register button[type="submit"]');
        expect(await submit.isDisabled()).toBe(true);
        await page.check('#consent');
        await submit.click();
      };

      await signUp('anya@example.org');
      await page.waitForURL(`${edition.url}/`);
      await page.waitForSelector('.app');
      const stored = await page.evaluate(() => ({
        access: localStorage.getItem('vorenta-access'),
        refresh: localStorage.getItem('vorenta-refresh'),
        user: JSON.parse(localStorage.getItem('vorenta-user') ?? 'null'),
      }));
      expect(stored.refresh).toBeTruthy();
      expect(stored.user).toMatchObject({ name: 'Аня', email: 'anya@example.org' });
      // The stored sign-in is the server's own: it opens the account.
      const me = await fetch(`${sync.url}/api/me`, {
        headers: { Authorization: `Bearer ${stored.access}` },
      });
      expect(me.status).toBe(200);
      // The interface itself knows (past the onboarding a first start shows): the header's
      // person button is lit, and the account window opens on the account, not the sign-in form.
      await page.click('.onb-skip');
      await page.waitForSelector('.icon-btn.signed-in[aria-label="Аккаунт"]');
      await page.click('.icon-btn[aria-label="Аккаунт"]');
      await expect
        .poll(() => page.locator('[data-testid="profile-name"]').textContent())
        .toMatch(/^Аня/);
      expect(await page.locator('[data-testid="sign-in-form"]').count()).toBe(0);

      await signUp('anya@example.org');
      await expect
        .poll(() => page.locator('.auth-error').textContent())
        .toBe('Эта почта уже зарегистрирована');
    } finally {
      await sync.close();
    }
  });

  it('asks for the code mailed to the address on a server that proves it', async () => {
    edition = await serveEditionCopy();
    const sync = await startSyncServer(edition.url, { settings: { VORENTA_MAIL_TEST_MODE: '1' } });
    try {
      const page = await newPage();
      await page.route('http://127.0.0.1:8787/api/**', async (route) => {
        const url = route.request().url().replace('http://127.0.0.1:8787', sync.url);
        await route.fulfill({ response: await route.fetch({ url }) });
      });
      await page.goto(`${edition.url}/landing-en.html`);
      await page.fill('#reg-email', 'mira@example.org');
      await page.fill('#reg-password', 'correct horse');
      await page.check('#consent');
      await page.click('form.register button[type="submit"]');
      // The test server hands the code back instead of mailing it.
      const hint = page.locator('form.register .test-code');
      await hint.waitFor();
      const code = /\d{6}/.exec((await hint.textContent()) ?? '')![0];
      expect(await page.locator('form.register .hint').textContent()).toContain('mira@example.org');
      const confirm = page.locator('form.register button[type="submit"]');
      expect(await confirm.isDisabled()).toBe(true);
      await page.fill('#reg-code', code === '000000' ? '111111' : '000000');
      await confirm.click();
      await expect.poll(() => page.locator('.auth-error').textContent()).toBe('Wrong code');
      await page.fill('#reg-code', code);
      await confirm.click();
      await page.waitForURL(`${edition.url}/`);
      await page.waitForSelector('.app');
      expect(await page.evaluate(() => localStorage.getItem('vorenta-refresh'))).toBeTruthy();
    } finally {
      await sync.close();
    }
  });
});
