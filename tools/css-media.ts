// Named media conditions in the style sheets: `@media (--phone)` is written in as the
// interface's own breakpoint, so the width lives once, in TypeScript. An unknown name fails the
// build rather than silently never matching.
import type { Plugin } from 'vite';
import { PHONE_MEDIA } from '../ui/src/kernel/breakpoint.ts';

const NAMED_MEDIA: Readonly<Record<string, string>> = { '--phone': PHONE_MEDIA };

/** The sheet with every named condition `(--name)` of its media queries replaced. */
export function withNamedMedia(css: string, file = 'a style sheet'): string {
  return css.replace(/^(\s*@media\b[^{]*)\{/gm, (_, query: string) => {
    const written = query.replace(/\((--[\w-]+)\)/g, (_, name: string) => {
      const condition = NAMED_MEDIA[name];
      if (!condition) throw new Error(`${file}: no media condition named ${name}`);
      return condition;
    });
    return `${written}{`;
  });
}

/** Writes the named conditions into every style sheet Vite reads, in builds and the dev server. */
export function namedMedia(): Plugin {
  return {
    name: 'vorenta-named-media',
    enforce: 'pre',
    transform(code, id) {
      const path = id.split('?')[0]!;
      return path.endsWith('.css') ? { code: withNamedMedia(code, path), map: null } : null;
    },
  };
}
