// The browser tests: real Chromium against the already built test variant of the interface
// (build/ui-e2e/, `make ui-e2e`), one file at a time (each file runs its own browser).
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const fromRoot = (path: string): string => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  resolve: {
    alias: {
      '@kernel': fromRoot('./ui/src/kernel'),
      '@pieces': fromRoot('./ui/src/pieces'),
    },
  },
  test: {
    root: '.',
    include: ['ui/e2e/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
