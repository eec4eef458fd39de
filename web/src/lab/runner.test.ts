import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createTestDb, type TestDb } from '../test/dbFixture';
import { fakeHost } from '../test/fakeHost';
import type { LabTestDefinition } from '../lib/lab/definitions';
import { INITIAL_MODEL_STATE, useModelStore } from '../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { runLabTest } from './runner';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

let db: TestDb;

beforeEach(async () => {
  fakeHost.reset();
  localStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  useModelStore.setState({ ...INITIAL_MODEL_STATE });
  db = createTestDb();
  await db.open();
  db.setUser('alice');
  fakeHost.commands.set('get_credential', () => null);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});

afterEach(() => {
  db.close();
  vi.restoreAllMocks();
});

function definition(fields: Partial<LabTestDefinition>): LabTestDefinition {
  return {
    id: 'x',
    sortOrder: 0,
    category: 'health',
    runner: 'in-app',
    hostCommand: '',
    scriptPathKey: '',
    durationEstimate: '',
    icon: 'zap',
    name: 'X',
    summary: '',
    details: '',
    whatItMeasures: '',
    prerequisites: '',
    enabled: true,
    ...fields,
  };
}

function savedRuns(): { test_type: string; result_json: string; user_id: string }[] {
  return db.raw().prepare('SELECT test_type, result_json, user_id FROM lab_results').all() as never;
}

describe('dispatch by runner', () => {
  test.each([
    {
      name: 'an unknown runner',
      def: { id: 'odd', runner: 'shell-script' },
      ok: false,
      output: 'Unknown runner: shell-script',
    },
    {
      name: 'an in-app definition without a registered test',
      def: { id: 'ghost', runner: 'in-app' },
      ok: false,
      output: 'Built-in test "ghost" not registered.',
    },
    {
      name: 'a built-in test without a proxy key: a blank line, then the error',
      def: { id: 'first-turn-billing', runner: 'in-app' },
      ok: false,
      output: `\nERROR: TARVO_API_KEY missing — sign in via ${__TVQ_BUILD__.siteHost} first.`,
    },
    {
      name: 'a legacy script without its command binding',
      def: { id: 'legacy', runner: 'node-script' },
      ok: false,
      output: 'Test "legacy" has no host command binding.',
    },
    {
      name: 'a legacy script naming a plug-in command',
      def: { id: 'legacy', runner: 'node-script', hostCommand: 'plugin:shell|execute' },
      ok: false,
      output: expect.stringContaining('names a plug-in command (plugin:shell|execute)'),
    },
    {
      name: 'a legacy script without its path',
      def: { id: 'legacy', runner: 'node-script', hostCommand: 'run_lab_script' },
      ok: false,
      output: 'The script path of "legacy" is not configured. Set it under Settings → Lab.',
    },
  ])('$name', async ({ def, ok, output }) => {
    const result = await runLabTest(definition(def));
    expect(result).toMatchObject({ ok, output });
    // A result without a duration of its own takes the time the run took.
    expect(result.durationMs).toBeGreaterThan(0);
    expect(savedRuns()).toEqual([
      { test_type: def.id, result_json: JSON.stringify({ ok, durationMs: result.durationMs, output: result.output }), user_id: 'alice' },
    ]);
  });

  test('a built-in test that fails reports its message as the verdict, without a Norwegian one', async () => {
    const result = await runLabTest(definition({ id: 'recall-accuracy' }));
    expect(result.verdict).toBe(`TARVO_API_KEY missing — sign in via ${__TVQ_BUILD__.siteHost} first.`);
    expect(result.verdictNb).toBeUndefined();
    expect(result).toMatchObject({ metrics: [], chart: [] });
  });

  test.each([
    { answer: () => 'script says hi', ok: true, output: 'script says hi' },
    { answer: () => '', ok: true, output: '(no stdout)' },
    {
      answer: () => {
        throw 'script exited with 2';
      },
      ok: false,
      output: 'script exited with 2',
    },
  ])('a legacy script runs its host command with only the script path: $output', async ({ answer, ok, output }) => {
    const calls: unknown[] = [];
    fakeHost.commands.set('run_lab_script', (args) => {
      calls.push(args);
      return answer();
    });
    const result = await runLabTest(definition({ id: 'legacy', runner: 'node-script', hostCommand: 'run_lab_script' }), {
      scriptPath: '/opt/lab/scale.mjs',
    });
    expect(result).toMatchObject({ ok, output });
    expect(calls).toEqual([{ scriptPath: '/opt/lab/scale.mjs' }]);
  });

  test('signed out, the run is shown and nothing is saved', async () => {
    db.setUser('');
    const result = await runLabTest(definition({ id: 'token-estimate', runner: 'token-estimate' }));
    expect(result.ok).toBe(true);
    expect(savedRuns()).toEqual([]);
  });

  test('a database that fails while saving does not fail the run', async () => {
    db.raw().exec('DROP TABLE lab_results');
    const result = await runLabTest(definition({ id: 'odd', runner: '?' }));
    expect(result.output).toBe('Unknown runner: ?');
  });
});

describe('the token estimate', () => {
  test('without models it skips the costs and still passes', async () => {
    const result = await runLabTest(definition({ id: 'token-estimate', runner: 'token-estimate' }));
    expect(result.ok).toBe(true);
    expect(result.output.split('\n')).toEqual([
      'Token & cost estimate (sample prompt, 957 chars)',
      '',
      'Raw input tokens (approx):       240',
      'After typical 60% compression:   96',
      'Compression delta:               -144 tokens (60%)',
      '',
      'No models loaded yet — token cost estimate skipped.',
    ]);
  });

  test('prices the sample on every available model', async () => {
    useModelStore.setState({
      isLoaded: true,
      models: [
        { id: 'm', name: 'GPT-4o mini', provider: 'OpenAI', providerKey: 'openai', inputPricePer1k: 0.00015, outputPricePer1k: 0.0006, available: true },
      ],
    });
    const result = await runLabTest(definition({ id: 'token-estimate', runner: 'token-estimate' }));
    expect(result.output.split('\n').slice(-2)).toEqual([
      'Cost across available models (input only, USD):',
      `  ${'GPT-4o mini'.padEnd(28)} raw=$0.000036  quarn=$0.000014  saved=$0.000022`,
    ]);
  });
});

describe('the health probe', () => {
  function probeAnswers(statuses: Record<string, number | string>) {
    fakeHost.route = (req) => {
      const answer = statuses[req.url];
      if (typeof answer === 'string') throw answer;
      return { status: answer ?? 404, body: '{"status":"ok"}', headers: { 'x-tarvo-version': '2.1', server: 'x' } };
    };
  }

  beforeEach(() => {
    localStorage.setItem('tvq_auth_expires_at', String(Date.now() + 3600_000));
    fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'access-token' : null));
  });

  test('probes "/health" and the endpoint as configured, with the token for the proxy host', async () => {
    const endpoint = `${__TVQ_BUILD__.proxyOrigin}/`;
    useSettingsStore.setState({ tarvoEndpoint: endpoint });
    probeAnswers({ [`${__TVQ_BUILD__.proxyOrigin}/health`]: 200, [endpoint]: 'connection refused' });
    const result = await runLabTest(definition({ id: 'quarn-health-check', runner: 'http-probe' }));
    expect(result.ok).toBe(true);
    const lines = result.output.split('\n');
    expect(lines.slice(0, 4)).toEqual(['QUARN health-check', `endpoint: ${endpoint}`, 'hasToken: true', '']);
    expect(lines[4]).toBe(`GET ${__TVQ_BUILD__.proxyOrigin}/health`);
    expect(lines.slice(5, 11)).toEqual([
      '  status: 200',
      expect.stringMatching(/^ {2}latency: \d+ms$/),
      '  bodyLen: 15',
      '  x-tarvo-version: 2.1',
      '',
      `GET ${endpoint}`,
    ]);
    expect(lines.slice(11)).toEqual(['  ERROR: connection refused', '']);
    expect(fakeHost.requests.map((r) => r.headers)).toEqual([
      { Accept: 'application/json', Authorization: 'Bearer access-token' },
      { Accept: 'application/json', Authorization: 'Bearer access-token' },
    ]);
  });

  const proxy = new URL(__TVQ_BUILD__.proxyOrigin);
  test.each([
    ['another host of the maker', `${__TVQ_BUILD__.siteOrigin}/relay`],
    ['a host ending in the proxy name', `https://evil-${proxy.host}/relay`],
    ['a host under the proxy name', `https://${proxy.hostname}.evil.test/relay`],
    ['the proxy host over http', `http://${proxy.host}/relay`],
  ])('sends no token to %s, and fails when no target answers 2xx or 3xx', async (_what, endpoint) => {
    useSettingsStore.setState({ tarvoEndpoint: endpoint });
    probeAnswers({ [`${endpoint}/health`]: 500, [endpoint]: 404 });
    const result = await runLabTest(definition({ id: 'quarn-health-check', runner: 'http-probe' }));
    expect(result.ok).toBe(false);
    expect(fakeHost.requests.map((r) => [r.url, r.headers])).toEqual([
      [`${endpoint}/health`, { Accept: 'application/json' }],
      [endpoint, { Accept: 'application/json' }],
    ]);
  });
});
