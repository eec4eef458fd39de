import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  oneShotAnswerFields,
  parseProxyHeaders,
  parseRecallSources,
  parseVrdBody,
  streamedAnswerFields,
  type ParsedProxyHeaders,
} from './proxyHeaders';

let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

// Base64 of a JSON text whose non-ASCII characters are escapes, as the proxy sends it.
const base64Json = (value: unknown) => btoa(JSON.stringify(value));

const NO_HEADERS: ParsedProxyHeaders = {
  tokensSaved: 0,
  tokensSavedCustomer: 0,
  tokensSavedOmbrix: 0,
  listpriceUsd: 0,
  tier: '',
  originalTokens: 0,
  compressedTokens: 0,
  grossSavings: 0,
  customerSavings: 0,
  customerCharge: 0,
  ombrixProfit: 0,
  customerType: 'credit',
  compressionRatio: 0,
  memoryUsage: 0,
  recallCount: 0,
  recallKeywords: [],
  recallSources: [],
  balanceAfter: null,
  balanceEstimated: false,
  mode: 'normal',
  billingDegradedReason: '',
  enterpriseDiscountPctApplied: 0,
  requestId: '',
  vrd: {
    confidence: 0,
    level: '',
    sources: [],
    alignment: '',
    alignmentChecks: [],
    processId: '',
    processSteps: [],
    sourceCount: 0,
  },
};

describe('parseProxyHeaders', () => {
  test.each([
    ['nothing', undefined],
    ['null', null],
    ['an empty object', {}],
    ['other headers only', { 'content-type': 'text/event-stream' }],
  ])('%s gives every default', (_name, headers) => {
    expect(parseProxyHeaders(headers)).toEqual(NO_HEADERS);
  });

  test.each<{ name: string; headers: Record<string, unknown>; expected: Partial<ParsedProxyHeaders> }>([
    // integers and numbers
    { name: 'integer', headers: { 'x-tarvo-tokens-saved': '120' }, expected: { tokensSaved: 120 } },
    { name: 'leading integer of a text', headers: { 'x-tarvo-recall-count': '3 memories' }, expected: { recallCount: 3 } },
    { name: 'integer that is not one', headers: { 'x-tarvo-original-tokens': 'lots' }, expected: { originalTokens: 0 } },
    { name: 'integer of a decimal', headers: { 'x-tarvo-compressed-tokens': '41.9' }, expected: { compressedTokens: 41 } },
    { name: 'names in any case', headers: { 'X-TARVO-TOKENS-SAVED-CUSTOMER': '8', 'X-Tarvo-Tokens-Saved-Ombrix': '2' }, expected: { tokensSavedCustomer: 8, tokensSavedOmbrix: 2 } },
    { name: 'a value that is not text counts as missing', headers: { 'x-tarvo-tokens-saved': 5 }, expected: { tokensSaved: 0 } },
    { name: 'number', headers: { 'x-tarvo-compression-ratio': '0.42' }, expected: { compressionRatio: 0.42 } },
    { name: 'number that is not finite', headers: { 'x-tarvo-compression-ratio': 'Infinity' }, expected: { compressionRatio: 0 } },
    { name: 'memory in bytes', headers: { 'x-tarvo-memory-usage': '2048' }, expected: { memoryUsage: 2048 } },
    { name: 'discount in percent', headers: { 'x-tarvo-enterprise-discount-applied-pct': '12.5' }, expected: { enterpriseDiscountPctApplied: 12.5 } },
    // amounts and their pairs
    { name: 'negative amount', headers: { 'x-tarvo-gross-savings-usd': '-0.5' }, expected: { grossSavings: 0 } },
    { name: 'amount not finite', headers: { 'x-tarvo-customer-charge-usd': '1e999' }, expected: { customerCharge: 0 } },
    { name: 'pair: second alone', headers: { 'x-tarvo-gross-savings': '0.3' }, expected: { grossSavings: 0.3 } },
    { name: 'pair: first wins', headers: { 'x-tarvo-gross-savings-usd': '0.1', 'x-tarvo-gross-savings': '0.3' }, expected: { grossSavings: 0.1 } },
    { name: 'pair: first wins even unparsed', headers: { 'x-tarvo-gross-savings-usd': 'n/a', 'x-tarvo-gross-savings': '0.3' }, expected: { grossSavings: 0 } },
    { name: 'pair: first wins even empty', headers: { 'x-tarvo-customer-charge-usd': '', 'x-tarvo-customer-charge': '0.3' }, expected: { customerCharge: 0 } },
    { name: 'pair: list price', headers: { 'x-tarvo-cost-basis-listprice': '0.05' }, expected: { listpriceUsd: 0.05 } },
    { name: 'pair: customer savings', headers: { 'x-tarvo-savings-to-customer': '0.02' }, expected: { customerSavings: 0.02 } },
    { name: 'pair: customer charge', headers: { 'x-tarvo-customer-charge': '0.01' }, expected: { customerCharge: 0.01 } },
    { name: 'pair: maker profit', headers: { 'x-tarvo-ombrix-profit': '0.004' }, expected: { ombrixProfit: 0.004 } },
    // balance
    { name: 'negative balance stays', headers: { 'x-tarvo-balance-after': '-2.5' }, expected: { balanceAfter: -2.5 } },
    { name: 'balance that is not a number', headers: { 'x-tarvo-balance-after': 'unknown' }, expected: { balanceAfter: null } },
    { name: 'flag yes, capitalised, in blanks', headers: { 'x-tarvo-balance-estimated': '  Yes ' }, expected: { balanceEstimated: true } },
    { name: 'flag 1', headers: { 'x-tarvo-balance-estimated': '1' }, expected: { balanceEstimated: true } },
    { name: 'flag TRUE', headers: { 'x-tarvo-balance-estimated': 'TRUE' }, expected: { balanceEstimated: true } },
    { name: 'flag no', headers: { 'x-tarvo-balance-estimated': 'no' }, expected: { balanceEstimated: false } },
    // enumerations and texts
    { name: 'mode degraded', headers: { 'x-tarvo-mode': 'degraded' }, expected: { mode: 'degraded' } },
    { name: 'mode in capitals', headers: { 'x-tarvo-mode': 'DEGRADED' }, expected: { mode: 'normal' } },
    { name: 'mode first-turn', headers: { 'x-tarvo-mode': 'first-turn' }, expected: { mode: 'first-turn' } },
    { name: 'mode unknown', headers: { 'x-tarvo-mode': 'turbo' }, expected: { mode: 'normal' } },
    { name: 'customer type api', headers: { 'x-tarvo-customer-type': 'api' }, expected: { customerType: 'api' } },
    { name: 'customer type other', headers: { 'x-tarvo-customer-type': 'API' }, expected: { customerType: 'credit' } },
    { name: 'texts', headers: { 'x-tarvo-tier': 'gold', 'x-tarvo-billing-degraded': 'ledger offline' }, expected: { tier: 'gold', billingDegradedReason: 'ledger offline' } },
    { name: 'keywords: blank part and trailing comma', headers: { 'x-tarvo-recall-keywords': 'alpha, beta,  ,' }, expected: { recallKeywords: ['alpha', 'beta'] } },
    { name: 'request id: first of the pair', headers: { 'x-tarvo-request-id': 'r1', 'x-request-id': 'r2' }, expected: { requestId: 'r1' } },
    { name: 'request id: the first non-empty', headers: { 'x-tarvo-request-id': '', 'x-request-id': 'r2' }, expected: { requestId: 'r2' } },
  ])('$name', ({ headers, expected }) => {
    expect(parseProxyHeaders(headers)).toMatchObject(expected);
  });

  test('a fetch answer’s headers are read too', () => {
    const headers = new Headers({ 'X-Tarvo-Tokens-Saved': '7', 'X-Tarvo-Mode': 'passive' });
    expect(parseProxyHeaders(headers)).toMatchObject({ tokensSaved: 7, mode: 'passive' });
  });

  test('recalled memories come from their header', () => {
    const headers = { 'x-tarvo-recall-sources': base64Json([{ snippet: 'the blue car' }]) };
    expect(parseProxyHeaders(headers).recallSources).toEqual([{ snippet: 'the blue car' }]);
  });
});

describe('parseRecallSources', () => {
  test.each<{ name: string; value: string | null | undefined; sources: unknown[]; warns: boolean }>([
    { name: 'missing', value: undefined, sources: [], warns: false },
    { name: 'blank', value: '   ', sources: [], warns: false },
    {
      name: 'an element without a snippet is dropped',
      value: base64Json([
        { snippet: 'first', turnNumber: 3, score: 0.8, ts: '2025-03-01T10:00:00Z' },
        { turnNumber: 4, score: 0.5 },
        { snippet: '' },
        'loose text',
        null,
      ]),
      sources: [{ snippet: 'first', turnNumber: 3, score: 0.8, ts: '2025-03-01T10:00:00Z' }],
      warns: false,
    },
    {
      name: 'fields of the wrong kind are left out',
      value: base64Json([{ snippet: 's', turnNumber: '3', score: null, ts: '' }]),
      sources: [{ snippet: 's' }],
      warns: false,
    },
    {
      name: 'text outside ASCII as JSON escapes',
      value: btoa('[{"snippet":"bl\\u00e5 bil"}]'),
      sources: [{ snippet: 'blå bil' }],
      warns: false,
    },
    { name: 'surrounding blanks', value: `  ${base64Json([{ snippet: 'x' }])}\t`, sources: [{ snippet: 'x' }], warns: false },
    { name: 'JSON that is not a list', value: base64Json({ snippet: 'x' }), sources: [], warns: false },
    { name: 'not base64', value: 'not*base64!', sources: [], warns: true },
    { name: 'base64 of text that is not JSON', value: btoa('[{"snippet":'), sources: [], warns: true },
  ])('$name', ({ value, sources, warns }) => {
    expect(parseRecallSources(value)).toEqual(sources);
    if (warns) {
      expect(warn).toHaveBeenCalledTimes(1);
      expect(warn.mock.calls[0]?.[0]).toBe('[headerParser] parseRecallSources failed:');
    } else {
      expect(warn).not.toHaveBeenCalled();
    }
  });

  test('a malformed header leaves the rest of the record intact', () => {
    const parsed = parseProxyHeaders({ 'x-tarvo-recall-sources': '%%%', 'x-tarvo-recall-count': '2' });
    expect(parsed).toMatchObject({ recallSources: [], recallCount: 2 });
  });
});

describe('trust verification headers', () => {
  const vrd = (headers: Record<string, string>) => parseProxyHeaders(headers).vrd;

  test('every header', () => {
    expect(
      vrd({
        'x-tarvo-vrd-confidence': '87',
        'x-tarvo-vrd-level': 'high',
        'x-tarvo-vrd-sources': JSON.stringify([
          { type: 'recall', turn: 2, keywords: ['car', 7] },
          { type: 'web', url: 'https://example.org', title: 'Example' },
        ]),
        'x-tarvo-vrd-alignment': 'flagged',
        'x-tarvo-vrd-alignment-checks': JSON.stringify([
          { name: 'topic_drift', status: 'flagged', value: 0.4 },
        ]),
        'x-tarvo-vrd-process-id': 'p-1',
        'x-tarvo-vrd-process-steps': 'recall, verify',
        'x-tarvo-vrd-source-count': '2',
        'x-tarvo-vrd-compliance': 'not_applicable',
        'x-tarvo-vrd-sources-status': 'validated',
        'x-tarvo-vrd-status': 'partial',
        'x-tarvo-vrd-source': 'gpt-4o-mini',
        'x-tarvo-vrd-trust': 'medium',
        'x-tarvo-vrd-version': '2.1',
        'x-tarvo-vrd-data-source': 'mixed',
        'x-tarvo-vrd-data-source-label': 'Memory and training',
      }),
    ).toEqual({
      confidence: 87,
      level: 'high',
      sources: [
        { type: 'recall', turn: 2, keywords: ['car'] },
        { type: 'web', url: 'https://example.org', title: 'Example' },
      ],
      alignment: 'flagged',
      alignmentChecks: [{ name: 'topic_drift', status: 'flagged', value: 0.4 }],
      processId: 'p-1',
      processSteps: ['recall', 'verify'],
      sourceCount: 2,
      compliance: 'not_applicable',
      sourcesStatus: 'validated',
      status: 'partial',
      source: 'gpt-4o-mini',
      trust: 'medium',
      vrdVersion: '2.1',
      dataSource: 'mixed',
      dataSourceLabel: 'Memory and training',
    });
  });

  test.each<{ name: string; headers: Record<string, string>; expected: Record<string, unknown> }>([
    { name: 'confidence above 100', headers: { 'x-tarvo-vrd-confidence': '150' }, expected: { confidence: 100 } },
    { name: 'confidence below 0', headers: { 'x-tarvo-vrd-confidence': '-5' }, expected: { confidence: 0 } },
    { name: 'sources that are not JSON', headers: { 'x-tarvo-vrd-sources': '[{"type":' }, expected: { sources: [] } },
    { name: 'sources that are not a list', headers: { 'x-tarvo-vrd-sources': '{"type":"web"}' }, expected: { sources: [] } },
    {
      name: 'source elements that are not sources',
      headers: { 'x-tarvo-vrd-sources': '[null, 3, {"url":"u"}, {"type":"document","turn":"x"}]' },
      expected: { sources: [{ type: 'document' }] },
    },
    {
      name: 'checks without a known status',
      headers: { 'x-tarvo-vrd-alignment-checks': '[{"name":"injection","status":"ok"},{"status":"passed"},{"name":"confabulation","status":"passed"}]' },
      expected: { alignmentChecks: [{ name: 'confabulation', status: 'passed' }] },
    },
    { name: 'checks that are not JSON', headers: { 'x-tarvo-vrd-alignment-checks': 'passed' }, expected: { alignmentChecks: [] } },
    {
      name: 'steps as a JSON list',
      headers: { 'x-tarvo-vrd-process-steps': ' ["recall", "", {"name":"x"}, 3]' },
      expected: { processSteps: ['recall', '3'] },
    },
    { name: 'steps: a bracket that is not JSON', headers: { 'x-tarvo-vrd-process-steps': '[broken, b' }, expected: { processSteps: ['[broken', 'b'] } },
  ])('$name', ({ headers, expected }) => {
    expect(vrd(headers)).toMatchObject(expected);
  });

  test.each([
    ['x-tarvo-vrd-compliance', 'OK', 'compliance'],
    ['x-tarvo-vrd-sources-status', 'missing', 'sourcesStatus'],
    ['x-tarvo-vrd-status', 'unverified', 'status'],
    ['x-tarvo-vrd-trust', 'none', 'trust'],
    ['x-tarvo-vrd-data-source', 'web', 'dataSource'],
    ['x-tarvo-vrd-source', '', 'source'],
    ['x-tarvo-vrd-version', '', 'vrdVersion'],
    ['x-tarvo-vrd-data-source-label', '', 'dataSourceLabel'],
  ])('%s = "%s" leaves %s absent', (header, value, field) => {
    expect(vrd({ [header]: value })).not.toHaveProperty(field);
  });
});

describe('parseVrdBody', () => {
  test('every member', () => {
    expect(
      parseVrdBody({
        confidence: { score: 72, level: 'medium' },
        alignment: { status: 'passed', checks: [{ name: 'injection', status: 'passed', value: 1 }, 'x'] },
        sources: [{ type: 'pinned_fact', category: 'policy', value: 'VAT 25%' }, 'loose'],
        process: { id: 'p-9', steps: ['recall', { name: 'verify' }, '', { id: 3 }] },
        compliance: 'ok',
        sources_status: 'available',
        data_source: 'quarn-memory',
        data_source_label: 'From memory',
        data_source_breakdown: { quarn_pct: 60, training_pct: 40 },
      }),
    ).toEqual({
      confidence: 72,
      level: 'medium',
      alignment: 'passed',
      alignmentChecks: [{ name: 'injection', status: 'passed', value: 1 }],
      sources: [{ type: 'pinned_fact', category: 'policy', value: 'VAT 25%' }],
      sourceCount: 1,
      processId: 'p-9',
      processSteps: ['recall', 'verify'],
      compliance: 'ok',
      sourcesStatus: 'available',
      dataSource: 'quarn-memory',
      dataSourceLabel: 'From memory',
      dataSourceBreakdown: { quarn_pct: 60, training_pct: 40 },
    });
  });

  test.each<{ name: string; body: unknown; expected: Record<string, unknown> }>([
    { name: 'not an object', body: 'verified', expected: {} },
    { name: 'a list', body: [1], expected: {} },
    { name: 'null', body: null, expected: {} },
    { name: 'members of the wrong kind', body: { confidence: 80, alignment: 'passed', sources: {}, process: [] }, expected: {} },
    { name: 'a score that is text', body: { confidence: { score: '80', level: 'high' } }, expected: { level: 'high' } },
    { name: 'unknown enumeration values', body: { compliance: 'OK', sources_status: 'x', data_source: 'web' }, expected: {} },
    { name: 'a breakdown with one number', body: { data_source_breakdown: { quarn_pct: 60, training_pct: '40' } }, expected: {} },
  ])('$name', ({ body, expected }) => {
    expect(parseVrdBody(body)).toEqual(expected);
  });
});

describe('answer fields', () => {
  const parsed = (headers: Record<string, string>) => parseProxyHeaders(headers);

  test('a streamed answer without proxy figures takes only the always-fields', () => {
    expect(streamedAnswerFields(parsed({}), true)).toEqual({
      customerCharge: 0,
      customerType: 'credit',
      balanceEstimated: false,
      mode: 'normal',
      firstTurn: true,
    });
  });

  test('a streamed answer takes the figures above 0, the texts and lists that are not empty', () => {
    const fields = streamedAnswerFields(
      parsed({
        'x-tarvo-tokens-saved': '120',
        'x-tarvo-tokens-saved-customer': '-4',
        'x-tarvo-compression-ratio': '0.4',
        'x-tarvo-tier': 'gold',
        'x-tarvo-request-id': 'r1',
        'x-tarvo-recall-keywords': 'car',
        'x-tarvo-balance-after': '-1.5',
        'x-tarvo-vrd-confidence': '80',
        'x-tarvo-customer-type': 'api',
      }),
      false,
    );
    expect(fields).toMatchObject({
      tokensSaved: 120,
      compressionRatio: 0.4,
      tier: 'gold',
      requestId: 'r1',
      recallKeywords: ['car'],
      balanceAfter: -1.5,
      customerType: 'api',
      firstTurn: false,
    });
    expect(fields.vrdData?.confidence).toBe(80);
    expect(fields).not.toHaveProperty('tokensSavedCustomer');
    expect(fields).not.toHaveProperty('recallSources');
    expect(fields).not.toHaveProperty('billingDegradedReason');
  });

  test.each<{ send: boolean; recall: string; firstTurn: boolean }>([
    { send: true, recall: '0', firstTurn: true },
    { send: true, recall: '2', firstTurn: false },
    { send: false, recall: '0', firstTurn: false },
  ])('first turn: send $send, recall $recall', ({ send, recall, firstTurn }) => {
    const headers = parsed({ 'x-tarvo-recall-count': recall });
    expect(streamedAnswerFields(headers, send).firstTurn).toBe(firstTurn);
    expect(oneShotAnswerFields(headers, {}, send).firstTurn).toBe(firstTurn);
  });

  test('a direct one-shot answer carries no proxy figures', () => {
    const reply = { choices: [], _vrd: { confidence: { score: 90 } } };
    expect(oneShotAnswerFields(null, reply, true)).toEqual({
      tokensSaved: 0,
      recallCount: 0,
      balanceAfter: null,
      firstTurn: true,
    });
  });

  test('a proxy one-shot answer copies the record, zeros included, without the ratio', () => {
    const fields = oneShotAnswerFields(
      parsed({ 'x-tarvo-compression-ratio': '0.5', 'x-tarvo-gross-savings': '0.2' }),
      {},
      false,
    );
    expect(fields).toMatchObject({
      tokensSaved: 0,
      recallCount: 0,
      grossSavings: 0.2,
      customerSavings: 0,
      balanceAfter: null,
      recallKeywords: [],
      mode: 'normal',
    });
    for (const absent of ['compressionRatio', 'modelUsed', 'tier', 'billingDegradedReason', 'enterpriseDiscountPctApplied', 'vrdData']) {
      expect(fields).not.toHaveProperty(absent);
    }
  });

  test.each<{ name: string; headerConfidence: string; body: unknown; expected: unknown }>([
    {
      name: 'a body confidence of 0 keeps the headers’ trust data',
      headerConfidence: '70',
      body: { _vrd: { confidence: { score: 0, level: 'low' }, compliance: 'failed' } },
      expected: { confidence: 70, level: 'from headers' },
    },
    {
      name: 'a body confidence above 0 is laid over the headers',
      headerConfidence: '70',
      body: { _vrd: { confidence: { score: 95, level: 'high' }, compliance: 'ok' } },
      expected: { confidence: 95, level: 'high', compliance: 'ok', processId: 'from headers' },
    },
    {
      name: 'the body alone',
      headerConfidence: '0',
      body: { _vrd: { confidence: { score: 60 } } },
      expected: { confidence: 60 },
    },
    { name: 'neither', headerConfidence: '0', body: { _vrd: 'yes' }, expected: undefined },
  ])('$name', ({ headerConfidence, body, expected }) => {
    const headers = parsed({
      'x-tarvo-vrd-confidence': headerConfidence,
      'x-tarvo-vrd-level': 'from headers',
      'x-tarvo-vrd-process-id': 'from headers',
    });
    const vrdData = oneShotAnswerFields(headers, body, false).vrdData;
    if (expected === undefined) expect(vrdData).toBeUndefined();
    else expect(vrdData).toMatchObject(expected as Record<string, unknown>);
  });
});
