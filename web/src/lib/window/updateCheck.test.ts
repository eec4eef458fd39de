import { beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeHost, jsonAnswer } from '../../test/fakeHost';
import { DEFAULT_AUTH_URL, setAuthUrlSource } from '../portalAddress';
import { fetchLatestVersion, isNewerVersion, releaseNotesSummary } from './updateCheck';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

const SITE = __TVQ_BUILD__.siteOrigin;

beforeEach(() => {
  fakeHost.reset();
  setAuthUrlSource(() => DEFAULT_AUTH_URL);
});

describe('isNewerVersion', () => {
  test.each([
    ['1.53.133', '1.53.133', false],
    ['1.53.133', '1.54', true],
    ['1.53.133', '1.53.133.1', true],
    ['1.53.133', '1.53.133.0', false],
    ['1.53.133', '1.53.132', false],
    ['1.53.133', '2', true],
    ['1.53.133', 'v2.0.0', false],
    ['1.53.133', '1.54.0-beta', true],
    ['1.53.133', '1..54', false],
    ['', '1.54', false],
    ['1.53.133', '1.53.99999999999999999999', true],
  ])('current %s, candidate %s: %s', (current, candidate, newer) => {
    expect(isNewerVersion(current, candidate)).toBe(newer);
  });
});

describe('releaseNotesSummary', () => {
  test.each([
    ['# 1.54\n\n- Faster start\n- More', 'Faster start'],
    ['## Heading only\n#another', ''],
    ['  *   Starred line  \n', 'Starred line'],
    ['Plain first line\r\nsecond', 'Plain first line'],
    ['', ''],
  ])('%j → %j', (notes, summary) => {
    expect(releaseNotesSummary(notes)).toBe(summary);
  });
});

describe('fetchLatestVersion', () => {
  test('one GET of the portal address asking for JSON, read into the record', async () => {
    fakeHost.route = () =>
      jsonAnswer(200, {
        version: '1.54.0',
        downloadUrl: 'https://portal.example/dl',
        releaseNotes: '- Faster',
        sha256: 'ab'.repeat(32),
        extra: 1,
      });
    expect(await fetchLatestVersion()).toEqual({
      version: '1.54.0',
      publishedUtc: '',
      downloadUrl: 'https://portal.example/dl',
      releaseNotes: '- Faster',
      sha256: 'ab'.repeat(32),
    });
    expect(fakeHost.requests).toEqual([
      {
        url: `${SITE}/api/tvq/latest-version`,
        method: 'GET',
        headers: { Accept: 'application/json' },
        body: null,
      },
    ]);
  });

  test.each([
    ['a 404', () => jsonAnswer(404, { version: '9' })],
    ['a 500', () => jsonAnswer(500, { version: '9', downloadUrl: 'https://x/' })],
    ['no version', () => jsonAnswer(200, { downloadUrl: 'https://x/' })],
    ['an empty download address', () => jsonAnswer(200, { version: '9', downloadUrl: '' })],
    ['a body that is not JSON', () => ({ status: 200, body: '<html>', headers: {} })],
    ['a JSON list', () => jsonAnswer(200, [1])],
  ])('%s answers null', async (_name, route) => {
    fakeHost.route = route;
    expect(await fetchLatestVersion()).toBeNull();
  });
});
