// Two devices (two browser contexts) on one account against the real sync server: every
// check-in made on either ends up on the server and on both once they have synced, whatever
// order their pushes meet the server in, through offline spells, a clock behind, a push the
// server failed and a restart. With a PostgreSQL at hand (VORENTA_TEST_POSTGRESQL, as
// scripts/with-postgresql gives) the same cases run on it too.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { VorentaDocument } from '@kernel/types';
import { NOW, TODAY, documentOf, habit, useBrowser } from './harness';
import { startSyncServer, type SyncServer } from './syncServer';

const browser = useBrowser();
const MINUTE = 60_000;
/** The sync engine's wait after the last change of a burst. */
const PUSH_DELAY_MS = 4000;
const HABITS = 12;
const PASSWORD = 'correct-horse-1';

const backends: [string, string | undefined][] = [
  ['SQLite', undefined],
  ...(process.env.VORENTA_TEST_POSTGRESQL
    ? [['PostgreSQL', process.env.VORENTA_TEST_POSTGRESQL] as [string, string]]
    : []),
];

/** The habits checked in today in a document. */
function checkedToday(document: unknown): string[] {
  const { habits, entries } = (document ?? { habits: [], entries: {} }) as VorentaDocument;
  return habits
    .filter((h) => (entries[h.id]?.[TODAY]?.value ?? 0) >= 1)
    .map((h) => h.id)
    .sort();
}

const ids = (...indexes: number[]) => indexes.map((i) => `h${String(i).padStart(2, '0')}`).sort();

describe.each(backends)('two devices on %s', (_, database) => {
  let server: SyncServer;
  beforeAll(async () => {
    server = await startSyncServer(browser.origin(), { database });
  });
  afterAll(async () => {
    await server?.close();
  });

  let accounts = 0;
  interface Device {
    page: Page;
    /** Checks in habit `i` (its card's round button) and lets the push timer run out. */
    checkIn(i: number): Promise<void>;
    /** What the device's store holds checked in today. */
    checked(): Promise<string[]>;
    /** "Синхронизировать" in the account window, until it reports an outcome. */
    syncNow(): Promise<string>;
    /** Pushes that got no answer (offline) so far. */
    failedPushes(): number;
  }

  /** A device signed into the account; the first one holds the habits. */
  async function device(
    session: { access: string; refresh: string; user: unknown },
    options: { habits?: boolean; now?: Date } = {},
  ): Promise<Device> {
    const now = options.now ?? NOW;
    const habits = [...Array(HABITS)].map((_, i) =>
      habit(ids(i)[0]!, i, { name: `Привычка ${i + 1}` }),
    );
    const page = await browser.open({
      query: `?e2e&server=${encodeURIComponent(server.url)}`,
      now,
      // Fake timers, so a test runs the 4 s push timer out instead of waiting for it; the
      // harness fixes the time at first.
      beforeLoad: (p) => p.clock.install({ time: now }),
      ...(options.habits
        ? { document: documentOf(habits), storage: tokens(session, now.getTime() - MINUTE) }
        : { storage: tokens(session) }),
    });
    // From here on the device's clock moves: on by the push delay with every check-in.
    await page.clock.setSystemTime(now);
    let failedPushes = 0;
    page.on('requestfailed', (request) => {
      if (request.method() === 'PUT' && request.url() === `${server.url}/api/sync`) {
        failedPushes += 1;
      }
    });
    const testId = (id: string) => page.locator(`[data-testid="${id}"]`);
    return {
      page,
      async checkIn(i) {
        await page.locator('.habit-card').nth(i).locator('button.check-in').click();
        await page.clock.runFor(PUSH_DELAY_MS);
      },
      failedPushes: () => failedPushes,
      checked: async () =>
        checkedToday(await page.evaluate(() => window.vorentaProbe!.store.getDocument())),
      async syncNow() {
        if ((await testId('account-window').count()) === 0) {
          await page.locator('.header .icon-btn[aria-label="Аккаунт"]').click();
        }
        // Once its pull is answered the status says "syncing" until the outcome.
        const pulled = page.waitForResponse(
          (r) => r.url() === `${server.url}/api/sync` && r.request().method() === 'GET',
        );
        await testId('sync-now').click();
        await pulled;
        let status = '';
        await expect
          .poll(async () => (status = (await testId('sync-status').textContent()) ?? ''))
          .toMatch(/^(Синхронизировано|Объединено с копией на сервере|Ошибка синхронизации)$/);
        return status;
      },
    };
  }

  /** The sign-in kept in local storage, and a stamp for a document stored with it. */
  function tokens(
    session: { access: string; refresh: string; user: unknown },
    stamp?: number,
  ): Record<string, string> {
    return {
      'vorenta-access': session.access,
      'vorenta-refresh': session.refresh,
      'vorenta-user': JSON.stringify(session.user),
      ...(stamp === undefined ? {} : { 'vorenta-updated-at': String(stamp) }),
    };
  }

  const serverChecked = async (session: { access: string }) =>
    checkedToday(((await server.call('/api/sync', { token: session.access })) as Copy).data);
  interface Copy {
    data: unknown;
    updatedAt: number;
  }

  /**
   * An account with two devices that both hold the first copy: A's habits, pushed at its start
   * and taken by B at its own. B's clock may differ.
   */
  async function twoDevices(bNow?: Date) {
    const email = `two-${++accounts}-${Date.now()}@example.com`;
    const sessionA = (await server.call('/api/auth/register', {
      method: 'POST',
      body: { email, password: PASSWORD },
    })) as { access: string; refresh: string; user: unknown };
    const sessionB = (await server.call('/api/auth/login', {
      method: 'POST',
      body: { email, password: PASSWORD },
    })) as { access: string; refresh: string; user: unknown };
    const a = await device(sessionA, { habits: true });
    await expect
      .poll(async () => ((await server.call('/api/sync', { token: sessionA.access })) as Copy).data)
      .not.toBeNull();
    const b = await device(sessionB, { now: bNow });
    await expect.poll(() => b.page.locator('.habit-card').count()).toBe(HABITS);
    return { a, b, onServer: () => serverChecked(sessionA) };
  }

  /** Both devices sync; then the server and both hold exactly `expected`. */
  async function expectEverywhere(
    { a, b, onServer }: Awaited<ReturnType<typeof twoDevices>>,
    expected: string[],
  ) {
    expect(await a.syncNow()).not.toBe('Ошибка синхронизации');
    expect(await b.syncNow()).not.toBe('Ошибка синхронизации');
    expect(await onServer()).toEqual(expected);
    expect(await a.checked()).toEqual(expected);
    expect(await b.checked()).toEqual(expected);
    await a.page.context().close();
    await b.page.context().close();
  }

  it('alternating check-ins online, each pushed before the other device pulled', async () => {
    const devices = await twoDevices();
    const { a, b, onServer } = devices;
    for (let i = 0; i < 10; i += 1) {
      await (i % 2 === 0 ? a : b).checkIn(i);
      // Acknowledged: the server holds it before the other device checks in.
      await expect.poll(onServer).toContain(ids(i)[0]);
    }
    await expectEverywhere(devices, ids(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
  });

  it('A offline makes six, B online five, then A changes once more', async () => {
    const devices = await twoDevices();
    const { a, b, onServer } = devices;
    await a.page.context().setOffline(true);
    for (const i of [0, 1, 2, 3, 4, 5]) await a.checkIn(i);
    await expect.poll(() => a.failedPushes()).toBe(6);
    for (const i of [6, 7, 8, 9, 10]) await b.checkIn(i);
    await expect.poll(onServer).toEqual(ids(6, 7, 8, 9, 10));
    await a.page.context().setOffline(false);
    await a.checkIn(11);
    await expect.poll(onServer).toHaveLength(12);
    await expectEverywhere(devices, ids(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
  });

  it('A offline makes five, then presses "Синхронизировать"', async () => {
    const devices = await twoDevices();
    const { a, b, onServer } = devices;
    for (const i of [5, 6, 7, 8, 9]) await b.checkIn(i);
    await expect.poll(onServer).toEqual(ids(5, 6, 7, 8, 9));
    await a.page.context().setOffline(true);
    for (const i of [0, 1, 2, 3, 4]) await a.checkIn(i);
    // Each check-in's push has failed before the device is back online.
    await expect.poll(() => a.failedPushes()).toBe(5);
    await a.page.context().setOffline(false);
    const status = await a.syncNow();
    expect(await onServer()).toEqual(ids(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
    expect(status).toBe('Объединено с копией на сервере');
    await expectEverywhere(devices, ids(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
  });

  it("B's clock ten minutes behind", async () => {
    const devices = await twoDevices(new Date(NOW.getTime() - 10 * MINUTE));
    const { a, b, onServer } = devices;
    for (let i = 0; i < 6; i += 1) {
      await (i % 2 === 0 ? a : b).checkIn(i);
      await expect.poll(onServer).toContain(ids(i)[0]);
    }
    await expectEverywhere(devices, ids(0, 1, 2, 3, 4, 5));
  });

  it('a push the server failed, then B checks in and A restarts', async () => {
    const devices = await twoDevices();
    const { a, b, onServer } = devices;
    let failed = false;
    await a.page.route(`${server.url}/api/sync`, async (route) => {
      if (failed || route.request().method() !== 'PUT') return route.continue();
      failed = true;
      await route.fulfill({
        status: 500,
        contentType: 'application/json',
        headers: { 'Access-Control-Allow-Origin': browser.origin() },
        body: '{"error":"internal_error"}',
      });
    });
    await a.checkIn(0);
    await expect.poll(() => failed).toBe(true);
    await b.checkIn(1);
    await expect.poll(onServer).toEqual(ids(1));
    // The page closes and opens again: the check-in is only in its local storage.
    await a.page.reload();
    await a.page.waitForSelector('.app');
    await expect.poll(onServer).toEqual(ids(0, 1));
    await expectEverywhere(devices, ids(0, 1));
  });
});
