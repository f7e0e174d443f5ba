// Tap to frames, measured inside the page: the same text runs in Chromium (checkin.mjs) and in
// the desktop window through WebKitWebDriver (host/bench/desktop_bench.py). One function
// expression; it takes { taps, pause } and resolves with one row per kind of sample.
//
// Each tap is `element.click()` on a card's check-in button at a random point of a frame; the
// samples are the starts of the first and the second animation-frame callbacks after it. The
// first frame paints the change, so the second one starts when that paint is done. Taps go over
// the cards of simple habits, two on each: one completes the habit (confetti, and a phrase when
// motivation is on), the other undoes it. Each card is scrolled into view first, as a person
// sees what they tap. After every tap the same two-frame chain runs without a click, at a random
// point again: the baseline, what two frames cost on this machine at this moment. The first
// `warmUp` taps after the start (the first confetti and phrase, code run for the first time) are
// a row of their own, so a few one-time costs do not decide the p95 of the rest.
(async function measureTapFrames({ taps = 80, pause = 250, warmUp = 4 } = {}) {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const atRandomPointOfFrame = async () => {
    await frame();
    await sleep(Math.random() * 12);
  };
  const twoFrames = (action) =>
    new Promise((resolve) => {
      const start = performance.now();
      requestAnimationFrame(() => {
        const first = performance.now() - start;
        requestAnimationFrame(() => resolve({ first, second: performance.now() - start }));
      });
      action();
    });

  const simple = [...document.querySelectorAll('.habit-card')]
    .filter((card) => !card.querySelector('button.check-in .check-ring'))
    .map((card) => card.dataset.habitId);
  if (simple.length === 0) throw new Error('no card of a simple habit on the page');
  const button = (id) => document.querySelector(`[data-habit-id="${id}"] button.check-in`);

  const samples = { ordinary: [], completing: [], baseline: [], 'first after start': [] };
  for (let i = 0; i < warmUp + taps; i += 1) {
    const id = simple[Math.floor(i / 2) % simple.length];
    if (i % 2 === 0) {
      button(id).scrollIntoView({ block: 'center' });
      await frame();
    }
    await sleep(pause);
    await atRandomPointOfFrame();
    const target = button(id);
    const completes = target.getAttribute('aria-pressed') !== 'true';
    const tap = await twoFrames(() => target.click());
    if (i < warmUp) samples['first after start'].push(tap);
    else samples[completes ? 'completing' : 'ordinary'].push(tap);
    if (button(id).getAttribute('aria-pressed') !== String(completes)) {
      throw new Error(`the tap on ${id} did not change the check-in`);
    }
    await atRandomPointOfFrame();
    samples.baseline.push(await twoFrames(() => {}));
  }

  const quantile = (values, q) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  };
  const summary = (values) => ({ median: quantile(values, 0.5), p95: quantile(values, 0.95) });
  return Object.entries(samples).map(([kind, list]) => ({
    kind,
    count: list.length,
    first: summary(list.map((sample) => sample.first)),
    second: summary(list.map((sample) => sample.second)),
  }));
});
