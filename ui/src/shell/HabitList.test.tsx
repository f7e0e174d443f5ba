// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { render } from 'preact';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Engine } from '@kernel/engineTypes';
import { createHabitStore } from '@kernel/store';
import { MemoryStorage, fixedClock, loadTestEngine } from '../testing/testEngine';
import type { HabitFields } from '@kernel/types';
import { memoryBackups } from '../testing/backups';
import { AppShell } from './AppShell';
import { habitFields } from '../testing/habits';

// Counts the card renders per habit.
const cardRenders = new Map<string, number>();
vi.mock('../screens/main/HabitCard', () => ({
  HabitCard: ({ habit }: { habit: { id: string; name: string } }) => {
    cardRenders.set(habit.name, (cardRenders.get(habit.name) ?? 0) + 1);
    return <div class="habit-name">{habit.name}</div>;
  },
}));

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

const fields = (name: string): HabitFields => habitFields({ name });

describe('list rendering', () => {
  const host = document.createElement('div');
  afterEach(() => act(() => render(null, host)));

  const clock = fixedClock('2025-06-11T09:00:00Z');
  const newStore = () =>
    createHabitStore({
      engine: engine.createStore(5),
      rules: engine,
      storage: new MemoryStorage(),
      clock,
    });

  it('redraws only the cards whose habit, place or display inputs changed', () => {
    const store = newStore();
    const [a, , c] = ['a', 'b', 'c'].map((name) => store.createHabit(fields(name))!);
    act(() => render(<AppShell store={store} clock={clock} backups={memoryBackups()} />, host));
    cardRenders.clear();

    act(() => void store.tapToday(a!));
    expect(Object.fromEntries(cardRenders)).toEqual({ a: 1 });

    cardRenders.clear();
    act(() => void store.updateSettings({ showStreaks: false }));
    expect(Object.fromEntries(cardRenders)).toEqual({ a: 1, b: 1, c: 1 });

    // Moving c up: b and c trade places, and with them the first/last marks of nobody else.
    cardRenders.clear();
    act(() => void store.moveHabit(c!.id, -1));
    expect([...host.querySelectorAll('.habit-name')].map((el) => el.textContent)).toEqual([
      'a',
      'c',
      'b',
    ]);
    expect(cardRenders.get('a')).toBeUndefined();
  });

  it('draws the cards that fit the window first and the rest once that is painted', async () => {
    const store = newStore();
    for (let i = 0; i < 20; i += 1) store.createHabit(fields(`h${i}`));
    window.scrollTo(0, 0);
    // However short a card is, no more than this many can be in the window: each has its
    // chrome and, grids shown, seven rows of the automatic 11 px cells with 2 px gaps.
    const leastCard = 100 + 7 * 11 + 6 * 2;
    const fit = Math.ceil(window.innerHeight / leastCard) + 1;
    expect(fit).toBeLessThan(20);
    act(() => render(<AppShell store={store} clock={clock} backups={memoryBackups()} />, host));
    const names = () => [...host.querySelectorAll('.habit-name')].map((el) => el.textContent);
    expect(names()).toHaveLength(fit);
    // The last drawn card is not the list's last: it can still move down.
    const down = host.querySelectorAll<HTMLButtonElement>('.move-btns button:last-child');
    expect(down[fit - 1]!.disabled).toBe(false);

    await act(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    expect(names()).toEqual(Array.from({ length: 20 }, (_, i) => `h${i}`));
    expect(
      host.querySelectorAll<HTMLButtonElement>('.move-btns button:last-child')[19]!.disabled,
    ).toBe(true);
  });
});
