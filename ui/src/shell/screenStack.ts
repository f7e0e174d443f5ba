// The open screens as a stack of tagged entries, later ones drawn above earlier ones, at most
// one entry per screen name. Pure functions, so the rules are tested without a page.
import type { Navigation, ScreenEntry, ScreenName } from '@kernel/navigation';

export type ScreenStack = readonly ScreenEntry[];

/**
 * The stack a start opens with: the onboarding until it has been seen once, and above it what a
 * damaged store could not give back.
 */
export function initialStack(onboarded: boolean, damaged = false): ScreenStack {
  const first: ScreenStack = onboarded ? [] : [{ screen: 'onboarding' }];
  return damaged ? [...first, { screen: 'recovery' }] : first;
}

export function closeScreen(stack: ScreenStack, name: ScreenName): ScreenStack {
  return stack.some((entry) => entry.screen === name)
    ? stack.filter((entry) => entry.screen !== name)
    : stack;
}

export function openScreen(stack: ScreenStack, entry: ScreenEntry): ScreenStack {
  return [...closeScreen(stack, entry.screen), entry];
}

type Update = (change: (stack: ScreenStack) => ScreenStack) => void;

/** The navigation every screen uses, over the shell's stack state. */
export function stackNavigation(update: Update): Navigation {
  return {
    open: (entry) => update((stack) => openScreen(stack, entry)),
    close: (name) => update((stack) => closeScreen(stack, name)),
    replace: (from, entry) => update((stack) => openScreen(closeScreen(stack, from), entry)),
  };
}
