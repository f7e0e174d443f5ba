import { describe, expect, it } from 'vitest';
import type { ScreenEntry } from '@kernel/navigation';
import {
  closeScreen,
  initialStack,
  openScreen,
  stackNavigation,
  type ScreenStack,
} from './screenStack';

const names = (stack: ScreenStack) => stack.map((entry) => entry.screen);

describe('screen stack', () => {
  it('starts on the onboarding until it has been seen', () => {
    expect(names(initialStack(false))).toEqual(['onboarding']);
    expect(initialStack(true)).toEqual([]);
    // What a damaged store lacked is said above everything else.
    expect(names(initialStack(false, true))).toEqual(['onboarding', 'recovery']);
  });

  it('opens on top and keeps one entry per screen', () => {
    let stack = openScreen([], { screen: 'overview' });
    stack = openScreen(stack, { screen: 'detail', habitId: 'a' });
    stack = openScreen(stack, { screen: 'detail', habitId: 'b' });
    expect(stack).toEqual([{ screen: 'overview' }, { screen: 'detail', habitId: 'b' }]);
  });

  it('closes by name and leaves an unchanged stack untouched', () => {
    const stack: ScreenStack = [{ screen: 'settings' }, { screen: 'account' }];
    expect(names(closeScreen(stack, 'settings'))).toEqual(['account']);
    expect(closeScreen(stack, 'editor')).toBe(stack);
  });

  it('replaces one screen by another in one step', () => {
    let stack: ScreenStack = [{ screen: 'detail', habitId: 'a' }];
    const navigation = stackNavigation((change) => {
      stack = change(stack);
    });
    const editing: ScreenEntry = { screen: 'editor', habit: null };
    navigation.replace('detail', editing);
    expect(stack).toEqual([editing]);
    navigation.close('editor');
    expect(stack).toEqual([]);
  });
});
