// Turns the theme and language settings into the root element's attributes.

export type EffectiveTheme = 'dark' | 'amoled' | 'light';

export const DARK_QUERY = '(prefers-color-scheme: dark)';

/** "system" follows the operating system; an unknown value falls back to the default, dark. */
export function effectiveTheme(theme: string, systemPrefersDark: boolean): EffectiveTheme {
  if (theme === 'system') return systemPrefersDark ? 'dark' : 'light';
  return theme === 'amoled' || theme === 'light' ? theme : 'dark';
}

/** The colours the desktop host draws its own parts in (select lists, date pickers, dialogs). */
export type DesktopColorScheme = 'dark' | 'light' | 'system';

/** The host follows the app: a fixed theme as light or dark, "system" as the desktop says. */
export function desktopColorScheme(theme: string): DesktopColorScheme {
  if (theme === 'system') return 'system';
  return effectiveTheme(theme, true) === 'light' ? 'light' : 'dark';
}

export interface DesktopColors {
  setColorScheme?(scheme: DesktopColorScheme): Promise<unknown>;
}

/** Tells the desktop window's host (absent in a browser) which colours the app now shows. */
export function tellDesktopColorScheme(theme: string, host?: DesktopColors): void {
  host?.setColorScheme?.(desktopColorScheme(theme)).catch(() => {});
}

type MatchMedia = (query: string) => MediaQueryList;

/**
 * Writes the effective theme into `data-theme` and, for "system", keeps it in step with the
 * operating system's preference until the returned function is called.
 */
export function applyTheme(root: HTMLElement, theme: string, matchMedia?: MatchMedia): () => void {
  const query = matchMedia?.(DARK_QUERY);
  const apply = () => {
    root.dataset.theme = effectiveTheme(theme, query?.matches ?? true);
  };
  apply();
  if (theme !== 'system' || !query) return () => {};
  query.addEventListener('change', apply);
  return () => query.removeEventListener('change', apply);
}
