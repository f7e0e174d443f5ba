// Accounts against the real sync server: two browser contexts stand for two devices signed into
// one account. They converge on one document, a change made offline on both ends with the one
// merged last winning and the other kept (locally and on the server, restorable), a restore,
// phone sign-in with the server's test code, the profile, and deleting the account without
// losing the habits.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { VorentaDocument } from '@kernel/types';
import { NOW, documentOf, habit, useBrowser, type OpenOptions } from './harness';
import { startSyncServer, type SyncServer } from './syncServer';

const browser = useBrowser();
let server: SyncServer;
/** A phone-only account made as the file starts, for the deletion with a code. */
let phoneAccount: { access: string; refresh: string };
beforeAll(async () => {
  // A number takes its next code at once: the deletion's code follows the sign-in's.
  server = await startSyncServer(browser.origin(), {
    settings: { VORENTA_SMS_RESEND_INTERVAL: '0' },
  });
  const phone = `+7 997 ${String(Date.now()).slice(-7)}`;
  const { testCode } = (await server.call('/api/auth/phone/start', {
    method: 'POST',
    body: { phone },
  })) as { testCode: string };
  phoneAccount = (await server.call('/api/auth/phone/verify', {
    method: 'POST',
    body: { phone, code: testCode },
  })) as { access: string; refresh: string };
});
afterAll(async () => {
  await server?.close();
});

const PASSWORD = 'correct-horse-1';
const MINUTE = 60_000;
let accounts = 0;
const newEmail = () => `user${++accounts}-${Date.now()}@example.com`;

/** A device on the test server; `query` adds to the start page's address. */
async function device(options: OpenOptions = {}): Promise<Page> {
  const page = await browser.open({
    ...options,
    query: `?e2e&server=${encodeURIComponent(server.url)}${options.query ?? ''}`,
  });
  page.on('dialog', (dialog) => void dialog.accept());
  return page;
}

/** A device holding one habit "Вода", last changed at `at`. */
const deviceWithWater = (at: number) =>
  device({
    document: documentOf([habit('water', 0, { name: 'Вода' })]),
    storage: { 'vorenta-updated-at': String(at) },
  });

const testId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);

async function openAccount(page: Page): Promise<void> {
  await page.locator('.header .icon-btn[aria-label="Аккаунт"]').click();
  await testId(page, 'account-window').waitFor();
}

async function closeAccount(page: Page): Promise<void> {
  await page.keyboard.press('Escape');
  await testId(page, 'account-window').waitFor({ state: 'detached' });
}

async function signUp(page: Page, email: string): Promise<void> {
  await openAccount(page);
  await page.locator('input[autocomplete="name"]').fill('Анна');
  await testId(page, 'email').fill(email);
  await testId(page, 'password').fill(PASSWORD);
  await testId(page, 'consent').check();
  await testId(page, 'email-submit').click();
  await testId(page, 'account-screen').waitFor();
}

async function signIn(page: Page, email: string): Promise<void> {
  await openAccount(page);
  await page.getByRole('button', { name: 'Войти', exact: true }).click();
  await testId(page, 'email').fill(email);
  await testId(page, 'password').fill(PASSWORD);
  await testId(page, 'email-submit').click();
  await testId(page, 'account-screen').waitFor();
}

const syncStatus = (page: Page) => testId(page, 'sync-status').textContent();

/** A device with "Вода" signed up to a new account; its document, newer than the empty
 * account, went to the server with the first sync. */
async function firstDevice(): Promise<{ email: string; first: Page }> {
  const email = newEmail();
  const first = await deviceWithWater(NOW.getTime());
  await signUp(first, email);
  await expect.poll(() => syncStatus(first)).toBe('Синхронизировано');
  return { email, first };
}
const toastTexts = (page: Page) => page.locator('.toast').allTextContents();
const signedIn = (page: Page) =>
  page.evaluate(() => localStorage.getItem('vorenta-refresh') !== null);

/** Signs up by phone with the server's test code; gives the number. */
async function signUpByPhone(page: Page): Promise<string> {
  await openAccount(page);
  await page.getByRole('button', { name: 'Телефон', exact: true }).click();
  const phone = `+7 999 ${String(Date.now()).slice(-7)}`;
  await testId(page, 'phone').fill(phone);
  await testId(page, 'consent').check();
  await testId(page, 'phone-get-code').click();
  await testId(page, 'phone-code').fill(await codeIn(page, 'test-code'));
  await testId(page, 'phone-verify').click();
  await testId(page, 'account-screen').waitFor();
  return phone;
}

/** The six digits of a test-code box. */
const codeIn = async (page: Page, id: string) =>
  /\d{6}/.exec((await testId(page, id).textContent()) ?? '')![0];

/** Presses "sync now" in the open account window and waits for the outcome. */
async function syncNow(page: Page): Promise<void> {
  await testId(page, 'sync-now').click();
  await expect.poll(() => syncStatus(page)).toBe('Синхронизировано');
}

const documentOn = (page: Page) =>
  page.evaluate(() => window.vorentaProbe!.store.getDocument()) as Promise<VorentaDocument>;
const waterName = async (page: Page) =>
  (await documentOn(page)).habits.find((h) => h.id === 'water')?.name;
const rename = (page: Page, name: string) =>
  page.evaluate((next) => window.vorentaProbe!.store.updateHabit('water', { name: next }), name);

const habitNames = (data: unknown) =>
  ((data as VorentaDocument | null)?.habits ?? []).map((h) => h.name);

async function serverCopy(page: Page): Promise<{ data: unknown; updatedAt: number }> {
  const token = await page.evaluate(() => localStorage.getItem('vorenta-access'));
  return server.call('/api/sync', { token: token ?? '' }) as Promise<{
    data: unknown;
    updatedAt: number;
  }>;
}

// Two devices, several round trips and a 4 s push each: more than the default 30 s on a busy
// machine.
describe('two devices on one account', { timeout: 120_000 }, () => {
  it('converge on one document through the server', async () => {
    const { email, first } = await firstDevice();
    await closeAccount(first);

    // A check-in a minute later reaches the server 4 s after the tap.
    await first.clock.setFixedTime(NOW.getTime() + MINUTE);
    await first.locator('.habit-card button.check-in').first().click();
    await expect
      .poll(async () => (await serverCopy(first)).updatedAt, { timeout: 10_000 })
      .toBe(NOW.getTime() + MINUTE);

    const second = await device();
    await signIn(second, email);
    await expect.poll(() => documentOn(second)).toEqual(await documentOn(first));
    expect(await second.locator('.habit-card').count()).toBe(1);
    await first.context().close();
    await second.context().close();
  });

  it('keep both sides of an offline conflict: the later wins, the other is restorable', async () => {
    const { email, first } = await firstDevice();
    const second = await device();
    await signIn(second, email);
    await expect.poll(() => waterName(second)).toBe('Вода');

    // Both change the habit while offline; the second device changes it later.
    await first.context().setOffline(true);
    await second.context().setOffline(true);
    await first.clock.setFixedTime(NOW.getTime() + MINUTE);
    await rename(first, 'Вода первого');
    await second.clock.setFixedTime(NOW.getTime() + 2 * MINUTE);
    await rename(second, 'Вода второго');
    // Their pushes fail while offline.
    await expect.poll(() => syncStatus(first), { timeout: 10_000 }).toBe('Ошибка синхронизации');
    await expect.poll(() => syncStatus(second), { timeout: 10_000 }).toBe('Ошибка синхронизации');
    await first.context().setOffline(false);
    await second.context().setOffline(false);

    await syncNow(first); // the server takes the first device's copy
    await syncNow(second); // and then the later one of the second
    await syncNow(first); // which replaces the first device's copy
    expect(await waterName(first)).toBe('Вода второго');

    // The replaced copy is in the first device's local backups…
    await closeAccount(first);
    await first.locator('.header .icon-btn').last().click();
    await expect
      .poll(() => first.locator('[data-testid="backup-row"]').first().textContent())
      .toContain('перед синхронизацией');
    await first.keyboard.press('Escape');

    // …and in the server's history, from where it comes back to both devices.
    await openAccount(first);
    await testId(first, 'server-history-show').click();
    const newest = first.locator('[data-testid="server-copy"]').first();
    await expect.poll(() => newest.textContent()).toContain('привычек: 1');
    await newest.getByRole('button').click();
    await expect.poll(() => waterName(first)).toBe('Вода первого');
    await syncNow(second);
    expect(await waterName(second)).toBe('Вода первого');
    await first.context().close();
    await second.context().close();
  });

  it('sign out on every device: the other device is signed out at its next call', async () => {
    const email = newEmail();
    const first = await device();
    await signUp(first, email);
    const second = await device();
    await signIn(second, email);
    await testId(first, 'sign-out-everywhere').click();
    await testId(first, 'sign-in-form').waitFor();
    expect(await signedIn(first)).toBe(false);
    // The second device's tokens are void: its sync fails and its sign-in is cleared.
    await testId(second, 'sync-now').click();
    await expect.poll(() => syncStatus(second)).toBe('Ошибка синхронизации');
    expect(await signedIn(second)).toBe(false);
    await first.context().close();
    await second.context().close();
  });

  it('a restore wins over an unpushed change here; a later change elsewhere is merged into it', async () => {
    const { email, first } = await firstDevice();
    // A second copy on the server puts the first one into its history.
    await first.clock.setFixedTime(NOW.getTime() + MINUTE);
    await rename(first, 'Вода 2');
    await expect
      .poll(async () => (await serverCopy(first)).updatedAt, { timeout: 10_000 })
      .toBe(NOW.getTime() + MINUTE);
    const second = await device();
    await signIn(second, email);
    await expect.poll(() => waterName(second)).toBe('Вода 2');

    // This device's clock runs a day ahead of the server's, and a change waits for its push
    // when the restore comes: a full sync would push it over the restored copy.
    await testId(first, 'server-history-show').click();
    const oldest = first.locator('[data-testid="server-copy"]').last();
    await oldest.waitFor();
    await first.clock.setFixedTime(Date.now() + 24 * 60 * MINUTE);
    await rename(first, 'Вода завтра');
    await oldest.getByRole('button').click();
    await expect.poll(() => toastTexts(first)).toContain('Копия восстановлена');
    expect(await waterName(first)).toBe('Вода');
    await expect.poll(async () => habitNames((await serverCopy(first)).data)).toEqual(['Вода']);

    // The second device changes later, without having synced: its push meets the restored
    // copy and merges its rename into it; the restored copy waits in the history.
    await second.clock.setFixedTime(Date.now() + 60 * MINUTE);
    await rename(second, 'Вода второго');
    await expect
      .poll(async () => habitNames((await serverCopy(second)).data), { timeout: 10_000 })
      .toEqual(['Вода второго']);
    const token = (await second.evaluate(() => localStorage.getItem('vorenta-access')))!;
    const history = (await server.call('/api/sync/history', { token })) as {
      copies: { id: number }[];
    };
    const newest = (await server.call(`/api/sync/history/${history.copies[0]!.id}`, {
      token,
    })) as { data: unknown };
    expect(habitNames(newest.data)).toEqual(['Вода']);
    await first.context().close();
    await second.context().close();
  });
});

describe('one device', { timeout: 60_000 }, () => {
  it('signs in by phone with the test code', async () => {
    const page = await device();
    await signUpByPhone(page);
    expect(await page.locator('[data-testid="phone-method"] .method-val').textContent()).toMatch(
      /\d{10}/,
    );
    await page.context().close();
  });

  it('links a phone to an e-mail account with the current password', async () => {
    const page = await device();
    await signUp(page, newEmail());
    await testId(page, 'phone-open').click();
    const phone = `+7 998 ${String(Date.now()).slice(-7)}`;
    await testId(page, 'attach-phone').fill(phone);
    await testId(page, 'attach-phone-code').click();
    await testId(page, 'attach-phone-code-input').fill(await codeIn(page, 'attach-test-code'));
    // The code alone is not enough: the save waits for the current password.
    expect(await testId(page, 'attach-phone-save').isDisabled()).toBe(true);
    await testId(page, 'step-up-password').fill(PASSWORD);
    await testId(page, 'attach-phone-save').click();
    await expect
      .poll(() => page.locator('[data-testid="phone-method"] .method-val').textContent())
      .toMatch(/\d{10}/);
    expect(await testId(page, 'phone-open').count()).toBe(0);
    await page.context().close();
  });

  it('finishes or reports a social sign-in return and drops it from the address', async () => {
    const cases = [
      { query: '&oauth_error=email_taken', toast: 'Эта почта уже зарегистрирована с паролем' },
      { query: '&oauth_error=denied', toast: 'Не удалось войти через соцсеть' },
      // A token the server does not know: the renewal is refused and nobody is signed in.
      { query: '&oauth=not-a-token', toast: 'Не удалось войти через соцсеть' },
    ];
    for (const { query, toast } of cases) {
      const page = await device({ query });
      await expect.poll(() => toastTexts(page)).toEqual([expect.stringContaining(toast)]);
      expect(new URL(page.url()).search).toBe('');
      expect(await signedIn(page)).toBe(false);
      await page.context().close();
    }
  });

  it('edits the name and photo, then deletes the account and keeps the habits', async () => {
    const page = await deviceWithWater(NOW.getTime());
    await signUp(page, newEmail());
    await testId(page, 'name-edit').click();
    await testId(page, 'name-input').fill('Анна Каренина');
    await testId(page, 'name-save').click();
    await expect.poll(() => testId(page, 'profile-name').textContent()).toContain('Анна Каренина');

    // A 300 x 200 picture becomes the 192 x 192 JPEG the server keeps.
    const png = await page.evaluate(async () => {
      const canvas = new OffscreenCanvas(300, 200);
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#2d7dd2';
      context.fillRect(0, 0, 300, 200);
      const bytes = new Uint8Array(await (await canvas.convertToBlob()).arrayBuffer());
      return Array.from(bytes);
    });
    // A file that is no picture: the network text, and nothing is sent.
    await testId(page, 'avatar-file').setInputFiles({
      name: 'broken.png',
      mimeType: 'image/png',
      buffer: Buffer.from('not a picture'),
    });
    await expect.poll(() => toastTexts(page)).toContain('Сервер недоступен. Попробуйте позже');
    expect(await page.locator('.avatar img').count()).toBe(0);
    await testId(page, 'avatar-file').setInputFiles({
      name: 'photo.png',
      mimeType: 'image/png',
      buffer: Buffer.from(png),
    });
    const photo = page.locator('.avatar img');
    await photo.waitFor();
    expect(await photo.getAttribute('src')).toMatch(/^data:image\/jpeg;base64,/);
    expect(
      await photo.evaluate((img: HTMLImageElement) => [img.naturalWidth, img.naturalHeight]),
    ).toEqual([192, 192]);
    await testId(page, 'remove-photo').click();
    await page.locator('.avatar img').waitFor({ state: 'detached' });

    await testId(page, 'delete-account').click();
    await testId(page, 'delete-password').fill(PASSWORD);
    await testId(page, 'delete-confirm').click();
    await testId(page, 'sign-in-form').waitFor();
    expect(await page.evaluate(() => localStorage.getItem('vorenta-refresh'))).toBeNull();
    expect(await waterName(page)).toBe('Вода');
    await page.context().close();
  });

  it('changes the sign-in e-mail with the current password', async () => {
    const page = await device();
    await signUp(page, newEmail());
    const next = newEmail();
    await testId(page, 'email-open').click();
    await testId(page, 'attach-email').fill(next);
    await testId(page, 'attach-password').fill('another-horse-2');
    await testId(page, 'step-up-password').fill(PASSWORD);
    await testId(page, 'attach-email-save').click();
    await expect
      .poll(() => page.locator('[data-testid="email-method"] .method-val').textContent())
      .toBe(next);

    await testId(page, 'sign-out').click();
    await testId(page, 'sign-in-form').waitFor();
    await page.getByRole('button', { name: 'Войти', exact: true }).click();
    await testId(page, 'email').fill(next);
    await testId(page, 'password').fill('another-horse-2');
    await testId(page, 'email-submit').click();
    await testId(page, 'account-screen').waitFor();
    await page.context().close();
  });

  it('stays usable with the server down: the status says so', async () => {
    const started = await browser.open({
      query: `?e2e&server=${encodeURIComponent('http://127.0.0.1:9')}`,
      document: documentOf([habit('water', 0, { name: 'Вода' })]),
      storage: { 'vorenta-refresh': 'r', 'vorenta-access': 'a' },
    });
    await openAccount(started);
    // The user cannot be loaded: the sign-in form, and the list still works behind it.
    await testId(started, 'sign-in-form').waitFor();
    await closeAccount(started);
    await started.locator('.habit-card button.check-in').first().click();
    expect(await started.locator('.habit-card').count()).toBe(1);
    await started.context().close();

    // Signed in with the account window open when the server goes away.
    const page = await deviceWithWater(NOW.getTime());
    await signUp(page, newEmail());
    await expect.poll(() => syncStatus(page)).toBe('Синхронизировано');
    await page.route(`${server.url}/**`, (route) => route.abort('connectionrefused'));
    // A change's push fails…
    await page.clock.setFixedTime(NOW.getTime() + MINUTE);
    await rename(page, 'Вода без сети');
    await expect.poll(() => syncStatus(page), { timeout: 10_000 }).toBe('Ошибка синхронизации');
    // …and so does a full sync; the list still takes check-ins.
    await testId(page, 'sync-now').click();
    await expect.poll(() => syncStatus(page)).toBe('Ошибка синхронизации');
    await closeAccount(page);
    await page.locator('.habit-card button.check-in').first().click();
    await expect.poll(() => page.locator('.habit-card button.check-in.done').count()).toBe(1);
    expect(await waterName(page)).toBe('Вода без сети');
    await page.context().close();
  });

  it('deletes a phone-only account with a code sent to its phone', async () => {
    const page = await deviceWithWater(NOW.getTime());
    await page.evaluate(({ access, refresh }) => {
      localStorage.setItem('vorenta-access', access);
      localStorage.setItem('vorenta-refresh', refresh);
    }, phoneAccount);
    await openAccount(page);
    await testId(page, 'account-screen').waitFor();
    await testId(page, 'delete-account').click();
    expect(await testId(page, 'delete-password').count()).toBe(0);
    expect(await testId(page, 'delete-confirm').isDisabled()).toBe(true);
    await testId(page, 'step-up-send').click();
    await testId(page, 'step-up-test-code').waitFor();
    await testId(page, 'step-up-code').fill(await codeIn(page, 'step-up-test-code'));
    await testId(page, 'delete-confirm').click();
    await testId(page, 'sign-in-form').waitFor();
    expect(await signedIn(page)).toBe(false);
    expect(await waterName(page)).toBe('Вода');
    // The server no longer knows the session.
    expect(await server.call('/api/me', { token: phoneAccount.access })).toEqual({
      error: 'invalid_token',
    });
    await page.context().close();
  });
});
