// What the proxy reports about one chat turn in its "X-Tarvo-" response headers, read into one
// record, and the rules by which that record becomes the fields of the answer. Header values come
// from outside: every reading here falls back to its default on a malformed value, and nothing
// throws.
import {
  MESSAGE_MODES,
  type Message,
  type MessageMode,
  type RecallSource,
  type VrdCheck,
  type VrdData,
  type VrdSource,
} from '../chatTypes';

// Response headers as the host hands them over (lower-case names) or as a fetch answer carries
// them; names are matched without regard to case, values other than text count as missing.
export type ProxyHeaderSource = Headers | Readonly<Record<string, unknown>> | null | undefined;

export interface ParsedProxyHeaders {
  tokensSaved: number;
  tokensSavedCustomer: number;
  tokensSavedOmbrix: number;
  listpriceUsd: number;
  tier: string;
  originalTokens: number;
  compressedTokens: number;
  grossSavings: number;
  customerSavings: number;
  customerCharge: number;
  ombrixProfit: number;
  customerType: 'api' | 'credit';
  compressionRatio: number;
  // Bytes.
  memoryUsage: number;
  recallCount: number;
  recallKeywords: string[];
  recallSources: RecallSource[];
  // USD; may be negative.
  balanceAfter: number | null;
  balanceEstimated: boolean;
  mode: MessageMode;
  billingDegradedReason: string;
  enterpriseDiscountPctApplied: number;
  requestId: string;
  vrd: VrdData & { confidence: number };
}

type Lookup = (name: string) => string | undefined;

function lookupOf(source: ProxyHeaderSource): Lookup {
  const values = new Map<string, string>();
  const add = (name: string, value: unknown) => {
    const key = name.toLowerCase();
    if (typeof value === 'string' && !values.has(key)) values.set(key, value);
  };
  if (typeof Headers !== 'undefined' && source instanceof Headers) {
    source.forEach((value, name) => add(name, value));
  } else if (typeof source === 'object' && source !== null) {
    for (const [name, value] of Object.entries(source)) add(name, value);
  }
  return (name) => values.get(name.toLowerCase());
}

// --- readings of one header value ---------------------------------------------------------------

function readInteger(text: string | undefined): number {
  if (text === undefined) return 0;
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : 0;
}

function readNumber(text: string | undefined): number {
  if (text === undefined) return 0;
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : 0;
}

function readAmount(text: string | undefined): number {
  return Math.max(0, readNumber(text));
}

function readNumberOrNull(text: string | undefined): number | null {
  if (text === undefined) return null;
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : null;
}

function readFlag(text: string | undefined): boolean {
  const value = text?.trim().toLowerCase();
  return value === 'true' || value === '1' || value === 'yes';
}

function readCommaList(text: string | undefined): string[] {
  if (text === undefined) return [];
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function readJsonList(text: string | undefined): unknown[] {
  if (text === undefined) return [];
  const parsed = parseJson(text);
  return Array.isArray(parsed) ? (parsed as unknown[]) : [];
}

function asText(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if ((typeof value === 'number' && Number.isFinite(value)) || typeof value === 'boolean') {
    return String(value);
  }
  return undefined;
}

// A JSON list's elements as texts when the value is one, else a comma list.
function readList(text: string | undefined): string[] {
  if (text === undefined) return [];
  const trimmed = text.trim();
  if (trimmed.startsWith('[')) {
    const parsed = parseJson(trimmed);
    if (Array.isArray(parsed)) {
      return (parsed as unknown[]).map(asText).filter((t): t is string => !!t);
    }
  }
  return readCommaList(text);
}

function oneOf<T extends string>(text: string | undefined, values: readonly T[]): T | undefined {
  return values.find((value) => value === text);
}

// --- records inside the values ------------------------------------------------------------------

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

// Drops the fields left undefined, so that a missing field is absent rather than undefined.
function defined<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined)) as T;
}

function recallSourceFrom(entry: unknown): RecallSource[] {
  if (!isRecord(entry)) return [];
  const snippet = nonEmptyText(entry.snippet);
  if (snippet === undefined) return [];
  return [
    defined<RecallSource>({
      snippet,
      turnNumber: finite(entry.turnNumber),
      score: finite(entry.score),
      ts: nonEmptyText(entry.ts),
    }),
  ];
}

function vrdSourceFrom(entry: unknown): VrdSource[] {
  if (!isRecord(entry) || typeof entry.type !== 'string') return [];
  const keywords = Array.isArray(entry.keywords)
    ? (entry.keywords as unknown[]).filter((k): k is string => typeof k === 'string')
    : undefined;
  return [
    defined<VrdSource>({
      type: entry.type,
      url: typeof entry.url === 'string' ? entry.url : undefined,
      title: typeof entry.title === 'string' ? entry.title : undefined,
      turn: finite(entry.turn),
      category: typeof entry.category === 'string' ? entry.category : undefined,
      value: asText(entry.value),
      keywords,
    }),
  ];
}

const CHECK_STATUSES = ['passed', 'flagged', 'failed'] as const;

function vrdCheckFrom(entry: unknown): VrdCheck[] {
  if (!isRecord(entry) || typeof entry.name !== 'string') return [];
  const status = CHECK_STATUSES.find((s) => s === entry.status);
  if (status === undefined) return [];
  return [defined<VrdCheck>({ name: entry.name, status, value: finite(entry.value) })];
}

// The recalled memories: base64 of a JSON list, one byte per character (text outside ASCII comes
// as JSON escapes). A malformed value is logged and gives no sources.
export function parseRecallSources(text: string | null | undefined): RecallSource[] {
  const trimmed = text?.trim() ?? '';
  if (trimmed === '') return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(atob(trimmed));
  } catch (error) {
    console.warn('[headerParser] parseRecallSources failed:', error);
    return [];
  }
  return Array.isArray(parsed) ? (parsed as unknown[]).flatMap(recallSourceFrom) : [];
}

// --- the trust verification -------------------------------------------------------------------

const COMPLIANCE = ['ok', 'failed', 'not_applicable'] as const;
const SOURCES_STATUS = ['validated', 'available', 'unavailable'] as const;
const VRD_STATUS = ['verified', 'partial', 'failed'] as const;
const TRUST = ['high', 'medium', 'low', 'critical'] as const;
const DATA_SOURCE = ['training-data', 'quarn-memory', 'mixed'] as const;

function vrdFromHeaders(get: Lookup): ParsedProxyHeaders['vrd'] {
  const vrd = (name: string) => get(`x-tarvo-vrd-${name}`);
  return defined({
    confidence: Math.min(100, Math.max(0, readInteger(vrd('confidence')))),
    level: vrd('level') ?? '',
    sources: readJsonList(vrd('sources')).flatMap(vrdSourceFrom),
    alignment: vrd('alignment') ?? '',
    alignmentChecks: readJsonList(vrd('alignment-checks')).flatMap(vrdCheckFrom),
    processId: vrd('process-id') ?? '',
    processSteps: readList(vrd('process-steps')),
    sourceCount: readInteger(vrd('source-count')),
    compliance: oneOf(vrd('compliance'), COMPLIANCE),
    sourcesStatus: oneOf(vrd('sources-status'), SOURCES_STATUS),
    status: oneOf(vrd('status'), VRD_STATUS),
    source: nonEmptyText(vrd('source')),
    trust: oneOf(vrd('trust'), TRUST),
    vrdVersion: nonEmptyText(vrd('version')),
    dataSource: oneOf(vrd('data-source'), DATA_SOURCE),
    dataSourceLabel: nonEmptyText(vrd('data-source-label')),
  });
}

function processStepFrom(step: unknown): string[] {
  const text = typeof step === 'string' ? step : isRecord(step) ? step.name : undefined;
  return typeof text === 'string' && text !== '' ? [text] : [];
}

// The trust verification a one-shot reply carries in its body's `_vrd` member: only the fields
// found.
export function parseVrdBody(body: unknown): Partial<VrdData> {
  if (!isRecord(body)) return {};
  const vrd: Partial<VrdData> = {};
  if (isRecord(body.confidence)) {
    const score = finite(body.confidence.score);
    if (score !== undefined) vrd.confidence = score;
    if (typeof body.confidence.level === 'string') vrd.level = body.confidence.level;
  }
  if (isRecord(body.alignment)) {
    if (typeof body.alignment.status === 'string') vrd.alignment = body.alignment.status;
    if (Array.isArray(body.alignment.checks)) {
      vrd.alignmentChecks = (body.alignment.checks as unknown[]).flatMap(vrdCheckFrom);
    }
  }
  if (Array.isArray(body.sources)) {
    vrd.sources = (body.sources as unknown[]).flatMap(vrdSourceFrom);
    vrd.sourceCount = vrd.sources.length;
  }
  if (isRecord(body.process)) {
    if (typeof body.process.id === 'string') vrd.processId = body.process.id;
    if (Array.isArray(body.process.steps)) {
      vrd.processSteps = (body.process.steps as unknown[]).flatMap(processStepFrom);
    }
  }
  const compliance = COMPLIANCE.find((v) => v === body.compliance);
  if (compliance) vrd.compliance = compliance;
  const sourcesStatus = SOURCES_STATUS.find((v) => v === body.sources_status);
  if (sourcesStatus) vrd.sourcesStatus = sourcesStatus;
  const dataSource = DATA_SOURCE.find((v) => v === body.data_source);
  if (dataSource) vrd.dataSource = dataSource;
  if (typeof body.data_source_label === 'string') vrd.dataSourceLabel = body.data_source_label;
  const breakdown = body.data_source_breakdown;
  if (isRecord(breakdown)) {
    const quarn = finite(breakdown.quarn_pct);
    const training = finite(breakdown.training_pct);
    if (quarn !== undefined && training !== undefined) {
      vrd.dataSourceBreakdown = { quarn_pct: quarn, training_pct: training };
    }
  }
  return vrd;
}

// --- the whole record ---------------------------------------------------------------------------

const MODES = MESSAGE_MODES.filter((mode) => mode !== 'normal');

export function parseProxyHeaders(headers: ProxyHeaderSource): ParsedProxyHeaders {
  const get = lookupOf(headers);
  const tarvo = (name: string) => get(`x-tarvo-${name}`);
  // The first header of the pair when present (even when it does not parse), else the second.
  const amountPair = (first: string, second: string) =>
    readAmount(tarvo(first) ?? tarvo(second));
  const requestId = [tarvo('request-id'), get('x-request-id')].find((t) => !!t) ?? '';
  return {
    tokensSaved: readInteger(tarvo('tokens-saved')),
    tokensSavedCustomer: readInteger(tarvo('tokens-saved-customer')),
    tokensSavedOmbrix: readInteger(tarvo('tokens-saved-ombrix')),
    listpriceUsd: amountPair('cost-basis-listprice-usd', 'cost-basis-listprice'),
    tier: tarvo('tier') ?? '',
    originalTokens: readInteger(tarvo('original-tokens')),
    compressedTokens: readInteger(tarvo('compressed-tokens')),
    grossSavings: amountPair('gross-savings-usd', 'gross-savings'),
    customerSavings: amountPair('customer-savings-usd', 'savings-to-customer'),
    customerCharge: amountPair('customer-charge-usd', 'customer-charge'),
    ombrixProfit: amountPair('ombrix-profit-usd', 'ombrix-profit'),
    customerType: tarvo('customer-type') === 'api' ? 'api' : 'credit',
    compressionRatio: readNumber(tarvo('compression-ratio')),
    memoryUsage: readInteger(tarvo('memory-usage')),
    recallCount: readInteger(tarvo('recall-count')),
    recallKeywords: readCommaList(tarvo('recall-keywords')),
    recallSources: parseRecallSources(tarvo('recall-sources')),
    balanceAfter: readNumberOrNull(tarvo('balance-after')),
    balanceEstimated: readFlag(tarvo('balance-estimated')),
    mode: oneOf(tarvo('mode'), MODES) ?? 'normal',
    billingDegradedReason: tarvo('billing-degraded') ?? '',
    enterpriseDiscountPctApplied: readNumber(tarvo('enterprise-discount-applied-pct')),
    requestId,
    vrd: vrdFromHeaders(get),
  };
}

// --- the answer's fields -------------------------------------------------------------------------

// The figures of a streamed answer that are taken only when above 0.
const POSITIVE_FIELDS = [
  'tokensSaved',
  'tokensSavedCustomer',
  'tokensSavedOmbrix',
  'listpriceUsd',
  'recallCount',
  'compressionRatio',
  'grossSavings',
  'customerSavings',
  'ombrixProfit',
  'originalTokens',
  'compressedTokens',
  'enterpriseDiscountPctApplied',
] as const satisfies readonly (keyof ParsedProxyHeaders & keyof Message)[];

// The figures a one-shot answer copies as parsed, zeros included.
const COPIED_FIELDS = [
  'tokensSaved',
  'tokensSavedCustomer',
  'tokensSavedOmbrix',
  'listpriceUsd',
  'recallCount',
  'grossSavings',
  'customerSavings',
  'ombrixProfit',
  'originalTokens',
  'compressedTokens',
] as const satisfies readonly (keyof ParsedProxyHeaders & keyof Message)[];

// The answer was the first turn of its conversation and the engine recalled nothing.
function firstTurnOf(sendWasFirstTurn: boolean, recallCount: number): boolean {
  return sendWasFirstTurn && !(recallCount > 0);
}

// The fields a streamed proxy answer takes from its headers event.
export function streamedAnswerFields(
  parsed: ParsedProxyHeaders,
  sendWasFirstTurn: boolean,
): Partial<Message> {
  const fields: Partial<Message> = {};
  for (const field of POSITIVE_FIELDS) {
    if (parsed[field] > 0) fields[field] = parsed[field];
  }
  if (parsed.tier !== '') fields.tier = parsed.tier;
  if (parsed.billingDegradedReason !== '') {
    fields.billingDegradedReason = parsed.billingDegradedReason;
  }
  if (parsed.requestId !== '') fields.requestId = parsed.requestId;
  if (parsed.recallKeywords.length > 0) fields.recallKeywords = parsed.recallKeywords;
  if (parsed.recallSources.length > 0) fields.recallSources = parsed.recallSources;
  if (parsed.vrd.confidence > 0) fields.vrdData = parsed.vrd;
  fields.customerCharge = parsed.customerCharge;
  fields.customerType = parsed.customerType;
  fields.balanceEstimated = parsed.balanceEstimated;
  fields.mode = parsed.mode;
  if (parsed.balanceAfter !== null) fields.balanceAfter = parsed.balanceAfter;
  fields.firstTurn = firstTurnOf(sendWasFirstTurn, parsed.recallCount);
  return fields;
}

// The fields of a one-shot answer. `parsed` is the headers' record in proxy mode and null in
// direct mode; `reply` is the reply's body, whose `_vrd` member (proxy mode) is laid over the
// headers' trust verification when its confidence is above 0.
export function oneShotAnswerFields(
  parsed: ParsedProxyHeaders | null,
  reply: unknown,
  sendWasFirstTurn: boolean,
): Partial<Message> {
  if (parsed === null) {
    return {
      tokensSaved: 0,
      recallCount: 0,
      balanceAfter: null,
      firstTurn: firstTurnOf(sendWasFirstTurn, 0),
    };
  }
  const fields: Partial<Message> = {};
  for (const field of COPIED_FIELDS) fields[field] = parsed[field];
  if (parsed.tier !== '') fields.tier = parsed.tier;
  if (parsed.billingDegradedReason !== '') {
    fields.billingDegradedReason = parsed.billingDegradedReason;
  }
  if (parsed.enterpriseDiscountPctApplied > 0) {
    fields.enterpriseDiscountPctApplied = parsed.enterpriseDiscountPctApplied;
  }
  fields.requestId = parsed.requestId;
  fields.recallKeywords = parsed.recallKeywords;
  fields.recallSources = parsed.recallSources;
  fields.customerCharge = parsed.customerCharge;
  fields.customerType = parsed.customerType;
  fields.balanceEstimated = parsed.balanceEstimated;
  fields.mode = parsed.mode;
  fields.balanceAfter = parsed.balanceAfter;
  fields.firstTurn = firstTurnOf(sendWasFirstTurn, parsed.recallCount);
  const fromHeaders = parsed.vrd.confidence > 0 ? parsed.vrd : undefined;
  const fromBody = isRecord(reply) ? parseVrdBody(reply._vrd) : {};
  const bodyCounts = (fromBody.confidence ?? 0) > 0;
  if (fromHeaders || bodyCounts) {
    fields.vrdData = bodyCounts ? { ...fromHeaders, ...fromBody } : fromHeaders;
  }
  return fields;
}
