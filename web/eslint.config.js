// The interface's lint: TypeScript's recommended rules and the one-way layer order that README.md
// describes (shell ← lib ← stores ← ui, i18n ← areas ← app), with no import cycles. Run it on
// src/ only: the cycle check keeps one import graph per run, and files outside src/ (the build's
// own configuration) are read without the TypeScript resolver, which would leave the graph empty.
import js from '@eslint/js';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import importX from 'eslint-plugin-import-x';
import tseslint from 'typescript-eslint';

const AREAS = [
  'account',
  'analytics',
  'auth',
  'chat',
  'dashboard',
  'greenai',
  'help',
  'knowledge',
  'lab',
  'layout',
  'logs',
  'onboarding',
  'providers',
  'reports',
  'settings',
];
const APP = ['./src/app', './src/App.tsx', './src/main.tsx'];
const SHARED = ['./src/ui', './src/i18n'];
const at = (folders) => folders.map((folder) => `./src/${folder}`);

const zone = (target, from, message) => ({ target, from, message });

const layerZones = [
  zone('./src/shell', ['./src/lib', './src/stores', ...SHARED, ...at(AREAS), ...APP], 'shell/ imports only itself'),
  zone('./src/lib', ['./src/stores', ...SHARED, ...at(AREAS), ...APP], 'lib/ imports only shell/'),
  zone('./src/stores', [...SHARED, ...at(AREAS), ...APP], 'stores/ import only lib/ and shell/'),
  zone(SHARED, [...at(AREAS), ...APP], 'ui/ and i18n/ import no area'),
  ...AREAS.map((area) =>
    zone(
      `./src/${area}`,
      [...at(AREAS.filter((other) => other !== area)), ...APP],
      `${area}/ imports no other area and not app/; move what both need down a layer`,
    ),
  ),
];
const TESTS = ['src/**/*.test.{ts,tsx}', 'src/test/**'];
const restrictedPaths = (zones) => ['error', { basePath: import.meta.dirname, zones }];

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    ...importX.flatConfigs.typescript,
    rules: {},
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    settings: {
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: './tsconfig.json' })],
    },
    rules: {
      'import-x/no-restricted-paths': restrictedPaths(layerZones),
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      // The sign-in errors carry scrubbed texts on purpose: the caught error may hold a token.
      'preserve-caught-error': 'off',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: TESTS,
    rules: {
      'import-x/no-restricted-paths': restrictedPaths([
        ...layerZones,
        zone('./src', './src/test', 'only tests import the test fakes'),
      ]),
    },
  },
);
