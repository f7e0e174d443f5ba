import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import {
  offlineWorker,
  publicOrigin,
  readPageStyles,
  withLanguageAlternates,
  withOperatorContact,
  writeOfflineWorker,
} from './tools/browser-edition.ts';

const fromRoot = (path: string): string => fileURLToPath(new URL(path, import.meta.url));

// The server's base address is one build setting; local builds talk to the server that
// `make run` starts on loopback.
const serverUrl = process.env.VORENTA_SERVER_URL ?? 'http://127.0.0.1:8787';
// Who runs the server, named on the terms and privacy pages (an e-mail address or any text).
const operatorContact = process.env.VORENTA_OPERATOR_CONTACT;
// The address people reach the browser edition at (the server's own setting of that name), for
// the absolute links between the landing page's languages; without it there are none.
const origin = publicOrigin(process.env.VORENTA_PUBLIC_URL);

/** A file as served: the plain pages get the operator's contact and the public address. */
function servedBytes(name: string, path: string): Buffer {
  const bytes = readFileSync(path);
  if (!name.endsWith('.html')) return bytes;
  const html = withOperatorContact(bytes.toString('utf8'), operatorContact);
  return Buffer.from(withLanguageAlternates(html, origin));
}

// Files served as they are, beside the bundle: the icons under /icons/, the browser edition's
// extras (web/) at the root and the landing page's screenshots under /screens/. The offline
// worker is not among them: the build writes it with its list of files.
const staticFolders: ReadonlyArray<{ dir: string; prefix: string }> = [
  { dir: fromRoot('./icons'), prefix: 'icons/' },
  { dir: fromRoot('./web'), prefix: '' },
  { dir: fromRoot('./web/screens'), prefix: 'screens/' },
];
const workerTemplate = fromRoot('./web/sw.js');

function staticFiles(): Array<{ name: string; path: string }> {
  return staticFolders.flatMap(({ dir, prefix }) =>
    existsSync(dir)
      ? readdirSync(dir, { withFileTypes: true })
          .filter((entry) => entry.isFile() && prefix + entry.name !== 'sw.js')
          .map((entry) => ({ name: prefix + entry.name, path: `${dir}/${entry.name}` }))
      : [],
  );
}

const contentTypes: Record<string, string> = {
  svg: 'image/svg+xml',
  png: 'image/png',
  js: 'text/javascript',
  jpg: 'image/jpeg',
  html: 'text/html',
  webmanifest: 'application/manifest+json',
};

function copyStaticFiles(): Plugin {
  return {
    name: 'vorenta-static-files',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const path = (request.url ?? '').split('?')[0]!.replace(/^\//, '');
        const file = staticFiles().find((candidate) => candidate.name === path);
        if (!file) return next();
        const type = contentTypes[path.slice(path.lastIndexOf('.') + 1)];
        if (type) response.setHeader('Content-Type', type);
        response.end(servedBytes(file.name, file.path));
      });
    },
    generateBundle() {
      for (const file of staticFiles()) {
        this.emitFile({
          type: 'asset',
          fileName: file.name,
          source: servedBytes(file.name, file.path),
        });
      }
    },
  };
}

const pageStylesSource = () =>
  readPageStyles(fromRoot('./ui/src/styles.css'), fromRoot('./web/src/pages.css'));

/**
 * The browser edition's built files: the landing page's script as its own entry with a fixed
 * name (the plain page refers to it as /landing.js), the plain pages' style sheet, and the
 * offline worker, written last with the list of every file of the build.
 */
function browserEdition(): Plugin {
  return {
    name: 'vorenta-browser-edition',
    config: (_, env) => ({
      define: {
        // Only built pages register the offline worker: under the development server it would
        // answer module requests from its cache.
        __VORENTA_HAS_SW__: JSON.stringify(env.command === 'build' && existsSync(workerTemplate)),
      },
      build: {
        rollupOptions: {
          input: { index: fromRoot('./ui/index.html'), landing: fromRoot('./web/src/landing.ts') },
          output: {
            entryFileNames: (chunk) =>
              chunk.name === 'landing' ? 'landing.js' : 'assets/[name]-[hash].js',
          },
        },
      },
    }),
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const path = (request.url ?? '').split('?')[0];
        if (path === '/landing.js') {
          response.writeHead(302, { Location: `/@fs${fromRoot('./web/src/landing.ts')}` });
          response.end();
        } else if (path === '/pages.css') {
          response.setHeader('Content-Type', 'text/css');
          response.end(pageStylesSource());
        } else if (path === '/sw.js') {
          // The development server never registers it; served for completeness, with no files.
          response.setHeader('Content-Type', 'text/javascript');
          response.end(offlineWorker(readFileSync(workerTemplate, 'utf8'), []));
        } else {
          next();
        }
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'pages.css', source: pageStylesSource() });
    },
    writeBundle(options) {
      writeOfflineWorker(readFileSync(workerTemplate, 'utf8'), options.dir ?? fromRoot('./dist'));
    },
  };
}

/**
 * `--mode e2e` builds the test variant into build/ui-e2e/: the page starts from the test entry,
 * which adds the probes and a fixed seed. The product's build never contains either.
 */
function testVariant(): Plugin {
  const testing = (mode: string) => mode === 'e2e';
  let mode = 'production';
  return {
    name: 'vorenta-test-variant',
    config: (_, env) =>
      testing(env.mode) ? { build: { outDir: fromRoot('./build/ui-e2e') } } : undefined,
    configResolved(config) {
      mode = config.mode;
    },
    // Before Vite reads the page's scripts, so the test entry is what gets bundled.
    transformIndexHtml: {
      order: 'pre',
      handler: (html) =>
        testing(mode) ? html.replace('/src/main.tsx', '/src/testing/testMain.tsx') : html,
    },
  };
}

/**
 * The start page fetches the engine's WebAssembly from its head, beside the scripts: the bytes
 * are there when the start code asks to compile them. `crossorigin` makes the preload's request
 * the same as the script's same-origin fetch, so the one download serves both.
 */
function preloadEngine(): Plugin {
  return {
    name: 'vorenta-preload-engine',
    transformIndexHtml: {
      order: 'post',
      handler: (_, context) => {
        const wasm = Object.keys(context.bundle ?? {}).find((name) =>
          /(^|\/)engine-[^/]*\.wasm$/.test(name),
        );
        if (!wasm) return [];
        return [
          {
            tag: 'link',
            attrs: { rel: 'preload', href: `/${wasm}`, as: 'fetch', crossorigin: 'anonymous' },
            injectTo: 'head',
          },
        ];
      },
    },
  };
}

export default defineConfig({
  root: fromRoot('./ui'),
  base: '/',
  publicDir: false,
  resolve: {
    alias: {
      '@engine': fromRoot('./build/wasm'),
      // The interface's shared layers, by the same names from every folder.
      '@kernel': fromRoot('./ui/src/kernel'),
      '@pieces': fromRoot('./ui/src/pieces'),
      '@reminders': fromRoot('./ui/src/features/reminders'),
      '@account': fromRoot('./ui/src/features/account'),
    },
  },
  define: {
    __VORENTA_SERVER_URL__: JSON.stringify(serverUrl),
  },
  plugins: [copyStaticFiles(), browserEdition(), testVariant(), preloadEngine()],
  // The import worker is a module: it loads the engine as the page does.
  worker: { format: 'es' },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: fromRoot('./dist'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
  },
  server: { port: 5180, strictPort: true, fs: { allow: [fromRoot('.')] } },
});
