// Accounts against the real sync server: two browser contexts stand for two devices signed into
// one account. They converge on one document, a change made offline on both ends with the later
// one winning and the other kept (locally and on the server, restorable), phone sign-in with the
// server's test code, the profile, and deleting the account without losing the habits.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { VorentaDocument } from '@kernel/types';
import { NOW, documentOf, habit, useBrowser, type OpenOptions } from './harness';
import { startSyncServer, type SyncServer } from './syncServer';

const browser = useBrowser();
let server: SyncServer;
beforeAll(async () => {
  server = await startSyncServer(browser.origin());
});
afterAll(async () => {
  await server?.close();
});

const PASSWORD = 'correct-horse-1';
const MINUTE = 60_000;
let accounts = 0;
const newEmail = () => `user${++accounts}-${Date.now()}@example.com`;

async function device(options: OpenOptions = {}): Promise<Page> {
  const page = await browser.open({
    ...options,
    query: `?e2e&server=${encodeURIComponent(server.url)}`,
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
    const email = newEmail();
    const first = await deviceWithWater(NOW.getTime());
    await signUp(first, email);
    // The device's document was newer than the empty account, so the first sync sent it.
    await expect.poll(() => syncStatus(first)).toBe('Синхронизировано');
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
    const email = newEmail();
    const first = await deviceWithWater(NOW.getTime());
    await signUp(first, email);
    await expect.poll(() => syncStatus(first)).toBe('Синхронизировано');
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
});

describe('one device', { timeout: 60_000 }, () => {
  it('signs in by phone with the test code', async () => {
    const page = await device();
    await openAccount(page);
    await page.getByRole('button', { name: 'Телефон', exact: true }).click();
    const phone = `+7 999 ${String(Date.now()).slice(-7)}`;
    await testId(page, 'phone').fill(phone);
    await testId(page, 'consent').check();
    await testId(page, 'phone-get-code').click();
    const code = /\d{6}/.exec((await testId(page, 'test-code').textContent()) ?? '')![0];
    await testId(page, 'phone-code').fill(code);
    await testId(page, 'phone-verify').click();
    await testId(page, 'account-screen').waitFor();
    expect(await page.locator('[data-testid="phone-method"] .method-val').textContent()).toMatch(
      /\d{10}/,
    );
    await page.context().close();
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
    const page = await browser.open({
      query: `?e2e&server=${encodeURIComponent('http://127.0.0.1:9')}`,
      document: documentOf([habit('water', 0, { name: 'Вода' })]),
      storage: { 'vorenta-refresh': 'r', 'vorenta-access': 'a' },
    });
    await openAccount(page);
    // The user cannot be loaded: the sign-in form, and the list still works behind it.
    await testId(page, 'sign-in-form').waitFor();
    await closeAccount(page);
    await page.locator('.habit-card button.check-in').first().click();
    expect(await page.locator('.habit-card').count()).toBe(1);
    await page.context().close();
  });
});
