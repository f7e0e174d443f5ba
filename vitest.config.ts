import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config.ts';

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      root: '.',
      include: ['ui/**/*.test.{ts,tsx}', 'web/**/*.test.ts', 'tools/*.test.ts'],
      // The browser tests have their own config and run against the built dist/.
      exclude: ['ui/e2e/**', '**/node_modules/**'],
      environment: 'node',
    },
  }),
);
