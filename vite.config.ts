import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const fromRoot = (path: string): string => fileURLToPath(new URL(path, import.meta.url));

// The server's base address is one build setting; local builds talk to the server that
// `make run` starts on loopback.
const serverUrl = process.env.VORENTA_SERVER_URL ?? 'http://127.0.0.1:8787';

export default defineConfig({
  root: fromRoot('./ui'),
  base: '/',
  publicDir: false,
  resolve: {
    alias: { '@engine': fromRoot('./build/wasm') },
  },
  define: {
    __VORENTA_SERVER_URL__: JSON.stringify(serverUrl),
  },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: fromRoot('./dist'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
  },
  server: { port: 5180, strictPort: true, fs: { allow: [fromRoot('.')] } },
});
