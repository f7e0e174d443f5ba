// Tap on a card's check-in button to the first and second frame after it, in Chromium, with the
// heavy document (30 habits × 5 years), every card drawing a 52-week grid, confetti and phrases
// on. The measurement itself runs in the page (tap-frames.js), as in the desktop window.
import { readFileSync } from 'node:fs';
import { launchChromium } from '../lib/chromium.mjs';
import { serveDist } from '../lib/serve-dist.mjs';
import { printTapFrames } from './tap-frames-print.mjs';

const [documentPath, build = 'build/ui-e2e'] = process.argv.slice(2);
const document = JSON.parse(readFileSync(documentPath, 'utf8'));
for (const habit of document.habits) habit.gridWeeks = 52;
document.settings = { ...document.settings, showCardGrid: true, motivationEnabled: true };
const measure = readFileSync(new URL('./tap-frames.js', import.meta.url), 'utf8');

const [browser, server] = await Promise.all([launchChromium(), serveDist(build)]);
try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 900 } });
  const page = await context.newPage();
  // No fixed clock: Playwright's clock would also freeze performance.now(). The cost of a tap
  // does not depend on the date.
  await page.addInitScript((text) => {
    if (sessionStorage.getItem('bench-seeded')) return;
    sessionStorage.setItem('bench-seeded', '1');
    localStorage.setItem('vorenta-data-v1', text);
    localStorage.setItem('vorenta-onboarded', '1');
  }, JSON.stringify(document));
  await page.goto(`${server.url}/?e2e&seed=1`);
  await page.waitForSelector('.habit-card button.check-in');
  const cards = await page.locator('.habit-card').count();
  const rows = await page.evaluate(`(${measure.trim().replace(/;$/, '')})({ taps: 80 })`);
  printTapFrames(`Chromium, ${cards} cards of 52 weeks, 1000 × 900`, rows);
} finally {
  await browser.close();
  await server.close();
}
