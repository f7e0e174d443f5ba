// Build steps for the browser edition's own files (web/): the offline worker gets the list of
// the build's files written into it, and the plain pages' style sheet gets the interface's
// colour tokens, so the pages and the app never disagree about a colour.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { withNamedMedia } from './css-media.ts';

const WORKER_LIST_MARKER = '[/* build files */]';

/** The worker's source with `files` as the list it caches on install. */
export function offlineWorker(template: string, files: readonly string[]): string {
  if (!template.includes(WORKER_LIST_MARKER)) {
    throw new Error(`the offline worker has no ${WORKER_LIST_MARKER} to fill in`);
  }
  return template.replace(WORKER_LIST_MARKER, () => JSON.stringify(files));
}

/**
 * The files the worker caches when it installs: every file of the build as a root-relative
 * path, except the worker itself and the landing page's screenshots (pictures of the app are
 * of no use offline; they are cached when a page shows them).
 */
export function offlineFiles(outDir: string): string[] {
  const walk = (dir: string): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
      entry.isDirectory() ? walk(join(dir, entry.name)) : [join(dir, entry.name)],
    );
  return walk(outDir)
    .map((file) => '/' + relative(outDir, file).split(sep).join('/'))
    .filter((path) => path !== '/sw.js' && !path.startsWith('/screens/'))
    .sort();
}

/** Writes the worker for the build in `outDir`. */
export function writeOfflineWorker(template: string, outDir: string): void {
  writeFileSync(join(outDir, 'sw.js'), offlineWorker(template, offlineFiles(outDir)));
}

const LIGHT_THEME = ":root[data-theme='light']";

interface Rule {
  selector: string;
  body: string;
}

/** The top-level rules of a style sheet without comments: selector (or at-rule) and body. */
function rulesOf(css: string): Rule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const rules: Rule[] = [];
  let start = 0;
  for (let open = text.indexOf('{'); open >= 0; open = text.indexOf('{', start)) {
    let depth = 0;
    let close = open;
    for (; close < text.length; close += 1) {
      if (text[close] === '{') depth += 1;
      else if (text[close] === '}' && --depth === 0) break;
    }
    rules.push({ selector: text.slice(start, open).trim(), body: text.slice(open + 1, close) });
    start = close + 1;
  }
  return rules;
}

const namesLight = (selector: string): boolean =>
  selector.split(',').some((part) => part.trim() === LIGHT_THEME);

/**
 * The light theme's rules again for a page without a theme attribute, under the system's
 * preference for light: the plain theme and every media query's light variant (more contrast),
 * in their order in the sheet, so a later variant still wins over the plain theme.
 */
function systemLightRules(tokens: string): string[] {
  const forPage = (body: string) => `:root:not([data-theme]) {${body}}`;
  const inLight = (rule: string) => `@media (prefers-color-scheme: light) {\n  ${rule}\n}`;
  return rulesOf(tokens).flatMap(({ selector, body }) => {
    if (namesLight(selector)) return [inLight(forPage(body))];
    if (!selector.startsWith('@media')) return [];
    return rulesOf(body)
      .filter((inner) => namesLight(inner.selector))
      .map((inner) => inLight(`${selector} {\n    ${forPage(inner.body)}\n  }`));
  });
}

/**
 * The plain pages' style sheet: the interface's tokens and themes (its styles/tokens.css), the
 * light theme also for pages without a theme attribute when the system prefers light (the pages
 * run no script to set one), then the pages' own rules.
 */
export function pageStyles(tokensCss: string, pagesCss: string): string {
  const tokens = tokensCss.trimEnd();
  const light = systemLightRules(tokens);
  if (light.length === 0) throw new Error("the interface's style sheet has no tokens to share");
  return withNamedMedia([tokens, ...light, pagesCss].join('\n\n'), 'pages.css');
}

export function readPageStyles(tokensCssPath: string, pagesCssPath: string): string {
  return pageStyles(readFileSync(tokensCssPath, 'utf8'), readFileSync(pagesCssPath, 'utf8'));
}

const OPERATOR_CONTACT = /<!--operator-contact-->[\s\S]*?<!--\/operator-contact-->/g;

const escapeHtml = (text: string): string =>
  text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

/**
 * The legal pages name whoever runs the server (a build setting); without one they keep the
 * text that tells the reader to ask whoever gave them the server's address. An e-mail address
 * becomes a mail link.
 */
export function withOperatorContact(html: string, contact: string | undefined): string {
  const text = contact?.trim();
  if (!text) return html;
  const isEmail = /^[^\s@<>"']+@[^\s@<>"']+$/.test(text);
  const shown = isEmail
    ? `<a href="mailto:${escapeHtml(text)}">${escapeHtml(text)}</a>`
    : escapeHtml(text);
  return html.replace(OPERATOR_CONTACT, () => shown);
}

const ALTERNATE_LINK =
  /^([ \t]*)<link rel="alternate" hreflang="([a-z-]+)" href="(\/[^"]*)" \/>\n/gm;

/** The origin of the address the browser edition is reached at; a build setting. */
export function publicOrigin(address: string | undefined): string | null {
  const text = address?.trim();
  if (!text) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new Error(`VORENTA_PUBLIC_URL is no address: ${JSON.stringify(text)}`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    throw new Error(`VORENTA_PUBLIC_URL must be an http(s) address, not ${url.protocol}`);
  }
  return url.origin;
}

/**
 * The landing pages name each other's language versions with absolute addresses, which search
 * engines require; built without the public address, the pages carry no such links (their
 * ordinary links between the versions stay).
 */
export function withLanguageAlternates(html: string, origin: string | null): string {
  return html.replace(ALTERNATE_LINK, (_, indent: string, lang: string, path: string) =>
    origin
      ? `${indent}<link rel="alternate" hreflang="${lang}" href="${escapeHtml(origin + path)}" />\n`
      : '',
  );
}
