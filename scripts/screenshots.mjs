// Takes screenshots of the built interface for the docs, with the clock fixed and motion
// reduced (every animation at its resting state): the main list and the overview on the demo
// document, and the onboarding, in every theme and language, narrow and wide.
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
await browser.close();
await server.close();
console.log(shots.join('\n'));
