// Build steps for the browser edition's own files (web/): the offline worker gets the list of
// the build's files written into it, and the plain pages' style sheet gets the interface's
// colour tokens, so the pages and the app never disagree about a colour.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';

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

const TOKENS_END = '/* ---------- Base ---------- */';
const LIGHT_THEME = /:root\[data-theme='light'\]\s*\{([^}]*)\}/;

/**
 * The plain pages' style sheet: the interface's tokens and themes (everything above its base
 * rules), the light theme also for pages without a theme attribute when the system prefers
 * light (the pages run no script to set one), then the pages' own rules.
 */
export function pageStyles(interfaceCss: string, pagesCss: string): string {
  const end = interfaceCss.indexOf(TOKENS_END);
  const light = LIGHT_THEME.exec(interfaceCss);
  if (end < 0 || !light) throw new Error("the interface's style sheet has no tokens to share");
  return [
    interfaceCss.slice(0, end).trimEnd(),
    `@media (prefers-color-scheme: light) {\n  :root:not([data-theme]) {${light[1]}}\n}`,
    pagesCss,
  ].join('\n\n');
}

export function readPageStyles(interfaceCssPath: string, pagesCssPath: string): string {
  return pageStyles(readFileSync(interfaceCssPath, 'utf8'), readFileSync(pagesCssPath, 'utf8'));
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
