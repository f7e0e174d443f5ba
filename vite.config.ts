import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const fromRoot = (path: string): string => fileURLToPath(new URL(path, import.meta.url));

// The server's base address is one build setting; local builds talk to the server that
// `make run` starts on loopback.
const serverUrl = process.env.VORENTA_SERVER_URL ?? 'http://127.0.0.1:8787';

// Files served as they are, beside the bundle: the icons under /icons/, the browser edition's
// extras (web/) at the root. Either folder may not exist yet.
const staticFolders: ReadonlyArray<{ dir: string; prefix: string }> = [
  { dir: fromRoot('./icons'), prefix: 'icons/' },
  { dir: fromRoot('./web'), prefix: '' },
];

function staticFiles(): Array<{ name: string; path: string }> {
  return staticFolders.flatMap(({ dir, prefix }) =>
    existsSync(dir)
      ? readdirSync(dir, { withFileTypes: true })
          .filter((entry) => entry.isFile())
          .map((entry) => ({ name: prefix + entry.name, path: `${dir}/${entry.name}` }))
      : [],
  );
}

const contentTypes: Record<string, string> = {
  svg: 'image/svg+xml',
  png: 'image/png',
  js: 'text/javascript',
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
        response.end(readFileSync(file.path));
      });
    },
    generateBundle() {
      for (const file of staticFiles()) {
        this.emitFile({ type: 'asset', fileName: file.name, source: readFileSync(file.path) });
      }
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

export default defineConfig({
  root: fromRoot('./ui'),
  base: '/',
  publicDir: false,
  resolve: {
    alias: {
      '@engine': fromRoot('./build/wasm'),
      // The interface's shared layers, by the same names from ui/, reminders/ and account/.
      '@kernel': fromRoot('./ui/src/kernel'),
      '@pieces': fromRoot('./ui/src/pieces'),
      '@reminders': fromRoot('./reminders'),
      '@account': fromRoot('./account'),
    },
  },
  define: {
    __VORENTA_SERVER_URL__: JSON.stringify(serverUrl),
    // The offline worker is registered only by builds that carry it.
    __VORENTA_HAS_SW__: JSON.stringify(existsSync(fromRoot('./web/sw.js'))),
  },
  plugins: [copyStaticFiles(), testVariant()],
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: fromRoot('./dist'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
  },
  server: { port: 5180, strictPort: true, fs: { allow: [fromRoot('.')] } },
});
