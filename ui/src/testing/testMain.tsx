// The test build's entry (vite.config.ts puts it in place of main.tsx for `--mode e2e`): the
// product's start, plus the probes when the address carries "e2e" and the engine's randomness
// fixed by a "seed" in the address. None of this is in the product's build.
import '../styles.css';
import { start } from '../shell/start';

performance.mark('vorenta:script-start');

async function startWithProbes(): Promise<void> {
  const query = new URLSearchParams(window.location.search);
  // The probes stay their own chunk, fetched only when a test asks for them.
  const probes = query.has('e2e') ? await import('./pageProbes') : null;
  const seed = Number(query.get('seed') ?? Number.NaN);
  start(document.getElementById('root')!, {
    seed: probes && Number.isSafeInteger(seed) ? seed : undefined,
    onStoreReady: probes?.install,
    onRender: probes?.onShellRender,
    startHooks: probes ? [probes.onShellStarted] : [],
    // The browser tests start their own sync server.
    serverUrl: (probes && query.get('server')) || undefined,
  });
}

void startWithProbes();
