// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { render } from 'preact';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Engine } from '@kernel/engineTypes';
import type { Navigation, ScreenEntry } from '@kernel/navigation';
import { AppServicesContext, type AppServices } from '@kernel/services';
import { createHabitStore } from '@kernel/store';
import { CLOSE_LABEL } from '@pieces/DialogFrame';
import { MemoryStorage, fixedClock, loadTestEngine } from '../testing/testEngine';
import { OPENING_NOTICE_MS, ScreenSlot } from './ScreenSlot';
import type { ScreenTable } from './screens';

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

function Settings() {
  return <div class="settings-screen">Настройки</div>;
}

/** A loader the test settles by hand, counting its calls. */
function manualLoader() {
  const calls: Array<{ resolve: () => void; reject: (error: Error) => void }> = [];
  const loader = () =>
    new Promise<typeof Settings>((resolve, reject) => {
      calls.push({ resolve: () => resolve(Settings), reject });
    });
  return { loader, calls };
}

describe('a screen fetched on its first opening', () => {
  let host: HTMLElement;
  let navigation: Navigation;
  let services: AppServices;
  const entry: ScreenEntry = { screen: 'settings' };

  beforeEach(() => {
    host = document.createElement('div');
    document.body.appendChild(host);
    navigation = { open: vi.fn(), close: vi.fn(), replace: vi.fn() };
    const store = createHabitStore({
      engine: engine.createStore(1),
      rules: engine,
      storage: new MemoryStorage(),
      clock: fixedClock('2025-06-11T09:00:00Z'),
    });
    services = { store, clock: fixedClock('2025-06-11T09:00:00Z'), navigation };
  });
  afterEach(() => {
    act(() => render(null, host));
    host.remove();
  });

  const show = (screens: ScreenTable, reload = vi.fn()) => {
    act(() =>
      render(
        <AppServicesContext.Provider value={services}>
          <ScreenSlot entry={entry} screens={screens} reload={reload} />
        </AppServicesContext.Provider>,
        host,
      ),
    );
    return reload;
  };
  const settle = () => act(async () => await new Promise((resolve) => setTimeout(resolve, 0)));
  const status = () => host.querySelector('[role=status]')?.textContent ?? null;
  const waitOut = (ms: number) =>
    act(async () => await new Promise((resolve) => setTimeout(resolve, ms)));

  it('says it is opening once the wait is felt, then draws the screen, at once next time', async () => {
    const { loader, calls } = manualLoader();
    const screens: ScreenTable = { settings: loader };
    show(screens);
    // The live region is there at once, its text only after a while.
    expect(status()).toBe('');
    await waitOut(OPENING_NOTICE_MS + 20);
    expect(status()).toBe('Открывается…');
    expect(host.querySelector('.settings-screen')).toBeNull();
    calls[0]!.resolve();
    await settle();
    expect(status()).toBeNull();
    expect(host.querySelector('.settings-screen')).not.toBeNull();

    // Closed and opened again: drawn in the same render, without fetching anything.
    act(() => render(null, host));
    show(screens);
    expect(host.querySelector('.settings-screen')).not.toBeNull();
    expect(calls).toHaveLength(1);
  });

  it('gives up on Escape while the code is on its way', () => {
    show({ settings: manualLoader().loader });
    act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(navigation.close).toHaveBeenCalledWith('settings');
  });

  it('says so when the code cannot be fetched, offers a reload, and tries again next time', async () => {
    const { loader, calls } = manualLoader();
    const screens: ScreenTable = { settings: loader };
    const reload = show(screens);
    calls[0]!.reject(new Error('Failed to fetch dynamically imported module'));
    await settle();
    const dialog = host.querySelector('[role=dialog]')!;
    expect(document.getElementById(dialog.getAttribute('aria-labelledby')!)?.textContent).toBe(
      'Не удалось открыть',
    );
    expect(status()).toBeNull();
    const button = [...dialog.querySelectorAll('button')].find(
      (each) => each.textContent === 'Перезагрузить',
    )!;
    act(() => button.click());
    expect(reload).toHaveBeenCalledTimes(1);
    act(() => dialog.querySelector<HTMLButtonElement>(`[aria-label="${CLOSE_LABEL}"]`)!.click());
    expect(navigation.close).toHaveBeenCalledWith('settings');

    act(() => render(null, host));
    show(screens);
    expect(calls).toHaveLength(2);
    expect(status()).toBe('');
  });

  it('draws nothing for a name without a screen', () => {
    show({});
    expect(host.innerHTML).toBe('');
  });
});
