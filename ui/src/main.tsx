// Start of the interface: load the engine and the stored document, seed the demo document when
// the address asks for it, then draw.
import { render } from 'preact';
import { systemClock } from './clock';
import { loadEngine, randomSeed } from './engine';
import { createHabitStore } from './store';
import { StartPage } from './StartPage';

async function start(): Promise<void> {
  const engine = await loadEngine();
  const store = createHabitStore({
    engine: engine.createStore(randomSeed()),
    storage: window.localStorage,
    clock: systemClock,
  });
  // A change not yet written must reach storage before the page goes away.
  window.addEventListener('pagehide', () => store.flush());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') store.flush();
  });
  store.loadDemoData(window.location.search);
  render(<StartPage store={store} />, document.getElementById('app')!);
}

void start();
