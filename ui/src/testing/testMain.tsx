// The test build's entry (vite.config.ts puts it in place of main.tsx for `--mode e2e`): the
// product's start, plus the probes when the address carries "e2e" (or the tab's first page did),
// the engine's randomness fixed by a "seed" and the page's clock by a "clock" in the address.
// None of this is in the product's build.
import '../styles.css';
import { start } from '../shell/start';
import { drivenClock } from './drivenClock';

performance.mark('vorenta:script-start');

// A social sign-in comes back to the start page with nothing of the test's query: the tab keeps
// the test's page (and its server) for that return.
const TEST_PAGE_KEY = 'vorenta-e2e-server';

function testServer(query: URLSearchParams): string | null {
  if (query.has('e2e')) {
    const server = query.get('server') ?? '';
    sessionStorage.setItem(TEST_PAGE_KEY, server);
    return server;
  }
  return sessionStorage.getItem(TEST_PAGE_KEY);
}

async function startWithProbes(): Promise<void> {
  const query = new URLSearchParams(window.location.search);
  const server = testServer(query);
  // The probes stay their own chunk, fetched only when a test asks for them.
  const probes = server !== null ? await import('./pageProbes') : null;
  const seed = Number(query.get('seed') ?? Number.NaN);
  // "clock" (a local time such as 2025-06-11T08:59:50) stops the page's clock there for the test
  // to move (vorentaProbe.clock).
  const clockStart = probes ? Date.parse(query.get('clock') ?? '') : Number.NaN;
  const clock = Number.isFinite(clockStart) ? drivenClock(clockStart) : undefined;
  start(document.getElementById('root')!, {
    seed: probes && Number.isSafeInteger(seed) ? seed : undefined,
    clock,
    onStoreReady: (store) => probes?.install(store, clock),
    onRender: probes?.onShellRender,
    startHooks: probes ? [probes.onShellStarted] : [],
    // The browser tests start their own sync server.
    serverUrl: server || undefined,
  });
}

void startWithProbes();
