import { describe, expect, it } from 'vitest';
import { PHONE_MEDIA } from '../ui/src/kernel/breakpoint.ts';
import { withNamedMedia } from './css-media.ts';

describe('named media conditions', () => {
  it('writes the breakpoint into every query that names it, and nothing else', () => {
    const sheet = [
      '@media (--phone) {\n  a { color: red; }\n}',
      '  @media (--phone) and (prefers-reduced-motion: reduce) {',
      '@media (max-width: 359px) {',
      // A custom property of the same name in a rule is no media condition.
      '.x { --phone: (--phone); }',
    ].join('\n');
    expect(withNamedMedia(sheet).split('\n')).toEqual([
      `@media ${PHONE_MEDIA} {`,
      '  a { color: red; }',
      '}',
      `  @media ${PHONE_MEDIA} and (prefers-reduced-motion: reduce) {`,
      '@media (max-width: 359px) {',
      '.x { --phone: (--phone); }',
    ]);
  });

  it('fails the build on a name it does not know', () => {
    expect(() => withNamedMedia('@media (--tablet) {}', 'x.css')).toThrow(/x\.css.*--tablet/);
  });
});
