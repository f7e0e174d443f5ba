// Where a first load's time goes, in Chromium: a performance trace (devtools timeline and V8
// categories) of the product's build loading the heavy document in a fresh context, cut at the
// page's `vorenta:list-painted` mark. Prints the main thread's time by kind of work (script,
// compile, style, layout, paint, …), the engine's WebAssembly compile, and the functions that
// took the most time of their own (sampled by V8's profiler).
// Usage: node scripts/profile/start-trace.mjs HEAVY_DOCUMENT.json [PRODUCT_BUILD] [TRACE_OUT.json]
import { readFileSync, writeFileSync } from 'node:fs';
import { launchChromium } from '../lib/chromium.mjs';
import { seededPage } from '../lib/seed-page.mjs';
import { serveDist } from '../lib/serve-dist.mjs';

const [heavyPath, productPath = 'dist', traceOut] = process.argv.slice(2);
if (!heavyPath) {
  console.error('usage: start-trace.mjs HEAVY_DOCUMENT.json [PRODUCT_BUILD] [TRACE_OUT.json]');
  process.exit(2);
}
const heavy = readFileSync(heavyPath, 'utf8');

/** Trace event names by the kind of work they are. */
const KINDS = {
  FunctionCall: 'script',
  EvaluateScript: 'script',
  'v8.evaluateModule': 'script',
  TimerFire: 'script',
  FireAnimationFrame: 'script',
  EventDispatch: 'script',
  RunMicrotasks: 'script',
  'V8.GCScavenger': 'garbage collection',
  MinorGC: 'garbage collection',
  MajorGC: 'garbage collection',
  'V8.GC_MARK_COMPACTOR': 'garbage collection',
  'v8.compile': 'compile script',
  'v8.compileModule': 'compile script',
  'V8.CompileCode': 'compile script',
  'V8.CompileLazy': 'compile script',
  'v8.parseOnBackground': 'compile script',
  'v8.wasm.compiledModule': 'compile wasm',
  'v8.wasm.streamFromResponseCallback': 'compile wasm',
  ParseHTML: 'parse HTML',
  ParseAuthorStyleSheet: 'parse style sheet',
  UpdateLayoutTree: 'style',
  RecalculateStyles: 'style',
  Layout: 'layout',
  PrePaint: 'paint',
  Paint: 'paint',
  PaintImage: 'paint',
  Layerize: 'composite',
  UpdateLayer: 'composite',
  CompositeLayers: 'composite',
  Commit: 'composite',
  HitTest: 'hit test',
  ResourceSendRequest: 'loading',
  ResourceReceiveResponse: 'loading',
  ResourceReceivedData: 'loading',
  ResourceFinish: 'loading',
  RunTask: 'task (not in a finer kind)',
  'ThreadControllerImpl::RunTask': 'task (not in a finer kind)',
};

const server = await serveDist(productPath);
const browser = await launchChromium();
try {
  const { context, page } = await seededPage(browser, server.url, heavy);
  await page.goto('about:blank');

  const session = await context.newCDPSession(page);
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 100 });
  await browser.startTracing(page, {
    categories: [
      'devtools.timeline',
      'disabled-by-default-devtools.timeline',
      'v8',
      'v8.wasm',
      'blink.user_timing',
      'loading',
    ],
  });
  await session.send('Profiler.start');
  await page.goto(server.url);
  // Nothing runs in the page while it starts: Playwright's first script injects its helpers.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await page.waitForFunction(() => performance.getEntriesByName('vorenta:list-painted').length);
  const { profile } = await session.send('Profiler.stop');
  const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
  if (traceOut) writeFileSync(traceOut, JSON.stringify(trace));
  const marks = await page.evaluate(() =>
    Object.fromEntries(
      performance
        .getEntriesByType('mark')
        .filter((mark) => mark.name.startsWith('vorenta:'))
        .map((mark) => [mark.name.slice('vorenta:'.length), mark.startTime]),
    ),
  );
  report(trace.traceEvents, profile, marks);
  await context.close();
} finally {
  await browser.close();
  await server.close();
}

/** Main-thread time by kind, from the renderer's top-level tasks up to the painted list. */
function report(events, profile, marks) {
  const renderer = events.find(
    (event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain',
  );
  const main = events.filter((event) => event.pid === renderer.pid && event.tid === renderer.tid);
  const navigation = main.find((event) => event.name === 'navigationStart')?.ts;
  const origin = events.find((event) => event.name === 'TracingStartedInBrowser')?.ts;
  // The marks are relative to the page's time origin: the navigation's start.
  const start = navigation ?? origin;
  const end = start + marks['list-painted'] * 1000;

  // Self time of each complete event on the main thread, nested by time.
  const complete = main
    .filter((event) => event.ph === 'X' && event.dur > 0 && event.ts >= start && event.ts < end)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const self = new Map();
  const stack = [];
  for (const event of complete) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= event.ts) stack.pop();
    const parent = stack.at(-1);
    if (parent) parent.children += Math.min(event.dur, parent.ts + parent.dur - event.ts);
    event.children = 0;
    stack.push(event);
  }
  for (const event of complete) {
    const kind = KINDS[event.name] ?? 'other';
    self.set(kind, (self.get(kind) ?? 0) + (event.dur - event.children) / 1000);
  }
  // Idle: the main thread between top-level tasks.
  let busy = 0;
  let reach = start;
  for (const event of complete) {
    const from = Math.max(event.ts, reach);
    const to = Math.min(event.ts + event.dur, end);
    if (to > from) busy += to - from;
    reach = Math.max(reach, event.ts + event.dur);
  }
  console.log(`navigation -> list painted: ${((end - start) / 1000).toFixed(1)} ms`);
  console.log(
    '  marks: ' +
      Object.entries(marks)
        .map(([name, at]) => `${name} ${at.toFixed(1)}`)
        .join(', '),
  );
  console.log(`  main thread busy ${(busy / 1000).toFixed(1)} ms, by kind (self time):`);
  for (const [kind, ms] of [...self].sort((a, b) => b[1] - a[1])) {
    if (ms >= 0.5) console.log(`    ${kind.padEnd(28)} ${ms.toFixed(1).padStart(7)} ms`);
  }
  const wasm = events.filter(
    (event) => /wasm/i.test(event.name) && event.ph === 'X' && event.ts >= start && event.ts < end,
  );
  const byName = new Map();
  for (const event of wasm)
    byName.set(event.name, (byName.get(event.name) ?? 0) + event.dur / 1000);
  if (byName.size) {
    console.log('  WebAssembly events (any thread):');
    for (const [name, ms] of [...byName].sort((a, b) => b[1] - a[1]).slice(0, 6)) {
      console.log(`    ${name.padEnd(40)} ${ms.toFixed(1).padStart(7)} ms`);
    }
  }

  // The sampled profile: self time per function in each stretch between two marks, in ms.
  const phases = Object.entries(marks).sort((a, b) => a[1] - b[1]);
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const nameOf = (node) => {
    const { functionName, url, lineNumber } = node.callFrame;
    return `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`;
  };
  const byPhase = new Map();
  const inclusive = new Map();
  const parents = new Map();
  for (const node of profile.nodes) {
    for (const child of node.children ?? []) parents.set(child, node);
  }
  let at = profile.startTime;
  profile.samples.forEach((id, index) => {
    const delta = profile.timeDeltas[index + 1] ?? 0;
    const since = (at - start) / 1000;
    at += profile.timeDeltas[index] ?? 0;
    let phase = 'before script-start';
    for (const [name, mark] of phases) if (since >= mark) phase = `after ${name}`;
    if (since > marks['list-painted']) return;
    const table = byPhase.get(phase) ?? new Map();
    const name = nameOf(nodes.get(id));
    table.set(name, (table.get(name) ?? 0) + delta / 1000);
    byPhase.set(phase, table);
    // Inclusive time: once for every distinct function on the sample's stack.
    const whole = inclusive.get(phase) ?? new Map();
    const seen = new Set();
    for (let node = nodes.get(id); node; node = parents.get(node.id)) {
      const each = nameOf(node);
      if (seen.has(each)) continue;
      seen.add(each);
      whole.set(each, (whole.get(each) ?? 0) + delta / 1000);
    }
    inclusive.set(phase, whole);
  });
  console.log('  functions by self time (sampled), in each stretch between marks:');
  for (const [phase, table] of byPhase) {
    const total = [...table.values()].reduce((sum, ms) => sum + ms, 0);
    console.log(`    ${phase} (${total.toFixed(1)} ms sampled):`);
    for (const [name, ms] of [...table].sort((a, b) => b[1] - a[1]).slice(0, 8)) {
      if (ms >= 0.3) console.log(`      ${ms.toFixed(1).padStart(7)} ms  ${name}`);
    }
    if (process.env.PROFILE_INCLUSIVE) {
      console.log('      inclusive:');
      const whole = [...inclusive.get(phase)].sort((a, b) => b[1] - a[1]);
      for (const [name, ms] of whole.slice(0, Number(process.env.PROFILE_INCLUSIVE))) {
        if (ms >= 0.3) console.log(`      ${ms.toFixed(1).padStart(7)} ms  ${name}`);
      }
    }
  }
}
