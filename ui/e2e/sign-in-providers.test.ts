// The messenger bot and the social providers against the real sync server, which talks to fakes
// of the Bot API and of VK ID, Yandex and Google on loopback: the bot's sign-in confirmed by the
// button of its question, bound to the page that asked (by its secret, or on the server's own
// origin by a cookie), with the form's polling and its silent end; each provider's redirect
// through this window back to a clean start page, with the page's PKCE verifier; the e-mail of
// a password account refused, buttons dimmed on a server without providers, and the
// confirmation an account of the bot or a provider alone gives for its deletion.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fill, textsFor } from '@kernel/i18n';
import { fileURLToPath } from 'node:url';
import { NOW, useBrowser } from './harness';
import { startSyncServer, type ProviderName, type SyncServer } from './syncServer';

const t = textsFor('ru');
const browser = useBrowser();
/** The bot and the three providers, with the server's usual five minutes for a proof. */
let server: SyncServer;
/** Neither the bot nor a provider. */
let bare: SyncServer;
/** The providers, with no confirmation recent enough to stand as the proof. */
let strict: SyncServer;
/** The bot and the providers, serving the interface itself: pages on its own origin. */
let withPages: SyncServer;
beforeAll(async () => {
  const pages = fileURLToPath(new URL('../../build/ui-e2e', import.meta.url));
  [server, bare, strict, withPages] = await Promise.all([
    startSyncServer(browser.origin(), { fakeProviders: true }),
    startSyncServer(browser.origin()),
    startSyncServer(browser.origin(), {
      fakeProviders: true,
      settings: { VORENTA_RECENT_SIGN_IN: '0' },
    }),
    startSyncServer(browser.origin(), {
      fakeProviders: true,
      settings: { VORENTA_WEB_ROOT: pages },
    }),
  ]);
});
afterAll(async () => {
  await Promise.all([server?.close(), bare?.close(), strict?.close(), withPages?.close()]);
});

const PROVIDERS: ReadonlyArray<{ id: ProviderName; name: string }> = [
  { id: 'vk', name: 'ВКонтакте' },
  { id: 'yandex', name: 'Яндекс' },
  { id: 'google', name: 'Google' },
];

const testId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);
const toastTexts = (page: Page) => page.locator('.toast').allTextContents();
const stored = (page: Page, key: string) =>
  page.evaluate((name) => localStorage.getItem(name), key);

/** A device of `on`, with its account window open on the sign-in form and the server's answer
 * of what it offers arrived; its page served by `pagesFrom` when given. */
async function signInForm(on: SyncServer, pagesFrom?: SyncServer): Promise<Page> {
  const page = await browser.open({
    query: `?e2e&server=${encodeURIComponent(on.url)}`,
    origin: pagesFrom?.url,
  });
  // The messenger's own site is not part of the test.
  await page
    .context()
    .route('https://t.me/**', (route) =>
      route.fulfill({ contentType: 'text/html', body: '<title>bot</title>' }),
    );
  const options = page.waitForResponse((answer) => answer.url() === `${on.url}/api/auth/oauth`);
  await page.locator('.header .icon-btn[aria-label="Аккаунт"]').click();
  await testId(page, 'sign-in-form').waitFor();
  await options;
  return page;
}

/** Presses the bot button; gives the token of the bot address the page opened. */
async function pressBotButton(page: Page): Promise<string> {
  const opened = page.waitForEvent('popup');
  await page.locator('.tg-btn').click();
  const popup = await opened;
  await popup.waitForURL(/^https:\/\/t\.me\//);
  const address = new URL(popup.url());
  await popup.close();
  expect(address.pathname).toBe('/vorenta_fake_bot');
  return address.searchParams.get('start')!;
}

/** The bot's button is back, and nothing was said about why. */
async function waitedSilently(page: Page): Promise<void> {
  const button = page.locator('.tg-btn');
  await expect.poll(() => button.isDisabled(), { timeout: 10_000 }).toBe(false);
  expect(await button.textContent()).toBe(`✈ ${t.tgSignIn} · ${t.tgFree}`);
  expect(await page.locator('.auth-error').count()).toBe(0);
  expect(await toastTexts(page)).toEqual([]);
  expect(await stored(page, 'vorenta-refresh')).toBeNull();
}

/** Signs in through the provider's pages, as a user who presses its button. */
async function signInThrough(page: Page, on: SyncServer, provider: ProviderName, email: string) {
  await on.fakes!.setUser(provider, { subject: `${provider}-${email}`, email, name: 'Анна Соц' });
  await testId(page, `oauth-${provider}`).click();
  await testId(page, 'account-screen').waitFor({ timeout: 15_000 });
}

let accounts = 0;
const newEmail = () => `social${++accounts}-${Date.now()}@example.org`;

/** The bot's last question about a sign-in, once it has asked one. */
async function botQuestion(on: SyncServer): Promise<string> {
  const asked = async () =>
    (await on.fakes!.botMessages()).filter((text) => text.includes('Вход в')).at(-1) ?? '';
  await expect.poll(asked, { timeout: 10_000 }).not.toBe('');
  return asked();
}

describe('the messenger bot', { timeout: 60_000 }, () => {
  it('asks on Start, naming the device, and signs in only on its button', async () => {
    const page = await signInForm(server);
    const token = await pressBotButton(page);
    expect(await page.locator('.tg-btn').textContent()).toBe(t.tgWaiting);
    const user = { userId: 4201, firstName: 'Анна', userName: 'anna_tg' };
    await server.fakes!.startBot(token, user);
    expect(await botQuestion(server)).toContain('Chrome, Linux');
    // Start alone: the form's next check is still pending, and nobody is signed in.
    const check = await page.waitForResponse((answer) =>
      answer.url().endsWith('/api/auth/telegram/check'),
    );
    expect(await check.json()).toEqual({ pending: true });
    expect(await page.locator('.tg-btn').isDisabled()).toBe(true);
    expect(await stored(page, 'vorenta-refresh')).toBeNull();
    await server.fakes!.pressBot(user.userId);
    // The form's next check finds the confirmation.
    await testId(page, 'account-screen').waitFor({ timeout: 15_000 });
    expect(await testId(page, 'profile-name').textContent()).toContain('Анна');
    expect(await page.locator('.profile-id').textContent()).toBe('@anna_tg');
    await expect.poll(() => testId(page, 'sync-status').textContent()).toBe(t.syncStatusOk);
    await page.context().close();
  });

  // Whoever got hold of the token (it travels in the bot's link) checks it in vain.
  it('answers only the page that asked, not another browser holding its token', async () => {
    const page = await signInForm(server);
    const token = await pressBotButton(page);
    await server.fakes!.confirmBot(token, { userId: 4202, firstName: 'Борис' });
    const other = await signInForm(server);
    const elsewhere = (await other.evaluate(
      async ([base, asked]) =>
        (
          await fetch(`${base}/api/auth/telegram/check`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ token: asked }),
          })
        ).json(),
      [server.url, token],
    )) as Record<string, unknown>;
    expect(elsewhere).toEqual({ error: 'code_expired' });
    await other.context().close();
    await testId(page, 'account-screen').waitFor({ timeout: 15_000 });
    expect(await testId(page, 'profile-name').textContent()).toContain('Борис');
    await page.context().close();
  });

  it("binds the token to an HttpOnly cookie on the server's own origin", async () => {
    const page = await signInForm(withPages, withPages);
    expect(new URL(page.url()).origin).toBe(withPages.url);
    const starts: string[] = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/api/auth/telegram/start')) starts.push(request.postData() ?? '');
    });
    const token = await pressBotButton(page);
    // No secret of the page's own: the cookie, out of the page's reach, binds it.
    expect(starts).toEqual(['']);
    expect(await page.evaluate(() => document.cookie)).toBe('');
    const cookies = await page.context().cookies();
    expect(cookies.map((cookie) => [cookie.name, cookie.httpOnly, cookie.sameSite])).toEqual([
      ['vorenta_bot_sign_in', true, 'Strict'],
    ]);
    await withPages.fakes!.confirmBot(token, { userId: 4203, firstName: 'Вера' });
    await testId(page, 'account-screen').waitFor({ timeout: 15_000 });
    expect(await testId(page, 'profile-name').textContent()).toContain('Вера');
    await page.context().close();
  });

  it('ends the waiting silently after three minutes without a confirmation', async () => {
    const page = await signInForm(server);
    await pressBotButton(page);
    await page.clock.setFixedTime(NOW.getTime() + 181_000);
    await waitedSilently(page);
    await page.context().close();
  });
});

describe('social providers', { timeout: 60_000 }, () => {
  it('are dimmed on a server that offers none, and each says so when pressed', async () => {
    const page = await signInForm(bare);
    expect(await page.locator('.tg-btn').count()).toBe(0);
    for (const { id, name } of PROVIDERS) {
      const button = testId(page, `oauth-${id}`);
      expect(await button.getAttribute('class')).toBe(`oauth-btn ${id} off`);
      // Dimmed, not disabled: a press says why.
      await button.click({ force: true });
      await expect
        .poll(() => toastTexts(page))
        .toContain(fill(t.oauthNotConfigured, { provider: name }));
    }
    expect(new URL(page.url()).origin).toBe(browser.origin());
    await page.context().close();
  });

  it.each(PROVIDERS)(
    '$name signs in through its pages in this window, back on a clean start page',
    async ({ id }) => {
      const page = await signInForm(server);
      await page.locator('.tg-btn').waitFor();
      const button = testId(page, `oauth-${id}`);
      expect(await button.getAttribute('class')).toBe(`oauth-btn ${id}`);
      expect(await button.getAttribute('aria-disabled')).toBeNull();
      const email = newEmail();
      await signInThrough(page, server, id, email);
      expect(await toastTexts(page)).toContain(t.oauthWelcome);
      expect(page.url()).toBe(`${browser.origin()}/`);
      // The verifier proved the page's own sign-in and is gone.
      expect(
        await page.evaluate(() => sessionStorage.getItem('vorenta-sign-in-verifier')),
      ).toBeNull();
      expect(await testId(page, 'profile-name').textContent()).toContain('Анна Соц');
      expect(await page.locator('.profile-id').textContent()).toBe(email);
      // The handed-back token was renewed into a pair of the page's own.
      const access = await stored(page, 'vorenta-access');
      expect(await server.call('/api/me', { token: access! })).toMatchObject({ email });
      await expect.poll(() => testId(page, 'sync-status').textContent()).toBe(t.syncStatusOk);
      await page.context().close();
    },
  );

  it('refuses the e-mail of an account with a password, and says so', async () => {
    const email = newEmail();
    await server.call('/api/auth/register', {
      method: 'POST',
      body: { email, password: 'correct-horse-1' },
    });
    const page = await signInForm(server);
    await server.fakes!.setUser('google', { subject: 'google-taken', email, name: 'Чужой' });
    await testId(page, 'oauth-google').click();
    await expect.poll(() => toastTexts(page), { timeout: 15_000 }).toEqual([t.oauthEmailTaken]);
    expect(page.url()).toBe(`${browser.origin()}/`);
    expect(await stored(page, 'vorenta-refresh')).toBeNull();
    await page.context().close();
  });
});

describe('an account of the bot or a provider alone', { timeout: 60_000 }, () => {
  it('is deleted after signing in at its provider again', async () => {
    const page = await signInForm(server);
    await signInThrough(page, server, 'yandex', newEmail());
    const access = (await stored(page, 'vorenta-access'))!;
    await testId(page, 'delete-account').click();
    expect(await testId(page, 'delete-password').count()).toBe(0);
    expect(await testId(page, 'delete-confirm').isDisabled()).toBe(true);
    // Through the provider's pages and back to a clean start page, the window open again.
    await testId(page, 'step-up-confirm').click();
    await expect.poll(() => toastTexts(page), { timeout: 15_000 }).toContain(t.stepUpDone);
    expect(page.url()).toBe(`${browser.origin()}/`);
    await testId(page, 'delete-account').click();
    await testId(page, 'delete-confirm').click();
    await testId(page, 'sign-in-form').waitFor();
    expect(await server.call('/api/me', { token: access })).toEqual({ error: 'invalid_token' });
    await page.context().close();
  });

  it('is deleted after a press in the messenger', async () => {
    const page = await signInForm(server);
    const token = await pressBotButton(page);
    await server.fakes!.confirmBot(token, { userId: 4210, firstName: 'Галина' });
    await testId(page, 'account-screen').waitFor({ timeout: 15_000 });
    const access = (await stored(page, 'vorenta-access'))!;
    await testId(page, 'delete-account').click();
    await testId(page, 'step-up-confirm').click();
    await expect.poll(() => testId(page, 'step-up-hint').textContent()).toBe(t.stepUpTelegramSent);
    await expect
      .poll(async () => (await server.fakes!.botMessages()).at(-1), { timeout: 10_000 })
      .toContain('удаление аккаунта');
    await server.fakes!.pressBot(4210);
    await expect
      .poll(async () => (await server.fakes!.botMessages()).at(-1), { timeout: 10_000 })
      .toContain('Подтверждено');
    await testId(page, 'delete-confirm').click();
    await testId(page, 'sign-in-form').waitFor();
    expect(await server.call('/api/me', { token: access })).toEqual({ error: 'invalid_token' });
    await page.context().close();
  });

  it('asks to confirm again once its confirmation is no longer recent', async () => {
    const page = await signInForm(strict);
    await signInThrough(page, strict, 'vk', newEmail());
    await testId(page, 'delete-account').click();
    await testId(page, 'step-up-confirm').click();
    await expect.poll(() => toastTexts(page), { timeout: 15_000 }).toContain(t.stepUpDone);
    // This server takes no confirmation as recent, so the one just made is already too old.
    await testId(page, 'delete-account').click();
    await testId(page, 'delete-confirm').click();
    await expect.poll(() => toastTexts(page)).toContain(t.authErrorStepUpExpired);
    // Nothing was deleted, and this device is still signed in.
    expect(await testId(page, 'account-screen').count()).toBe(1);
    const access = (await stored(page, 'vorenta-access'))!;
    expect(await strict.call('/api/me', { token: access })).toHaveProperty('email');
    await page.context().close();
  });
});
