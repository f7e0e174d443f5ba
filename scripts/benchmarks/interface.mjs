// The interface in Chromium with the heavy document (30 habits × 5 years): time to the first
// render of the main list (the product's build, read from its own performance marks), from a change through the store to the next painted frame, the habit
// detail's opening and its repaint after a saved day, and the overview's opening.
// Prints figures only; goals are read by people.
import { readFileSync } from 'node:fs';
import { launchChromium } from '../lib/chromium.mjs';
import { seededPage } from '../lib/seed-page.mjs';
import { serveDist } from '../lib/serve-dist.mjs';
import { storedDocumentText } from '../lib/stored-document.mjs';

const [heavyPath, distPath = 'build/ui-e2e', productPath = 'dist'] = process.argv.slice(2);
if (!heavyPath) {
  console.error('usage: interface.mjs HEAVY_DOCUMENT.json [TEST_BUILD] [PRODUCT_BUILD]');
  process.exit(2);
}
const heavy = readFileSync(heavyPath, 'utf8');
const FIRST_LOADS = 5;
const RELOADS = 8;
const CHANGES = 200;
const OVERVIEWS = 30;

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
const median = (values) => quantile(values, 0.5);
const ms = (value) => `${value.toFixed(1)} ms`.padStart(9);

const MARKS = `(() => {
  const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
  return {
    firstRender: at('vorenta:first-render') - at('vorenta:script-start'),
    engine: at('vorenta:engine-ready') - at('vorenta:script-start'),
    store: at('vorenta:store-ready') - at('vorenta:engine-ready'),
    render: at('vorenta:first-render') - at('vorenta:store-ready'),
    painted: at('vorenta:list-painted') - at('vorenta:first-render'),
    toPainted: at('vorenta:list-painted') - at('vorenta:script-start'),
    fromNavigation: at('vorenta:first-render'),
  };
})()`;
// Seeded once, keyed on the onboarding flag: the old document key is gone after the first
// change, and seeding it again would be read first on the next load.
const seedOnce = (text) => {
  if (!localStorage.getItem('vorenta-onboarded')) {
    localStorage.setItem('vorenta-data-v1', text);
    localStorage.setItem('vorenta-onboarded', '1');
  }
};

/**
 * Waits for the list's paint mark without running anything in the page while it starts: the
 * first script Playwright runs in a page injects its own helpers, which would delay the start.
 */
async function untilPainted(page) {
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await page.waitForFunction(() => performance.getEntriesByName('vorenta:list-painted').length);
}

const [server, product] = await Promise.all([serveDist(distPath), serveDist(productPath)]);
const browser = await launchChromium();
try {
  // The product's own build (no probes), each first load in a fresh context whose storage holds
  // the document, then reloads of the last one. No offline worker: it would answer the reloads.
  const firstLoads = [];
  const reloads = [];
  for (let i = 0; i < FIRST_LOADS; i += 1) {
    const { context, page } = await seededPage(browser, product.url, heavy);
    await page.goto(product.url);
    await untilPainted(page);
    firstLoads.push(await page.evaluate(MARKS));
    if (i === FIRST_LOADS - 1) {
      for (let j = 0; j < RELOADS; j += 1) {
        await page.reload();
        await untilPainted(page);
        reloads.push(await page.evaluate(MARKS));
      }
    }
    await context.close();
  }
  console.log(
    `first render, heavy document, the product's build: median of ${FIRST_LOADS} first loads | of ${RELOADS} reloads`,
  );
  for (const [label, key] of [
    ['scripts start -> first render', 'firstRender'],
    ['  engine load (wasm)', 'engine'],
    ['  store load (document)', 'store'],
    ['  shell render', 'render'],
    ['first render -> list painted', 'painted'],
    ['scripts start -> list painted', 'toPainted'],
    ['navigation -> first render', 'fromNavigation'],
  ]) {
    const of = (loads) => ms(median(loads.map((load) => load[key])));
    console.log(`  ${label.padEnd(32)}${of(firstLoads)} |${of(reloads)}`);
  }
  console.log('  (goal: scripts start -> first render <= 100 ms on a first load)');

  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript(seedOnce, heavy);
  await page.goto(`${server.url}/?e2e`);
  await page.waitForSelector('.habit-card');

  // A check-in through the store (alternating taps, so the document does not grow), then the
  // time until the next frame has been produced.
  const changes = await page.evaluate(async (count) => {
    const probe = window.vorentaProbe;
    const habits = probe.store.getHabits().filter((habit) => !habit.archived);
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const afterPaint = () =>
      new Promise((resolve) => {
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve(performance.now());
          channel.port2.postMessage(0);
        });
      });
    const toPaint = [];
    const storeOnly = [];
    for (let i = 0; i < count; i += 1) {
      await frame();
      // Start at a random point of the frame, as a user's click would.
      await new Promise((resolve) => setTimeout(resolve, Math.random() * 12));
      const habit = habits[i % habits.length];
      const start = performance.now();
      probe.store.tapToday(habit);
      storeOnly.push(performance.now() - start);
      toPaint.push((await afterPaint()) - start);
    }
    return { toPaint, storeOnly };
  }, CHANGES);
  console.log(`change -> next paint, ${CHANGES} check-ins:`);
  console.log(
    `  median ${ms(median(changes.toPaint))}, p95 ${ms(quantile(changes.toPaint, 0.95))}`,
  );
  console.log(
    `  of which the store's change and write: median ${ms(median(changes.storeOnly))}, p95 ${ms(quantile(changes.storeOnly, 0.95))}`,
  );

  // The detail of a habit with five years of days: from the click on its card to the painted
  // dialog, and from Save in its day editor to the repainted detail.
  const detail = await page.evaluate(async (count) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const afterPaint = () =>
      new Promise((resolve) => {
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve(performance.now());
          channel.port2.postMessage(0);
        });
      });
    // The first painted frame that shows `selector`.
    const paintedWith = async (selector) => {
      for (let frames = 0; frames < 600; frames += 1) {
        const painted = await afterPaint();
        if (document.querySelector(selector)) return painted;
      }
      throw new Error(`${selector} never appeared`);
    };
    const press = (key) =>
      document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    const button = (root, label) => root.querySelector(`button[aria-label="${label}"]`);
    const open = [];
    const save = [];
    for (let i = 0; i < count; i += 1) {
      await frame();
      await new Promise((resolve) => setTimeout(resolve, Math.random() * 12));
      const titles = document.querySelector('.habit-card .habit-titles');
      let start = performance.now();
      titles.click();
      // The detail's code may still be on its way the first time.
      let painted = await paintedWith('[data-testid="habit-detail"]');
      open.push(painted - start);

      // A past day of the calendar, its value one up and down in turn, so the document keeps
      // its size. Early in a month the shown one has too few past days: the one before it.
      if (document.querySelectorAll('.calendar-day:not([disabled])').length < 4) {
        document.querySelector('.calendar-nav button').click(); // the month before
        await afterPaint();
      }
      document.querySelectorAll('.calendar-day:not([disabled])')[3].click();
      await afterPaint();
      const editor = document.querySelector('[data-testid="day-editor"]');
      const step = button(editor, i % 2 === 0 ? '+1' : '−1');
      if (step.disabled) button(editor, '+1').click();
      else step.click();
      await frame();
      start = performance.now();
      editor.querySelector('.btn-primary').click();
      painted = await afterPaint();
      save.push(painted - start);
      press('Escape');
      await afterPaint();
    }
    return { open, save };
  }, 25);
  console.log('habit detail, five years of days, 25 times:');
  console.log(
    `  card click -> detail painted: first ${ms(detail.open[0])}, then median ${ms(median(detail.open.slice(1)))}, p95 ${ms(quantile(detail.open.slice(1), 0.95))}`,
  );
  console.log(
    `  day saved -> detail repainted: median ${ms(median(detail.save))}, p95 ${ms(quantile(detail.save, 0.95))}`,
  );

  // Opening the overview: a click on the whale chip until the frame that shows the dialog has
  // been produced. Before each opening one habit is checked in, as a user would between two
  // looks, so the engine recomputes that habit's figures; the very first opening finds none of
  // them computed yet.
  const overview = await page.evaluate(async (count) => {
    const probe = window.vorentaProbe;
    const habits = probe.store.getHabits().filter((habit) => !habit.archived);
    const chip = document.querySelector('.whale-chip');
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const afterPaint = () =>
      new Promise((resolve) => {
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve(performance.now());
          channel.port2.postMessage(0);
        });
      });
    const paintedWith = async (selector) => {
      for (let frames = 0; frames < 600; frames += 1) {
        const painted = await afterPaint();
        if (document.querySelector(selector)) return painted;
      }
      throw new Error('the overview did not open');
    };
    const opens = [];
    for (let i = 0; i < count; i += 1) {
      if (i > 0) probe.store.tapToday(habits[i % habits.length]);
      await frame();
      await frame();
      await new Promise((resolve) => setTimeout(resolve, Math.random() * 12));
      const start = performance.now();
      chip.click();
      const painted = await paintedWith('.whale-level');
      opens.push(painted - start);
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    }
    return opens;
  }, OVERVIEWS);
  console.log(`overview: click -> painted, ${OVERVIEWS} openings (goal: median <= 50 ms):`);
  console.log(
    `  first ${ms(overview[0])}, then median ${ms(median(overview.slice(1)))}, p95 ${ms(quantile(overview.slice(1), 0.95))}`,
  );

  // Reference points on this machine at this moment, to read the figures above against: the
  // page's own JSON parse of the document, and one write of it to local storage.
  const reference = await page.evaluate(
    (text) => {
      const time = (fn) => {
        const runs = [];
        for (let i = 0; i < 7; i += 1) {
          const start = performance.now();
          fn(i);
          runs.push(performance.now() - start);
        }
        return runs.sort((a, b) => a - b)[3];
      };
      return {
        parse: time(() => JSON.parse(text)),
        write: time((i) => localStorage.setItem('vorenta-bench-copy', text + i)),
        chars: text.length,
      };
    },
    await page.evaluate(storedDocumentText),
  );
  await page.evaluate(() => localStorage.removeItem('vorenta-bench-copy'));
  console.log(`reference (${reference.chars} characters), median of 7:`);
  console.log(`  JSON.parse ${ms(reference.parse)}, localStorage.setItem ${ms(reference.write)}`);
  await context.close();
} finally {
  await browser.close();
  await Promise.all([server.close(), product.close()]);
}
