// Turns the theme and language settings into the root element's attributes.

export type EffectiveTheme = 'dark' | 'amoled' | 'light';

export const DARK_QUERY = '(prefers-color-scheme: dark)';

/** "system" follows the operating system; an unknown value falls back to the default, dark. */
export function effectiveTheme(theme: string, systemPrefersDark: boolean): EffectiveTheme {
  if (theme === 'system') return systemPrefersDark ? 'dark' : 'light';
  return theme === 'amoled' || theme === 'light' ? theme : 'dark';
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
