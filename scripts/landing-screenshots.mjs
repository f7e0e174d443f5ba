// Takes the landing page's pictures of the app from the built interface (dist/): the main list
// (wide) and the overview (narrow) on the demo document, in both languages, dark and light,
// with the clock fixed and motion reduced. They are written into web/screens/, which the next
// build carries. Usage: make ui && node scripts/landing-screenshots.mjs
import { mkdirSync } from 'node:fs';
import { launchChromium } from './lib/chromium.mjs';
import { serveDist } from './lib/serve-dist.mjs';
import { storedDocumentText } from './lib/stored-document.mjs';

const out = 'web/screens';
mkdirSync(out, { recursive: true });
const server = await serveDist('dist');
const browser = await launchChromium();

async function openDemo(theme, lang, width, height) {
  const context = await browser.newContext({
    viewport: { width, height },
    reducedMotion: 'reduce',
    serviceWorkers: 'block',
  });
  const page = await context.newPage();
  await page.clock.setFixedTime(new Date('2025-06-11T10:00:00'));
  await page.goto(`${server.url}/?demo`);
  await page.waitForSelector('.app');
  // The demo document is written right after the first paint.
  const stored = await (await page.waitForFunction(storedDocumentText)).jsonValue();
  await page.evaluate(
    ([t, l, stored]) => {
      const data = JSON.parse(stored);
      data.settings = { ...data.settings, theme: t, lang: l };
      // Stored the old way, which the next load reads first.
      localStorage.setItem('vorenta-data-v1', JSON.stringify(data));
    },
    [theme, lang, stored],
  );
  await page.goto(`${server.url}/`);
  await page.waitForSelector('.app');
  await page.waitForTimeout(300);
  return page;
}

const written = [];
for (const lang of ['ru', 'en']) {
  for (const theme of ['dark', 'light']) {
    const wide = await openDemo(theme, lang, 760, 560);
    const main = `${out}/main-${lang}-${theme}.jpg`;
    await wide.screenshot({ path: main, type: 'jpeg', quality: 72 });
    await wide.context().close();

    const narrow = await openDemo(theme, lang, 400, 800);
    await narrow.click('.whale-chip');
    await narrow.waitForTimeout(300);
    const overview = `${out}/overview-${lang}-${theme}.jpg`;
    await narrow.screenshot({ path: overview, type: 'jpeg', quality: 72 });
    await narrow.context().close();
    written.push(main, overview);
  }
}
await browser.close();
await server.close();
console.log(written.join('\n'));
