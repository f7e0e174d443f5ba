// The browser tests: real Chromium against the already built test variant of the interface
// (build/ui-e2e/, `make ui-e2e`). Each file runs its own browser and servers on free ports, so
// files run side by side, one for every four cores (one alone on a small machine).
import { availableParallelism } from 'node:os';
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
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 4)),
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
