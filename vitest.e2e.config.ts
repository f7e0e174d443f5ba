import { defineConfig } from 'vitest/config';

// Browser tests against the built interface in Chromium. One file at a time: the machine has
// two cores and each file drives its own browser.
export default defineConfig({
  test: {
    root: '.',
    include: ['ui/e2e/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
