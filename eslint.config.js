// The TypeScript linter: typescript-eslint's recommended rules, and the interface's import
// direction (tools/eslint/import-direction.js).
import { defineConfig } from 'eslint/config';
import tseslint from 'typescript-eslint';
import importDirection from './tools/eslint/import-direction.js';

export default defineConfig(
  { ignores: ['build/**', 'dist/**', 'node_modules/**', 'core/**', 'host/**', 'server/**'] },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [tseslint.configs.recommended],
    plugins: { vorenta: { rules: { 'import-direction': importDirection } } },
    rules: { 'vorenta/import-direction': 'error' },
  },
);
