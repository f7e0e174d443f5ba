// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { render } from 'preact';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Engine } from '@kernel/engineTypes';
import { textsEn, textsRu } from '@kernel/i18n';
import { createHabitStore, type HabitStore } from '@kernel/store';
import { MemoryStorage, fixedClock, loadTestEngine } from '../testing/testEngine';
import type { HabitFields } from '@kernel/types';
import { memoryBackups } from '../testing/backups';
import { AppShell } from './AppShell';
import { ErrorScreen, reportFailure } from './ErrorScreen';
import { habitFields } from '../testing/habits';

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

const fields = (name: string, category = ''): HabitFields => habitFields({ name, category });

describe('the shell', () => {
  let host: HTMLElement;
  let storage: MemoryStorage;
  let store: HabitStore;
  const clock = fixedClock('2025-06-11T09:00:00Z');

  beforeEach(() => {
    host = document.createElement('div');
    document.body.appendChild(host);
    storage = new MemoryStorage();
    store = createHabitStore({
      engine: engine.createStore(3),
      rules: engine,
      storage,
      clock,
      scheduleWrite: (write) => write(), // written at once, so refusals show within the act
    });
  });
  afterEach(() => {
    act(() => render(null, host));
    host.remove();
    vi.useRealTimers();
  });

  const mount = (onRender?: () => void) =>
    act(() =>
      render(
        <ErrorScreen>
          <AppShell store={store} clock={clock} backups={memoryBackups()} onRender={onRender} />
        </ErrorScreen>,
        host,
      ),
    );
  const names = () => [...host.querySelectorAll('.habit-name')].map((el) => el.textContent);

  it('shows the search box only from six active habits', () => {
    for (const name of ['a', 'b', 'c', 'd', 'e']) store.createHabit(fields(name));
    const archived = store.createHabit(fields('f'))!;
    store.updateHabit(archived.id, { archived: true });
    mount();
    expect(host.querySelector('input[type=search]')).toBeNull();
    expect(host.querySelector('[data-testid=habit-count]')!.textContent).toBe('5');
    act(() => void store.updateHabit(archived.id, { archived: false }));
    expect(host.querySelector('input[type=search]')).not.toBeNull();
  });

  it('filters by category chip, and a second click clears the filter', () => {
    store.createHabit(fields('Бег', 'Спорт'));
    store.createHabit(fields('Вода', 'Здоровье'));
    mount();
    const chip = (label: string) =>
      [...host.querySelectorAll<HTMLButtonElement>('.chip')].find((c) => c.textContent === label)!;
    act(() => chip('Спорт').click());
    expect(names()).toEqual(['Бег']);
    expect(chip('Спорт').classList.contains('active')).toBe(true);
    act(() => chip('Спорт').click());
    expect(names()).toEqual(['Бег', 'Вода']);
    expect(chip(textsRu.all).classList.contains('active')).toBe(true);
  });

  it('disables ▲ on the first card and ▼ on the last, and moves through the store', () => {
    store.createHabit(fields('one'));
    store.createHabit(fields('two'));
    mount();
    const buttons = (label: string) => [
      ...host.querySelectorAll<HTMLButtonElement>(`.move-btns button[title="${label}"]`),
    ];
    expect(buttons(textsRu.moveUp).map((b) => b.disabled)).toEqual([true, false]);
    expect(buttons(textsRu.moveDown).map((b) => b.disabled)).toEqual([false, true]);
    act(() => buttons(textsRu.moveDown)[0]!.click());
    expect(names()).toEqual(['two', 'one']);
  });

  it('switches language at once and writes it on the root element', () => {
    mount();
    expect(host.textContent).toContain(textsRu.noHabits);
    act(() => void store.updateSettings({ lang: 'en' }));
    expect(host.textContent).toContain(textsEn.noHabits);
    expect(document.documentElement.lang).toBe('en');
  });

  it('tells the user when storage refuses a change, and keeps the last stored state', () => {
    const habit = store.createHabit(fields('Вода'))!;
    vi.useFakeTimers();
    mount();
    const stored = new Map(storage.items);
    storage.quota = 0;
    act(() => void store.tapToday(habit));
    expect(host.querySelector('.toast')?.textContent).toBe(textsRu.storageFull);
    expect(storage.items).toEqual(stored);
    expect(host.querySelector('[data-testid=done-today]')!.textContent).toBe('0');
  });

  it('replaces everything with the error screen when a render fails', () => {
    let fail = false;
    mount(() => {
      if (fail) throw new Error('broken card');
    });
    fail = true;
    act(() => void store.updateSettings({ theme: 'light' }));
    expect(host.querySelector('h1')!.textContent).toBe('Что-то пошло не так');
    expect(host.querySelector('pre')!.textContent).toContain('broken card');
    expect(host.querySelector('.app')).toBeNull();
  });

  it('shows the error screen for a failure reported from outside rendering', () => {
    mount();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    act(() => reportFailure(new Error('subscriber failed')));
    expect(host.querySelector('pre')!.textContent).toContain('subscriber failed');
    expect(logged).toHaveBeenCalledOnce();
    logged.mockRestore();
  });
});
