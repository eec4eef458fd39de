// What every built-in lab test uses to talk to the proxy: its address and key, one chat turn with
// the figures of its headers, the model to bill, and the small formatting helpers of the logs.
import { getDefaultModelForProvider } from '../lib/providers/catalogClient';
import { chatCompletion } from '../lib/chat/api';
import { getCredential } from '../lib/auth/credentials';
import { DEFAULT_TARVO_ENDPOINT } from '../lib/portalAddress';
import { useModelStore } from '../stores/modelStore';
import { useSettingsStore } from '../stores/settingsStore';
import type { ChatTurn, TarvoFigures, TurnResult } from './types';

export const SITE_NAME: string = __TVQ_BUILD__.siteHost;
export const PROXY_HOST: string = __TVQ_BUILD__.proxyHost;

export function proxyEndpoint(): string {
  const endpoint = useSettingsStore.getState().tarvoEndpoint;
  return endpoint === '' ? DEFAULT_TARVO_ENDPOINT : endpoint;
}

// The proxy's base address and the user's proxy key: the store's copy, else the credential store's.
export async function resolveTarvoCreds(): Promise<{ baseURL: string; tarvoKey: string }> {
  const baseURL = proxyEndpoint();
  let tarvoKey = useSettingsStore.getState().tarvoApiKey;
  if (tarvoKey === '') tarvoKey = (await getCredential('TARVO_API_KEY')) ?? '';
  if (tarvoKey === '') throw new Error(`TARVO_API_KEY missing — sign in via ${SITE_NAME} first.`);
  return { baseURL, tarvoKey };
}

// Header text to a whole number in base 10 (its leading digits); missing, empty or none gives the
// fallback.
export function intNum(text: string | undefined, fallback = 0): number {
  if (text === undefined || text.trim() === '') return fallback;
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) ? value : fallback;
}

export function num(text: string | undefined, fallback = 0): number {
  if (text === undefined || text.trim() === '') return fallback;
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : fallback;
}

// The first name when present and not empty, else the second.
function header(headers: Record<string, string>, first: string, second?: string): string | undefined {
  const value = headers[first];
  if (value !== undefined && value !== '') return value;
  return second === undefined ? undefined : headers[second];
}

export function readTarvoFigures(headers: Record<string, string>): TarvoFigures {
  const whole = (first: string, second?: string) => intNum(header(headers, first, second));
  const decimal = (first: string, second?: string) => num(header(headers, first, second));
  const text = (first: string, second?: string) => header(headers, first, second) ?? '';
  const originalTokens = whole('x-tarvo-original-tokens', 'x-tarvo-tokens-original');
  const compressedTokens = whole('x-tarvo-compressed-tokens', 'x-tarvo-tokens-compressed');
  const tokensSaved = whole('x-tarvo-tokens-saved');
  const headerInvariantOk =
    originalTokens === 0 || Math.abs(originalTokens - (compressedTokens + tokensSaved)) <= 1;
  if (!headerInvariantOk) {
    console.warn(
      `[helpers] header invariant failed: original=${originalTokens} ≠ compressed=${compressedTokens} + saved=${tokensSaved}`,
    );
  }
  return {
    originalTokens,
    compressedTokens,
    tokensSaved,
    compressionRatio: decimal('x-tarvo-compression-ratio'),
    headerInvariantOk,
    recallCount: whole('x-tarvo-recall-count', 'x-tarvo-memories-recalled'),
    customerCharge: decimal('x-tarvo-customer-charge-usd', 'x-tarvo-customer-charge'),
    grossSavings: decimal('x-tarvo-gross-savings-usd', 'x-tarvo-gross-savings'),
    customerSavings: decimal('x-tarvo-customer-savings-usd', 'x-tarvo-savings-to-customer'),
    ombrixProfit: decimal('x-tarvo-ombrix-profit-usd', 'x-tarvo-ombrix-profit'),
    listpriceUsd: decimal('x-tarvo-cost-basis-listprice-usd', 'x-tarvo-cost-basis-listprice'),
    tier: text('x-tarvo-tier'),
    requestId: text('x-tarvo-request-id', 'x-request-id'),
    quarnLatencyMs: whole('x-tarvo-quarn-latency-ms'),
    oracleSize: whole('x-tarvo-quarn-oracle-size'),
    pinnedFacts: whole('x-tarvo-quarn-pinned-facts'),
    memoryKb: whole('x-tarvo-quarn-memory-kb'),
    bypassed: (headers['x-tarvo-bypassed'] ?? '').toLowerCase() === 'true',
  };
}

// One chat turn through the proxy. A turn that has been sent is awaited to its end; cancellation
// takes effect before it.
export async function sendTurn(
  baseURL: string,
  tarvoKey: string,
  messages: readonly ChatTurn[],
  model: string,
  extraHeaders: Record<string, string> = {},
  signal?: AbortSignal,
): Promise<TurnResult> {
  if (signal?.aborted) throw new Error('Cancelled');
  const started = performance.now();
  const answer = await chatCompletion(baseURL, tarvoKey, messages, model, extraHeaders);
  const latencyMs = Math.round(performance.now() - started);
  if (answer.status < 200 || answer.status > 299) {
    throw new Error(`HTTP ${answer.status}: ${JSON.stringify(answer.data).slice(0, 200)}`);
  }
  const headers: Record<string, string> = {};
  for (const [name, value] of Object.entries(answer.headers)) headers[name.toLowerCase()] = String(value);
  const content = answer.data.choices?.[0]?.message?.content;
  return {
    reply: typeof content === 'string' ? content : '',
    headers,
    latencyMs,
    status: answer.status,
    tarvo: readTarvoFigures(headers),
  };
}

// The override when given, else the first fast or budget model the user may use, else the first.
export async function pickTestModel(override?: string): Promise<string> {
  if (override !== undefined && override.trim() !== '') return override.trim();
  const models = useModelStore.getState().getAvailableModels();
  if (models.length === 0) {
    try {
      return (await getDefaultModelForProvider('tarvo')) || 'gpt-4o-mini';
    } catch {
      return 'gpt-4o-mini';
    }
  }
  const cheap = models.find((m) => m.tier === 'fast' || m.tier === 'budget');
  return (cheap ?? models[0]!).id;
}

// Filled with blanks to the width (on the left when right-aligned); never cut.
export function pad(value: string | number, width: number, right = false): string {
  const text = String(value);
  return right ? text.padStart(width) : text.padEnd(width);
}

export function pct(ratio: number, decimals = 1): string {
  return `${(ratio * 100).toFixed(decimals)}%`;
}

// Resolves after the time; rejects with "Cancelled" as soon as the signal fires.
export function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(new Error('Cancelled'));
      return;
    }
    const onAbort = () => {
      clearTimeout(timer);
      reject(new Error('Cancelled'));
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

// A pause whose cancellation the tests pass over: they look at the signal before the next turn.
export async function pause(ms: number, signal: AbortSignal): Promise<void> {
  try {
    await sleep(ms, signal);
  } catch {
    // cancelled
  }
}

export function estimateTokens(text: string): number {
  return Math.ceil(text.length / 4);
}
