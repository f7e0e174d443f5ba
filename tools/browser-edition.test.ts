import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  offlineFiles,
  offlineWorker,
  pageStyles,
  publicOrigin,
  withLanguageAlternates,
  withOperatorContact,
} from './browser-edition';

describe('the offline worker build step', () => {
  it('writes the list into the marker and refuses a template without one', () => {
    const source = offlineWorker('const BUILD_FILES = [/* build files */];', [
      '/a.js',
      "/b'$&.css",
    ]);
    expect(source).toBe('const BUILD_FILES = ["/a.js","/b\'$&.css"];');
    expect(() => offlineWorker('const BUILD_FILES = [];', [])).toThrow(/build files/);
  });

  it('lists every built file but the worker and the screenshots', () => {
    const dir = mkdtempSync(join(tmpdir(), 'vorenta-list-'));
    try {
      for (const file of ['index.html', 'sw.js', 'assets/index-1.js', 'screens/main.jpg']) {
        mkdirSync(join(dir, file, '..'), { recursive: true });
        writeFileSync(join(dir, file), '');
      }
      expect(offlineFiles(dir)).toEqual(['/assets/index-1.js', '/index.html']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("the plain pages' style sheet", () => {
  const sheet = [':root { --bg: black; }', ":root[data-theme='light'] {\n  --bg: white;\n}"].join(
    '\n',
  );

  it("carries the interface's tokens, and the light theme when the system prefers it", () => {
    const css = pageStyles(sheet, '.page { color: red; }');
    expect(css).toContain(':root { --bg: black; }');
    expect(css).toMatch(
      /@media \(prefers-color-scheme: light\) \{\s*:root:not\(\[data-theme\]\) \{\s*--bg: white;/,
    );
    expect(css.endsWith('.page { color: red; }')).toBe(true);
  });

  it('keeps more contrast in the light theme the system picks, after the plain light theme', () => {
    const contrast = [
      ':root { --dim: grey; }',
      ":root[data-theme='light'] { --dim: silver; }",
      '@media (prefers-contrast: more) {',
      '  /* both themes */',
      "  :root, :root[data-theme='dark'] { --dim: white; }",
      "  :root[data-theme='light'] { --dim: black; }",
      '}',
    ].join('\n');
    const css = pageStyles(contrast, '');
    const plain = css.indexOf(':root:not([data-theme]) { --dim: silver; }');
    const more = css.search(
      /@media \(prefers-color-scheme: light\) \{\s*@media \(prefers-contrast: more\) \{\s*:root:not\(\[data-theme\]\) \{ --dim: black; \}/,
    );
    expect(plain).toBeGreaterThan(0);
    expect(more).toBeGreaterThan(plain);
    // The dark rule of the same query is not repeated for the light system theme.
    expect(css.match(/--dim: white/g)).toHaveLength(1);
  });

  it('fails the build when the tokens cannot be found', () => {
    expect(() => pageStyles('body {}', '')).toThrow(/tokens/);
  });
});

describe("the operator's contact on the legal pages", () => {
  const page = '<p>Contact: <!--operator-contact-->ask around<!--/operator-contact-->.</p>';

  it.each([
    [undefined, page],
    ['  ', page],
    ['ops@example.org', '<p>Contact: <a href="mailto:ops@example.org">ops@example.org</a>.</p>'],
    ['Ivan <b>&', '<p>Contact: Ivan &#60;b&#62;&#38;.</p>'],
    ['"x"@evil" onmouseover="y', '<p>Contact: &#34;x&#34;@evil&#34; onmouseover=&#34;y.</p>'],
  ])('%j', (contact, expected) => {
    expect(withOperatorContact(page, contact)).toBe(expected);
  });
});

describe("the landing pages' language alternates", () => {
  const head = [
    '<head>',
    '    <link rel="alternate" hreflang="ru" href="/landing.html" />',
    '    <link rel="alternate" hreflang="en" href="/landing-en.html" />',
    '    <title>x</title>',
    '</head>',
  ].join('\n');

  it('become absolute under the public address, and are left out without one', () => {
    expect(withLanguageAlternates(head, publicOrigin('https://habits.example.org/app/'))).toBe(
      head.replaceAll('href="/', 'href="https://habits.example.org/'),
    );
    expect(withLanguageAlternates(head, publicOrigin(undefined))).toBe(
      '<head>\n    <title>x</title>\n</head>',
    );
    expect(publicOrigin('  ')).toBeNull();
  });

  it.each(['habits.example.org', 'ftp://habits.example.org', 'javascript:alert(1)'])(
    'refuses %j as the public address',
    (address) => {
      expect(() => publicOrigin(address)).toThrow(/VORENTA_PUBLIC_URL/);
    },
  );
});
