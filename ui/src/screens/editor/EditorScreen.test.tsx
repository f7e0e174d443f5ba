// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { render } from 'preact';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Engine } from '@kernel/engineTypes';
import { textsRu } from '@kernel/i18n';
import type { ScreenEntry } from '@kernel/navigation';
import { AppServicesContext } from '@kernel/services';
import { createHabitStore, type HabitStore } from '@kernel/store';
import { ToastHost } from '@pieces/toast';
import { MemoryStorage, fixedClock, loadTestEngine } from '../../testing/testEngine';
import { habitFields } from '../../testing/habits';
import { EditorScreen } from './EditorScreen';

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

describe('saving from the editor', () => {
  const clock = fixedClock('2025-06-11T09:00:00Z');
  let host: HTMLElement;
  let store: HabitStore;
  let closed: string[];

  beforeEach(() => {
    vi.useFakeTimers();
    host = document.createElement('div');
    document.body.appendChild(host);
    closed = [];
    store = createHabitStore({
      engine: engine.createStore(2),
      rules: engine,
      storage: new MemoryStorage(),
      clock,
    });
  });
  afterEach(() => {
    act(() => render(null, host));
    host.remove();
    vi.useRealTimers();
  });

  const open = (entry: Extract<ScreenEntry, { screen: 'editor' }>) =>
    act(() =>
      render(
        <AppServicesContext.Provider
          value={{
            store,
            clock,
            navigation: { open: () => {}, replace: () => {}, close: (name) => closed.push(name) },
          }}
        >
          <EditorScreen entry={entry} />
          <ToastHost />
        </AppServicesContext.Provider>,
        host,
      ),
    );
  const type = (selector: string, text: string) =>
    act(() => {
      const input = host.querySelector<HTMLInputElement>(selector)!;
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  const save = () =>
    act(() => {
      const button = [...host.querySelectorAll('button')].find(
        (candidate) => candidate.textContent === textsRu.save,
      )!;
      button.click();
    });
  const toasts = () => [...host.querySelectorAll('.toast')].map((toast) => toast.textContent);

  // The store refuses text the engine cannot take (half of an emoji reaching it some other
  // way, say); either refusal must keep the form open.
  it.each([
    [
      'a new habit',
      () => {
        store.createHabit = () => null;
        return null;
      },
    ],
    [
      'a change to a habit',
      () => {
        const habit = store.createHabit(habitFields({ name: 'Бег' }))!;
        store.updateHabit = () => false;
        return habit;
      },
    ],
  ])('stays open and says so when the store refuses %s', (_, prepare) => {
    open({ screen: 'editor', habit: prepare() });
    type('#habit-name', 'Вода');
    save();
    expect(closed).toEqual([]);
    expect(toasts()).toEqual([textsRu.saveRefused]);
    expect(host.querySelector<HTMLInputElement>('#habit-name')!.value).toBe('Вода');
  });

  it('closes after a kept save', () => {
    open({ screen: 'editor', habit: null });
    type('#habit-name', 'Вода');
    save();
    expect(closed).toEqual(['editor']);
    expect(store.getHabits().map((habit) => habit.name)).toEqual(['Вода']);
    expect(toasts()).toEqual([]);
  });

  it('keeps typed changes through a backdrop click; unchanged, a backdrop click closes it', () => {
    const clickBackdrop = () =>
      act(() => {
        const backdrop = host.querySelector('.dialog-backdrop')!;
        backdrop.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
        backdrop.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      });
    const habit = store.createHabit(habitFields({ name: 'Бег' }))!;
    open({ screen: 'editor', habit });
    type('#habit-name', 'Бег утром');
    clickBackdrop();
    expect(closed).toEqual([]);
    expect(host.querySelector<HTMLInputElement>('#habit-name')!.value).toBe('Бег утром');
    // Typed back to what it was, nothing would be lost.
    type('#habit-name', 'Бег');
    clickBackdrop();
    expect(closed).toEqual(['editor']);
  });

  it('drops half of an emoji from typed or pasted text, and saves the rest', () => {
    open({ screen: 'editor', habit: null });
    type('#habit-name', 'Вода \uD83D');
    expect(host.querySelector<HTMLInputElement>('#habit-name')!.value).toBe('Вода ');
    type('#habit-description', '\uDCA7утром 💧');
    save();
    expect(closed).toEqual(['editor']);
    expect(store.getHabits()[0]).toMatchObject({ name: 'Вода', description: 'утром 💧' });
  });
});
