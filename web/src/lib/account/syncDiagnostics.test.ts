import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { silenceConsole } from '../../test/console';
import { fakeHost, type SentRequest } from '../../test/fakeHost';
import {
  DIAGNOSTIC_ENDPOINTS,
  formatSyncDiagnosticsReport,
  runSyncDiagnostics,
  syncDiagnosticsSummaryLine,
  type DiagnosticsResult,
  type ProbeResult,
} from './syncDiagnostics';
import { EXPIRES_AT_KEY } from '../auth/tokenStore';
import { getPortalBaseUrl } from '../portalAddress';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

const TOKEN = 'tvqat_Zq7dLk2pW9xR4mN8vB3cY6';
const PROXY_KEY = 'tvq_live_9f8e7d6c5b4a3f2e1d0c';
const NOW = () => new Date('2026-12-17T08:30:00.000Z');

function signIn(token: string | null): void {
  fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? token : null));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
}

const pathOf = (req: SentRequest) => {
  const url = new URL(req.url);
  return url.pathname + url.search;
};

beforeEach(() => {
  silenceConsole('warn', 'log', 'debug');
  fakeHost.reset();
});
afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('runSyncDiagnostics', () => {
  test('probes the seventeen paths in order with the token, and keeps no body of the key paths', async () => {
    signIn(TOKEN);
    // The portal answers every path with a body naming the path; the key paths with the key.
    fakeHost.route = (req) => {
      const path = pathOf(req);
      if (path.includes('tarvo-key')) return { status: 200, body: JSON.stringify({ tarvoKey: PROXY_KEY }), headers: {} };
      if (path === '/api/me/theme') return { status: 404, body: 'missing', headers: {} };
      if (path === '/api/me/plan') return { status: 503, body: 'down', headers: {} };
      if (path === '/api/me/employees') throw 'connection refused';
      return { status: 200, body: `{"path":"${path}","echo":"Bearer ${TOKEN}"}`, headers: {} };
    };
    const result = await runSyncDiagnostics(NOW);

    expect(fakeHost.requests.map(pathOf)).toEqual([...DIAGNOSTIC_ENDPOINTS]);
    for (const req of fakeHost.requests) {
      expect(req.method).toBe('GET');
      expect(req.headers).toEqual({ Accept: 'application/json', Authorization: `Bearer ${TOKEN}` });
    }
    expect(result.base).toBe(getPortalBaseUrl().replace(/\/$/, ''));
    expect(result).toMatchObject({ generatedAt: '2026-12-17T08:30:00.000Z', hasToken: true, tokenLength: TOKEN.length });
    expect(result.summary).toEqual({ total: 17, ok: 14, unauthorized: 0, notFound: 1, serverError: 1, networkError: 1 });
    const byPath = new Map(result.results.map((r) => [new URL(r.url).pathname + new URL(r.url).search, r]));
    expect(byPath.get('/api/me/tarvo-key')?.bodyPreview).toBe('');
    expect(byPath.get('/api/account/tarvo-key?app=tvq')?.bodyPreview).toBe('');
    expect(byPath.get('/api/me/employees')).toMatchObject({ status: 0, ok: false, error: 'connection refused' });
    expect(byPath.get('/api/me')?.bodyPreview).toContain('"path":"/api/me"');

    const everything = JSON.stringify(result) + formatSyncDiagnosticsReport(result, [TOKEN, PROXY_KEY]);
    expect(everything).not.toContain(TOKEN);
    expect(everything).not.toContain(PROXY_KEY);
    expect(everything).not.toContain(TOKEN.slice(6, 16));
    for (const probe of result.results) expect(probe.authPrefix).toBe('Bearer …');
  });

  test('without a stored token still probes every path, without Authorization', async () => {
    signIn(null);
    fakeHost.route = () => ({ status: 401, body: '', headers: {} });
    const result = await runSyncDiagnostics(NOW);

    expect(fakeHost.requests).toHaveLength(17);
    for (const req of fakeHost.requests) expect(req.headers).toEqual({ Accept: 'application/json' });
    expect(result).toMatchObject({ hasToken: false, tokenLength: 0 });
    expect(result.summary).toMatchObject({ total: 17, ok: 0, unauthorized: 17 });
    const report = formatSyncDiagnosticsReport(result);
    expect(report).toContain('**Token i keychain:** NEI — login mangler');
    expect(report.match(/^- \*\*Auth:\*\* \(none\)$/gm)).toHaveLength(17);
    expect(syncDiagnosticsSummaryLine(result)).toBe('Token: MANGLER · 0 OK · 17 × 401');
  });
});

const probe = (over: Partial<ProbeResult>): ProbeResult => ({
  url: 'https://portal.test/api/me',
  method: 'GET',
  authPrefix: 'Bearer …',
  status: 200,
  bodyPreview: '',
  ok: true,
  ...over,
});

function resultOf(results: ProbeResult[]): DiagnosticsResult {
  return {
    generatedAt: '2026-12-17T08:30:00.000Z',
    base: 'https://portal.test',
    hasToken: true,
    tokenLength: 42,
    results,
    summary: { total: results.length, ok: 1, unauthorized: 2, notFound: 0, serverError: 3, networkError: 1 },
  };
}

describe('formatSyncDiagnosticsReport', () => {
  test('writes the header, the summary and each probe in order', () => {
    const report = formatSyncDiagnosticsReport(
      resultOf([
        probe({ bodyPreview: '{"id":"u1"}' }),
        probe({ url: 'https://portal.test/api/me/plan', status: 0, ok: false, error: 'timed out' }),
        probe({ url: 'https://portal.test/api/me/theme', status: 204 }),
        probe({ url: 'https://portal.test/api/me/tarvo-key', bodyPreview: '{"tarvoKey":"leaked"}' }),
      ]),
    );
    expect(report.split('\n')).toEqual([
      '# TVQ-2026-12-17-synk-feil-diagnose',
      '',
      '**Generert:** 2026-12-17T08:30:00.000Z',
      '**Base:** https://portal.test',
      '**Token i keychain:** ja (42 tegn)',
      '',
      '## Sammendrag',
      '',
      '- Totalt probet: 4',
      '- 2xx OK: 1',
      '- 401 Unauthorized: 2',
      '- 404 Not Found: 0',
      '- 5xx Server error: 3',
      '- 0 Network/transport error: 1',
      '',
      '## Per-endpoint',
      '',
      '### GET https://portal.test/api/me',
      '',
      '- **Auth:** Bearer …',
      '- **Status:** 200',
      '- **Body (≤500 tegn):**',
      '',
      '```',
      '{"id":"u1"}',
      '```',
      '',
      '### GET https://portal.test/api/me/plan',
      '',
      '- **Auth:** Bearer …',
      '- **Status:** 0 (network error: timed out)',
      '',
      '### GET https://portal.test/api/me/theme',
      '',
      '- **Auth:** Bearer …',
      '- **Status:** 204',
      '- **Body:** _(empty)_',
      '',
      '### GET https://portal.test/api/me/tarvo-key',
      '',
      '- **Auth:** Bearer …',
      '- **Status:** 200',
      '- **Body:** _(empty)_',
      '',
    ]);
  });

  const HEX_KEY = '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b';
  test.each([
    { name: 'a token echoed in a body', body: `{"seen":"${TOKEN}"}`, secret: TOKEN },
    { name: 'a bearer header echoed', body: `Authorization: Bearer ${TOKEN}`, secret: TOKEN },
    { name: 'a proxy key in a member', body: `{"tarvoKey":"${PROXY_KEY}"}`, secret: PROXY_KEY },
    { name: 'the proxy key alone', body: `key is ${PROXY_KEY} here`, secret: PROXY_KEY },
    { name: 'a JWT', body: 'id eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2lnbmF0dXJlLXZhbHVl', secret: 'eyJzdWIiOiJ1MSJ9' },
    // A key the report was not told of, known only by its form.
    { name: 'a 40-character lower-case hex key', body: `{"detail":"key ${HEX_KEY} rejected"}`, secret: HEX_KEY },
  ])('holds no secret for $name', ({ body, secret }) => {
    const report = formatSyncDiagnosticsReport(resultOf([probe({ bodyPreview: body, error: `failed with ${TOKEN}` })]), [
      TOKEN,
      PROXY_KEY,
    ]);
    expect(report).not.toContain(TOKEN);
    expect(report).not.toContain(secret);
    expect(report).toContain('[redacted]');
  });

  test('a preview with backticks cannot close its code block', () => {
    const report = formatSyncDiagnosticsReport(resultOf([probe({ bodyPreview: 'a ``` b' })]));
    expect(report).toContain('````\na ``` b\n````');
  });
});

describe('syncDiagnosticsSummaryLine', () => {
  test.each([
    { summary: { ok: 17, unauthorized: 0, notFound: 0, serverError: 0, networkError: 0 }, line: 'Token: 42 tegn · 17 OK' },
    {
      summary: { ok: 10, unauthorized: 2, notFound: 3, serverError: 1, networkError: 1 },
      line: 'Token: 42 tegn · 10 OK · 2 × 401 · 3 × 404 · 1 × 5xx · 1 × nett',
    },
    { summary: { ok: 0, unauthorized: 0, notFound: 0, serverError: 0, networkError: 17 }, line: 'Token: 42 tegn · 0 OK · 17 × nett' },
  ])('$line', ({ summary, line }) => {
    expect(syncDiagnosticsSummaryLine({ ...resultOf([]), summary: { total: 17, ...summary } })).toBe(line);
  });
});
