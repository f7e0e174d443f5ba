// Start of the interface, in order: load the stored document, seed the demo document when the
// address asks for it, draw the shell inside its error screen, register the offline worker.
import { render } from 'preact';
import './styles.css';
import { systemClock } from './clock';
import { loadEngine, randomSeed } from './engine';
import { AppShell } from './shell/AppShell';
import { ErrorMessage, ErrorScreen, failureText } from './shell/ErrorScreen';
import { ONBOARDED_KEY, createHabitStore, type KeyValueStorage } from './store';

declare const __VORENTA_HAS_SW__: boolean;

performance.mark('vorenta:script-start');

/** Local storage, or a page-lifetime stand-in where the engine denies it. */
function pageStorage(): KeyValueStorage {
  try {
    const storage = window.localStorage;
    if (storage) return storage;
  } catch {
    // Storage disabled by the user or the engine: keep working without persistence.
  }
  const items = new Map<string, string>();
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
}

function readFlag(storage: KeyValueStorage, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

/** The offline cache of the browser edition lives under /app; older root-scoped ones go. */
async function registerOfflineWorker(): Promise<void> {
  const workers = navigator.serviceWorker;
  for (const registration of await workers.getRegistrations()) {
    if (new URL(registration.scope).pathname === '/') await registration.unregister();
  }
  await workers.register('/sw.js', { scope: '/app' });
}

async function start(root: HTMLElement): Promise<void> {
  const search = window.location.search;
  // Test probes ship as a separate chunk, fetched only when a test asks for them.
  const probes = new URLSearchParams(search).has('e2e')
    ? await import('./testing/pageProbes')
    : null;
  const engine = await loadEngine();
  performance.mark('vorenta:engine-ready');
  const storage = pageStorage();
  // Tests fix the engine's randomness (phrases, ids) with a "seed" in the address; only a page
  // opened for the probes reads it.
  const testSeed = probes ? Number(new URLSearchParams(search).get('seed') ?? Number.NaN) : Number.NaN;
  const store = createHabitStore({
    engine: engine.createStore(Number.isSafeInteger(testSeed) ? testSeed : randomSeed()),
    storage,
    clock: systemClock,
  });
  // A change not yet written must reach storage before the page goes away; the desktop host
  // runs the page's unload handlers before it closes the window.
  const flush = () => store.flush();
  window.addEventListener('pagehide', flush);
  window.addEventListener('beforeunload', flush);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flush();
  });
  store.loadDemoData(search);
  probes?.install(store);
  performance.mark('vorenta:store-ready');

  render(
    <ErrorScreen>
      <AppShell
        store={store}
        levelForTotal={engine.levelForTotal}
        clock={systemClock}
        onboarded={readFlag(storage, ONBOARDED_KEY) !== null}
        // The start-time work of reminders, sync and the sign-in return joins here, through
        // `onStarted` (once, after the first render) and `isSignedIn`.
        onRender={probes?.onShellRender}
        onStarted={probes?.onShellStarted}
      />
    </ErrorScreen>,
    root,
  );
  performance.mark('vorenta:first-render');

  if (__VORENTA_HAS_SW__ && 'serviceWorker' in navigator) {
    const register = () => void registerOfflineWorker().catch(() => {});
    if (document.readyState === 'complete') register();
    else window.addEventListener('load', register, { once: true });
  }
}

const root = document.getElementById('root')!;
start(root).catch((error: unknown) => {
  render(<ErrorMessage text={failureText(error)} />, root);
});
