// Takes screenshots of the built interface for the docs, with the clock fixed and motion
// reduced (every animation at its resting state): the main list and the overview on the demo
// document, and the onboarding, in every theme and language, narrow and wide; the account
// window (the sign-in form's steps, and signed in) in the dark and light themes, against a
// stand-in sync server that answers in the page's own network layer; the dialog after a damaged
// store.
// Usage: node scripts/screenshots.mjs OUTDIR
import { mkdirSync } from 'node:fs';
import { launchChromium } from './lib/chromium.mjs';
import { serveDist } from './lib/serve-dist.mjs';
import { storedDocumentText } from './lib/stored-document.mjs';

const out = process.argv[2] ?? 'build/screenshots';
mkdirSync(out, { recursive: true });
const server = await serveDist('dist');
const browser = await launchChromium();
const shots = [];

/** A page whose stored document has the given theme and language, opened at `query`. */
async function openWith(theme, lang, width, query) {
  const context = await browser.newContext({
    viewport: { width, height: 900 },
    reducedMotion: 'reduce',
  });
  const page = await context.newPage();
  await page.clock.setFixedTime(new Date('2025-06-11T10:00:00'));
  await page.goto(`${server.url}/${query}`);
  await page.waitForSelector('.app');
  const stored = await page.evaluate(storedDocumentText);
  await page.evaluate(
    ([t, l, stored]) => {
      const data = stored ? JSON.parse(stored) : { version: 1, habits: [], entries: {} };
      data.settings = { ...data.settings, theme: t, lang: l };
      // Stored the old way, which the next load reads first.
      localStorage.setItem('vorenta-data-v1', JSON.stringify(data));
    },
    [theme, lang, stored],
  );
  await page.goto(`${server.url}/`);
  await page.waitForSelector('.app');
  return page;
}

async function shoot(page, name) {
  await page.waitForTimeout(300);
  const file = `${out}/${name}.png`;
  await page.screenshot({ path: file });
  shots.push(file);
}

for (const theme of ['dark', 'light', 'amoled']) {
  for (const lang of ['ru', 'en']) {
    for (const width of [400, 1000]) {
      const variant = `${theme}-${lang}-${width}`;
      const demo = await openWith(theme, lang, width, '?demo');
      await shoot(demo, `main-${variant}`);
      await demo.click('.whale-chip');
      await shoot(demo, `overview-${variant}`);
      await demo.context().close();

      // A first start: no demo, so the onboarding's flag is not set.
      const first = await openWith(theme, lang, width, '');
      const steps = variant === 'dark-ru-1000' || variant === 'light-en-400' ? 5 : 1;
      for (let step = 1; step <= steps; step += 1) {
        await first.click(`.onb-dot[aria-label="${step}"]`);
        await shoot(first, `onboarding${step}-${variant}`);
      }
      await first.context().close();
    }
  }
}
// The stand-in sync server's answers, by method and path; the build's server address is kept.
const ACCOUNT_USER = {
  ru: { name: 'Анна Смирнова', email: 'anna@example.com' },
  en: { name: 'Anna Smith', email: 'anna@example.com' },
};
function syncAnswers(lang) {
  const user = {
    ...ACCOUNT_USER[lang],
    contactEmail: ACCOUNT_USER[lang].email,
    phone: null,
    avatar: null,
    since: '2025-03-02T09:30:00.000Z',
  };
  return {
    'GET /api/auth/oauth': {
      providers: { vk: false, yandex: false, google: false },
      telegram: true,
    },
    'POST /api/auth/phone/start': { ok: true, testCode: '483920' },
    'GET /api/me': user,
    'GET /api/sync': { data: null, updatedAt: 0 },
    'PUT /api/sync': { ok: true, updatedAt: 0 },
  };
}

/** The demo document's page with the account window open, signed in or not. */
async function openAccount(theme, lang, width, signedIn) {
  const context = await browser.newContext({
    viewport: { width, height: 900 },
    reducedMotion: 'reduce',
  });
  const answers = syncAnswers(lang);
  await context.route(/\/api\//, (route) => {
    const request = route.request();
    const cors = {
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Headers': 'Content-Type, Authorization',
      'Access-Control-Allow-Methods': 'GET, POST, PUT',
    };
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
    const answer = answers[`${request.method()} ${new URL(request.url()).pathname}`];
    return route.fulfill(
      answer
        ? { json: answer, headers: cors }
        : { status: 404, json: { error: 'not_found' }, headers: cors },
    );
  });
  const page = await context.newPage();
  await page.clock.setFixedTime(new Date('2025-06-11T10:00:00'));
  await page.goto(`${server.url}/?demo`);
  await page.waitForSelector('.app');
  const demo = await page.evaluate(storedDocumentText);
  await page.evaluate(
    ([t, l, tokens, demo]) => {
      const data = JSON.parse(demo);
      data.settings = { ...data.settings, theme: t, lang: l };
      // Stored the old way, which the next load reads first.
      localStorage.setItem('vorenta-data-v1', JSON.stringify(data));
      if (tokens) {
        localStorage.setItem('vorenta-access', 'screenshot-access');
        localStorage.setItem('vorenta-refresh', 'screenshot-refresh');
      }
    },
    [theme, lang, signedIn, demo],
  );
  await page.goto(`${server.url}/`);
  await page.waitForSelector('.app');
  await page.click(`.header .icon-btn[aria-label="${lang === 'ru' ? 'Аккаунт' : 'Account'}"]`);
  await page.waitForSelector(
    signedIn ? '[data-testid="sync-status"]' : '[data-testid="sign-in-form"]',
  );
  return page;
}

for (const theme of ['dark', 'light']) {
  for (const lang of ['ru', 'en']) {
    for (const width of [400, 1000]) {
      const variant = `${theme}-${lang}-${width}`;
      const form = await openAccount(theme, lang, width, false);
      await shoot(form, `signin-email-${variant}`);
      await form.click('[data-testid="sign-in-method"] button:nth-child(2)');
      await form.fill('[data-testid="phone"]', '+7 999 123-45-67');
      await shoot(form, `signin-phone-${variant}`);
      await form.check('[data-testid="consent"]');
      await form.click('[data-testid="phone-get-code"]');
      await form.waitForSelector('[data-testid="test-code"]');
      await shoot(form, `signin-code-${variant}`);
      await form.context().close();

      const account = await openAccount(theme, lang, width, true);
      await shoot(account, `account-${variant}`);
      await account.context().close();
    }
  }
}

// The dialog after a damaged store: the demo document with one month of one habit spoilt, and
// the day's backup to add from.
for (const theme of ['dark', 'light']) {
  for (const lang of ['ru', 'en']) {
    for (const width of [400, 1000]) {
      const page = await openWith(theme, lang, width, '?demo');
      await page.click('.habit-card[data-habit-id="demo-sport"] button.check-in');
      await page.waitForFunction(
        () =>
          new Promise((resolve) => {
            const open = indexedDB.open('vorenta-backups', 1);
            open.onsuccess = () => {
              const count = open.result.transaction('meta').objectStore('meta').count();
              count.onsuccess = () => resolve(count.result > 0);
            };
            open.onerror = () => resolve(false);
          }),
      );
      await page.evaluate(() => {
        const part = Object.keys(localStorage).find((key) => /:demo-water:3$/.test(key));
        localStorage.setItem(part, '{"2025-03-0');
      });
      await page.reload();
      await page.waitForSelector('[data-testid="backup-row"]');
      await shoot(page, `recovery-${theme}-${lang}-${width}`);
      await page.context().close();
    }
  }
}

await browser.close();
await server.close();
console.log(shots.join('\n'));
