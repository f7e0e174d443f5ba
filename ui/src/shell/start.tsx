// Start of the interface, in order: load the engine and the stored document, seed the demo
// document when the address asks for it, draw the shell inside its error screen, register the
// offline worker. The product's entry (main.tsx) and the test build's entry both call it.
import './shell.css';
import { render } from 'preact';
import { createAccount } from '@account/account';
import { accountStartHook } from '@account/startHook';
import { indexedDbSnapshots } from '@kernel/backupDatabase';
import { createBackups, documentCheck } from '@kernel/backups';
import { systemClock, type TickingClock } from '@kernel/clock';
import { textsFor } from '@kernel/i18n';
import type { StartHook } from '@kernel/startup';
import { browserTabs } from '@kernel/tabs';
import { createHabitStore, type DocumentStorage, type HabitStore } from '@kernel/store';
import { indexedDbSyncBase } from '@kernel/syncBase';
import { showToast } from '@pieces/toast';
import { remindersStartHook } from '@reminders/startHook';
import { loadEngine, randomSeed } from '../engine/loader';
import { AppShell } from './AppShell';
import { ErrorMessage, ErrorScreen, failureText, reportFailure } from './ErrorScreen';

declare const __VORENTA_HAS_SW__: boolean;
declare const __VORENTA_SERVER_URL__: string;

export interface StartOptions {
  /** Fixes the engine's randomness (phrases, ids); a random seed when absent. */
  seed?: number;
  /** Start-time work joining once the first screen is drawn (reminders, sync, sign-in). */
  startHooks?: readonly StartHook[];
  /** The sync server's origin; the build setting unless a test points at its own server. */
  serverUrl?: string;
  /** The clock everything reads and the reminders tick on: the system's unless a test drives one. */
  clock?: TickingClock;
  /** Hears of the store before the first render (test probes). */
  onStoreReady?: (store: HabitStore) => void;
  /** Called at the start of every render of the shell (test and measurement probes). */
  onRender?: () => void;
}

/** Local storage, or a page-lifetime stand-in where the engine denies it. */
function pageStorage(): DocumentStorage {
  try {
    const storage = window.localStorage;
    if (storage) return storage;
  } catch {
    // Storage disabled by the user or the engine: keep working without persistence.
  }
  return memoryStorage();
}

/** This tab's session storage, or a page-lifetime stand-in. */
function tabStorage(): DocumentStorage {
  try {
    const storage = window.sessionStorage;
    if (storage) return storage;
  } catch {
    // Storage disabled: what a tab keeps lasts as long as the page.
  }
  return memoryStorage();
}

function memoryStorage(): DocumentStorage {
  const items = new Map<string, string>();
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
    key: (index) => [...items.keys()][index] ?? null,
    get length() {
      return items.size;
    },
  };
}

/**
 * The offline worker of the browser edition controls the whole origin: the app's start page is
 * "/" (and "/index.html"), so a narrower scope would leave the one page that matters uncovered.
 */
async function registerOfflineWorker(): Promise<void> {
  await navigator.serviceWorker.register('/sw.js', { scope: '/' });
}

/** The desktop window serves the app from its own scheme; only a web page gains from the worker. */
function isBrowserEdition(): boolean {
  return window.location.protocol === 'https:' || window.location.protocol === 'http:';
}

async function startApp(root: HTMLElement, options: StartOptions): Promise<void> {
  // The storage is read only once the engine is there: a read while it compiles (the first
  // read loads the whole area, 20 ms for the heavy document in WebKitGTK) held up the compile
  // instead of running beside it, in WebKitGTK and in Chromium alike.
  const engine = await loadEngine();
  performance.mark('vorenta:engine-ready');
  const clock = options.clock ?? systemClock;
  const storage = pageStorage();
  // Whatever replaces the whole document keeps the replaced one as a local backup first; a
  // backup that cannot be written is reported but never holds up the change.
  // A kept copy is offered for restore only when the engine would take it back; a store of its
  // own checks, so the document in use is never touched.
  const checker = engine.createStore(1);
  const backups = createBackups({
    database: indexedDbSnapshots(),
    clock,
    isDocument: documentCheck(checker),
    onFailed: () => showToast(textsFor(store.getSettings().lang).backupFailed),
  });
  const store = createHabitStore({
    engine: engine.createStore(options.seed ?? randomSeed()),
    rules: engine,
    storage,
    clock,
    keepReplaced: (reason, previous) => void backups.snapshotBeforeTakeover(reason, previous),
    reportError: reportFailure,
    merge: engine,
    // Tabs of the browser edition share the storage; the desktop window is its profile's only one.
    otherTabs: isBrowserEdition() ? browserTabs(window) : undefined,
  });
  // The day's first change keeps the document as stored before it, so the copy can undo it.
  store.subscribe(() => void backups.snapshotDaily(() => store.storedCopy()));
  // A change not yet written must reach storage before the page goes away; the desktop host
  // runs the page's unload handlers before it closes the window.
  const flush = () => store.flush();
  window.addEventListener('pagehide', flush);
  window.addEventListener('beforeunload', flush);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flush();
  });
  const account = createAccount({
    store,
    baseUrl: options.serverUrl ?? __VORENTA_SERVER_URL__,
    fetch: (input, init) => window.fetch(input, init),
    storage,
    session: tabStorage(),
    merge: engine,
    bases: indexedDbSyncBase(),
  });
  store.loadDemoData(window.location.search);
  options.onStoreReady?.(store);
  performance.mark('vorenta:store-ready');

  render(
    <ErrorScreen>
      <AppShell
        store={store}
        clock={clock}
        backups={backups}
        account={account}
        startHooks={[
          remindersStartHook(clock),
          accountStartHook(account),
          ...(options.startHooks ?? []),
        ]}
        onRender={options.onRender}
      />
    </ErrorScreen>,
    root,
  );
  performance.mark('vorenta:first-render');

  if (__VORENTA_HAS_SW__ && isBrowserEdition() && 'serviceWorker' in navigator) {
    const register = () => void registerOfflineWorker().catch(() => {});
    if (document.readyState === 'complete') register();
    else window.addEventListener('load', register, { once: true });
  }
}

/** Starts the interface in `root`; a failure to start shows the error page there. */
export function start(root: HTMLElement, options: StartOptions = {}): void {
  startApp(root, options).catch((error: unknown) => {
    render(<ErrorMessage text={failureText(error)} />, root);
  });
}
