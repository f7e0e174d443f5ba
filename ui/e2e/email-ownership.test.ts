// E-mail ownership against the real sync server with a stand-in mail gateway (a loopback
// receiver in this file): a registration signs in only with the code mailed to its address, a
// stranger's unconfirmed registration of the address keeps nobody out, and a forgotten password
// is reset by a mailed code; in both languages, the mails in the page's.
import { createServer, type Server } from 'node:http';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { textsEn, textsRu, type TranslationTable } from '@kernel/i18n';
import { documentOf, useBrowser } from './harness';
import { startSyncServer, type SyncServer } from './syncServer';

interface Mail {
  to: string;
  subject: string;
  text: string;
}

/** The operator's mail gateway: keeps every message posted to it. */
async function startMailGateway(): Promise<{ url: string; mails: Mail[]; close(): Promise<void> }> {
  const mails: Mail[] = [];
  const server: Server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk: Buffer) => (body += chunk.toString()));
    request.on('end', () => {
      if (request.url === '/send' && request.headers.authorization === 'Bearer mail-token') {
        mails.push(JSON.parse(body) as Mail);
        response.writeHead(200).end('{}');
      } else {
        response.writeHead(403).end();
      }
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}/send`,
    mails,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

const browser = useBrowser();
let server: SyncServer;
let gateway: Awaited<ReturnType<typeof startMailGateway>>;
beforeAll(async () => {
  gateway = await startMailGateway();
  server = await startSyncServer(browser.origin(), {
    settings: {
      VORENTA_MAIL_GATEWAY: gateway.url,
      VORENTA_MAIL_GATEWAY_TOKEN: 'mail-token',
      // A stranger on another network: the test names its address as a proxy would.
      VORENTA_TRUST_FORWARDED_FOR: '1',
      VORENTA_SMS_TEST_MODE: '1',
    },
  });
});
afterAll(async () => {
  await server?.close();
  await gateway?.close();
});

const LANGUAGES: Array<[string, TranslationTable, string]> = [
  ['ru', textsRu, 'Ворента'],
  ['en', textsEn, 'Vorenta'],
];
let addresses = 0;
const newAddress = () => `owner${++addresses}-${Date.now()}@example.org`;

/** The code of the newest mail to `to`, once one has come after the first `seen`. */
async function codeMailedTo(to: string, seen = 0): Promise<{ code: string; mail: Mail }> {
  await expect
    .poll(() => gateway.mails.filter((mail) => mail.to === to).length)
    .toBeGreaterThan(seen);
  const mail = gateway.mails.filter((sent) => sent.to === to).at(-1)!;
  return { code: /\d{6}/.exec(mail.subject)![0], mail };
}

const testId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);

async function device(lang: string): Promise<Page> {
  return browser.open({
    document: documentOf([], { lang }),
    query: `?e2e&server=${encodeURIComponent(server.url)}`,
  });
}

async function openAccount(page: Page, t: TranslationTable): Promise<void> {
  await page.locator(`.header .icon-btn[aria-label="${t.account}"]`).click();
  await testId(page, 'account-window').waitFor();
}

/** Fills the registration form and sends it. */
async function register(page: Page, t: TranslationTable, email: string): Promise<void> {
  await openAccount(page, t);
  await testId(page, 'email').fill(email);
  await testId(page, 'password').fill('correct horse');
  await testId(page, 'consent').check();
  await testId(page, 'email-submit').click();
}

/** A request as a client on another network, whose address a proxy would name. */
const callFrom = (address: string, path: string, body: unknown) =>
  server.call(path, { method: 'POST', body, headers: { 'X-Forwarded-For': address } });

const login = (email: string, password: string) =>
  server.call('/api/auth/login', { method: 'POST', body: { email, password } });

describe('registration on a server with a mail gateway', { timeout: 60_000 }, () => {
  it.each(LANGUAGES)(
    'signs in only with the code mailed to the address (%s)',
    async (lang, t, brand) => {
      const email = newAddress();
      const page = await device(lang);
      await register(page, t, email);
      await testId(page, 'email-code-step').waitFor();
      expect(await testId(page, 'email-code-step').textContent()).toContain(email);
      expect(await testId(page, 'test-code').count()).toBe(0);
      // No account before the code comes back.
      expect(await login(email, 'correct horse')).toEqual({ error: 'bad_credentials' });

      const { code, mail } = await codeMailedTo(email);
      expect(mail.subject.startsWith(brand)).toBe(true);
      await testId(page, 'email-code').fill(code === '000000' ? '111111' : '000000');
      await testId(page, 'email-confirm').click();
      await expect
        .poll(() => page.locator('[role="alert"]').textContent())
        .toBe(t.authErrorWrongCode);
      await testId(page, 'email-code').fill(code);
      await testId(page, 'email-confirm').click();
      await testId(page, 'account-screen').waitFor();
      expect(await login(email, 'correct horse')).toHaveProperty('access');
      await page.context().close();
    },
  );

  it("keeps nobody out with a stranger's unconfirmed registration of the address", async () => {
    const email = newAddress();
    const squat = await callFrom('203.0.113.9', '/api/auth/register', {
      email,
      password: 'squatter horse',
    });
    expect(squat).toHaveProperty('registration');
    // The code went to the owner's mailbox; the stranger cannot sign in.
    await codeMailedTo(email);
    expect(await login(email, 'squatter horse')).toEqual({ error: 'bad_credentials' });

    const page = await device('ru');
    await register(page, textsRu, email);
    const { code } = await codeMailedTo(email, 1);
    await testId(page, 'email-code').fill(code);
    await testId(page, 'email-confirm').click();
    await testId(page, 'account-screen').waitFor();
    // The account is hers: her password opens it, the stranger's never will.
    expect(await login(email, 'correct horse')).toHaveProperty('access');
    expect(await login(email, 'squatter horse')).toEqual({ error: 'bad_credentials' });
    await page.context().close();
  });
});

describe('a forgotten password', { timeout: 60_000 }, () => {
  it.each(LANGUAGES)(
    'is reset by the mailed code, ending the old sessions (%s)',
    async (lang, t, brand) => {
      const email = newAddress();
      // The account was made on another device, on another network.
      const elsewhere = '198.51.100.20';
      const { registration } = (await callFrom(elsewhere, '/api/auth/register', {
        email,
        password: 'old horse!',
      })) as { registration: string };
      const before = (await callFrom(elsewhere, '/api/auth/register/confirm', {
        registration,
        code: (await codeMailedTo(email)).code,
      })) as { refresh: string };

      const page = await device(lang);
      await openAccount(page, t);
      await page.getByRole('button', { name: t.signIn, exact: true }).click();
      await testId(page, 'email').fill(email);
      await testId(page, 'forgot-password').click();
      expect(await testId(page, 'reset-email').inputValue()).toBe(email);
      await testId(page, 'reset-send').click();
      await testId(page, 'reset-code').waitFor();
      const { code, mail } = await codeMailedTo(email, 1);
      expect(mail.subject.startsWith(brand)).toBe(true);
      await testId(page, 'reset-code').fill(code);
      await testId(page, 'reset-password').fill('new horse!');
      await testId(page, 'reset-save').click();
      await testId(page, 'account-screen').waitFor();
      expect(await page.locator('.toast').allTextContents()).toContain(t.resetDone);

      expect(await login(email, 'old horse!')).toEqual({ error: 'bad_credentials' });
      expect(await login(email, 'new horse!')).toHaveProperty('access');
      expect(
        await server.call('/api/auth/refresh', {
          method: 'POST',
          body: { refresh: before.refresh },
        }),
      ).toEqual({ error: 'invalid_token' });
      await page.context().close();
    },
  );
});
