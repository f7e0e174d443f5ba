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

export default defineConfig({
  root: fromRoot('./ui'),
  base: '/',
  publicDir: false,
  resolve: {
    alias: { '@engine': fromRoot('./build/wasm') },
  },
  define: {
    __VORENTA_SERVER_URL__: JSON.stringify(serverUrl),
    // The offline worker is registered only by builds that carry it.
    __VORENTA_HAS_SW__: JSON.stringify(existsSync(fromRoot('./web/sw.js'))),
  },
  plugins: [copyStaticFiles()],
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: fromRoot('./dist'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
  },
  server: { port: 5180, strictPort: true, fs: { allow: [fromRoot('.')] } },
});
