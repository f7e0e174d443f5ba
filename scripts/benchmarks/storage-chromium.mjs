// Bytes Chromium writes to disk per check-in with the heavy document: the same taps as the
// desktop benchmark (a real click on a card's check-in button), each given time to be committed
// (Chromium commits local storage some seconds after a change), in a profile kept on disk.
// Counted: `write_bytes` of every process of the browser (/proc/PID/io). Figures only.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromiumWithProfile } from '../lib/chromium.mjs';
import { serveDist } from '../lib/serve-dist.mjs';

const [documentPath, distPath = 'build/ui-e2e'] = process.argv.slice(2);
const CHECK_INS = Number(process.env.VORENTA_BENCH_CHROMIUM_CHECK_INS ?? 5);
const COMMITTED_MS = 6000;
const document = readFileSync(documentPath, 'utf8');

/** Every process below this one (the browser and its helpers). */
function descendants(pid) {
  let children = '';
  try {
    children = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' });
  } catch {
    return []; // none
  }
  return children
    .split(/\s+/)
    .filter(Boolean)
    .flatMap((child) => [Number(child), ...descendants(Number(child))]);
}

function written() {
  let total = 0;
  for (const pid of descendants(process.pid)) {
    try {
      const io = readFileSync(`/proc/${pid}/io`, 'utf8');
      total += Number(/^write_bytes: (\d+)$/m.exec(io)[1]);
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

const profile = mkdtempSync(join(tmpdir(), 'vorenta-storage-bench-'));
const server = await serveDist(distPath);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`.padStart(12);
/** The browser on the kept profile, the page loaded with the stored (or seeded) document. */
async function open() {
  const context = await launchChromiumWithProfile(profile);
  const page = context.pages()[0] ?? (await context.newPage());
  await page.setViewportSize({ width: 1000, height: 800 });
  await page.addInitScript((text) => {
    if (localStorage.getItem('vorenta-onboarded')) return;
    localStorage.setItem('vorenta-data-v1', text);
    localStorage.setItem('vorenta-onboarded', '1');
  }, document);
  await page.goto(`${server.url}/`);
  await page.waitForSelector('.habit-card button.check-in');
  return { context, page };
}
async function checkIn(page, index) {
  const id = await page.$$eval(
    '.habit-card',
    (cards, i) => cards[i % cards.length].dataset.habitId,
    index,
  );
  const before = await page.evaluate(() => localStorage.getItem('vorenta-updated-at'));
  await page.click(`[data-habit-id="${id}"] button.check-in`);
  await page.waitForFunction((old) => localStorage.getItem('vorenta-updated-at') !== old, before);
  await pause(COMMITTED_MS);
}
try {
  // Seeded, then written once (a layout's one-time conversion, if any).
  let { context, page } = await open();
  let start = written();
  await checkIn(page, 0);
  const first = written() - start;
  await context.close();
  // Chromium limits how much local storage it commits per hour, so each check-in is measured in
  // a browser of its own on the same profile, beside as long a wait without one.
  const idle = [];
  const tapped = [];
  for (let i = 1; i <= CHECK_INS; i += 1) {
    ({ context, page } = await open());
    start = written();
    await pause(COMMITTED_MS);
    idle.push(written() - start);
    start = written();
    await checkIn(page, i);
    tapped.push(written() - start);
    await context.close();
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  console.log(`-- Chromium: ${CHECK_INS} check-ins, each committed in a browser of its own`);
  console.log(`first write after the seeded document ${kib(first)}`);
  console.log(`per check-in, every browser process   ${kib(median(tapped))}   (median)`);
  console.log(`as long without a check-in            ${kib(median(idle))}   (median)`);
} finally {
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
