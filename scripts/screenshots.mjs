// Takes screenshots of the built interface for the docs: the demo document in every theme and
// language, narrow and wide, with the clock fixed. Usage: node scripts/screenshots.mjs OUTDIR
import { mkdirSync } from 'node:fs';
import { launchChromium } from './lib/chromium.mjs';
import { serveDist } from './lib/serve-dist.mjs';

const out = process.argv[2] ?? 'build/screenshots';
mkdirSync(out, { recursive: true });
const server = await serveDist('dist');
const browser = await launchChromium();
const shots = [];
for (const theme of ['dark', 'light', 'amoled']) {
  for (const lang of ['ru', 'en']) {
    for (const width of [400, 1000]) {
      const context = await browser.newContext({ viewport: { width, height: 900 } });
      const page = await context.newPage();
      await page.clock.setFixedTime(new Date('2025-06-11T10:00:00'));
      await page.goto(`${server.url}/?demo`);
      await page.waitForSelector('.app');
      await page.evaluate(
        ([t, l]) => {
          const data = JSON.parse(localStorage.getItem('vorenta-data-v1'));
          data.settings.theme = t;
          data.settings.lang = l;
          localStorage.setItem('vorenta-data-v1', JSON.stringify(data));
        },
        [theme, lang],
      );
      await page.goto(`${server.url}/`);
      await page.waitForSelector('.app');
      await page.waitForTimeout(300);
      const file = `${out}/main-${theme}-${lang}-${width}.png`;
      await page.screenshot({ path: file });
      shots.push(file);
      await context.close();
    }
  }
}
await browser.close();
await server.close();
console.log(shots.join('\n'));
