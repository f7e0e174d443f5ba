// Tap on a card's check-in button to the next paint, in Chromium, with the heavy document
// (30 habits × 5 years) and every card drawing a 52-week grid. Prints the median and p90 of two
// figures: the tap's own work up to a laid-out page (handler, store, render, style and layout),
// and the time until the frame after the tap has been produced.
import { readFileSync } from 'node:fs';
import { launchChromium } from '../lib/chromium.mjs';
import { serveDist } from '../lib/serve-dist.mjs';

const [documentPath] = process.argv.slice(2);
const document = JSON.parse(readFileSync(documentPath, 'utf8'));
for (const habit of document.habits) habit.gridWeeks = 52;
document.settings = { ...document.settings, showCardGrid: true, motivationEnabled: false };

const [browser, server] = await Promise.all([launchChromium(), serveDist('build/ui-e2e')]);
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
  const cells = await page.locator('.habit-card .cell').count();

  const samples = await page.evaluate(async () => {
    const buttons = [...document.querySelectorAll('.habit-card button.check-in')];
    const nextFrame = () =>
      new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const work = [];
    const frame = [];
    await nextFrame();
    for (let round = 0; round < 4; round += 1) {
      for (const button of buttons) {
        const start = performance.now();
        button.click();
        await Promise.resolve(); // the render the store's notification scheduled
        await Promise.resolve();
        document.body.getBoundingClientRect(); // style and layout of the change
        work.push(performance.now() - start);
        await nextFrame();
        frame.push(performance.now() - start);
      }
    }
    return { work, frame };
  });
  const stat = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return `median ${at(0.5).toFixed(2)} ms, p90 ${at(0.9).toFixed(2)} ms (${values.length} taps)`;
  };
  console.log(`check-in, ${cards} cards, ${cells} grid cells on screen`);
  console.log(`  tap to laid-out page:     ${stat(samples.work)}`);
  console.log(`  tap to next frame:        ${stat(samples.frame)}`);
} finally {
  await browser.close();
  await server.close();
}
