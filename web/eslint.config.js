// The interface's lint: TypeScript's recommended rules and the one-way layer order that README.md
// describes (shell ← lib ← stores ← ui, i18n ← areas ← app), the order of lib/'s folders, and no
// import cycles, type-only imports included. Run it on src/ only: the cycle check keeps one import
// graph per run, and files outside src/ (the build's own configuration) are read without the
// TypeScript resolver, which would leave the graph empty.
import { readdirSync } from 'node:fs';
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

// lib/'s folders, each with the folders it may import besides the lib root (whose files import no
// folder). A folder names only folders listed above it, so none reaches back to one that imports it.
const LIB_FOLDERS = {
  auth: [],
  browser: [],
  format: [],
  persistence: [],
  seams: [],
  window: [],
  providers: ['auth'],
  usage: ['auth'],
  sync: ['auth', 'persistence'],
  chat: ['providers'],
  help: ['persistence'],
  knowledge: ['persistence'],
  lab: ['persistence'],
  reports: ['format', 'persistence', 'usage'],
  account: ['auth', 'persistence', 'providers', 'sync', 'usage'],
  billing: ['account', 'auth', 'browser', 'sync'],
};
// A folder left out of the list would be held to nothing.
const unlisted = readdirSync(new URL('./src/lib', import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && !(entry.name in LIB_FOLDERS))
  .map((entry) => entry.name);
if (unlisted.length > 0) throw new Error(`eslint.config.js: give lib/${unlisted.join(', lib/')} a place in LIB_FOLDERS`);
Object.entries(LIB_FOLDERS).forEach(([folder, allowed], place) => {
  const later = allowed.filter((name) => !Object.keys(LIB_FOLDERS).slice(0, place).includes(name));
  if (later.length > 0) throw new Error(`eslint.config.js: lib/${folder}/ names ${later.join(', ')}, not listed above it`);
});

const libFolder = (folder) => `./src/lib/${folder}`;
const libFolderZones = [
  zone('./src/lib/*.{ts,tsx}', Object.keys(LIB_FOLDERS).map(libFolder), 'the lib root imports no lib folder'),
  ...Object.entries(LIB_FOLDERS).map(([folder, allowed]) =>
    zone(
      libFolder(folder),
      Object.keys(LIB_FOLDERS)
        .filter((other) => other !== folder && !allowed.includes(other))
        .map(libFolder),
      allowed.length > 0
        ? `lib/${folder}/ imports the lib root and ${allowed.map((name) => `lib/${name}/`).join(', ')} only`
        : `lib/${folder}/ imports the lib root only`,
    ),
  ),
];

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
      'import-x/no-cycle': ['error', { ignoreExternal: true, includeTypes: true }],
      // The sign-in errors carry scrubbed texts on purpose: the caught error may hold a token.
      'preserve-caught-error': 'off',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  // A test may reach the lib folders above its module's (the persistence tests write through the
  // conversation history, which syncs); the layers and the cycle check hold for tests as well.
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: TESTS,
    rules: {
      'import-x/no-restricted-paths': restrictedPaths([
        ...layerZones,
        ...libFolderZones,
        zone('./src', './src/test', 'only tests import the test fakes'),
      ]),
    },
  },
);
