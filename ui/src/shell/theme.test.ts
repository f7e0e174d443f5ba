import { describe, expect, it } from 'vitest';
import { applyTheme, desktopColorScheme, effectiveTheme, tellDesktopColorScheme } from './theme';

describe('effective theme', () => {
  it.each([
    ['dark', false, 'dark'],
    ['amoled', false, 'amoled'],
    ['light', true, 'light'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['sepia', false, 'dark'], // unknown values fall back to the default
  ])('%s (system prefers dark: %s) gives %s', (theme, prefersDark, expected) => {
    expect(effectiveTheme(theme, prefersDark)).toBe(expected);
  });
});

describe("the desktop host's colours", () => {
  it.each([
    ['dark', 'dark'],
    ['amoled', 'dark'],
    ['light', 'light'],
    ['system', 'system'], // the desktop's own choice, which the page then follows
    ['sepia', 'dark'], // as the page shows it: the default, dark
  ])('%s asks for %s', (theme, expected) => {
    expect(desktopColorScheme(theme)).toBe(expected);
  });

  it('asks a host that offers it, and a refusal or no host at all is no error', async () => {
    const asked: string[] = [];
    tellDesktopColorScheme('amoled', {
      setColorScheme: (scheme) => {
        asked.push(scheme);
        return Promise.reject(new Error('unknown command'));
      },
    });
    tellDesktopColorScheme('light', {});
    tellDesktopColorScheme('light', undefined);
    await Promise.resolve();
    expect(asked).toEqual(['dark']);
  });
});

/** A media query whose answer the test flips, announcing it like the engine does. */
function fakeMedia(matches: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  return {
    matchMedia: () => query as unknown as MediaQueryList,
    flip(next: boolean) {
      query.matches = next;
      for (const listener of listeners) listener();
    },
    listeners,
  };
}

describe('applying the theme', () => {
  it('follows the system preference live while the setting is "system"', () => {
    const root = { dataset: {} as Record<string, string> } as unknown as HTMLElement;
    const media = fakeMedia(true);
    const stop = applyTheme(root, 'system', media.matchMedia);
    expect(root.dataset.theme).toBe('dark');
    media.flip(false);
    expect(root.dataset.theme).toBe('light');
    stop();
    expect(media.listeners.size).toBe(0);
    media.flip(true);
    expect(root.dataset.theme).toBe('light');
  });

  it('ignores the system preference for a fixed theme', () => {
    const root = { dataset: {} as Record<string, string> } as unknown as HTMLElement;
    const media = fakeMedia(false);
    applyTheme(root, 'amoled', media.matchMedia);
    expect(media.listeners.size).toBe(0);
    expect(root.dataset.theme).toBe('amoled');
  });
});
