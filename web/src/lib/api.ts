// The interface's general HTTP call, the proxy's request headers, provider detection from an API
// key and the one-shot (non-streamed) chat call. `chatCompletion` speaks the OpenAI-style
// chat-completions protocol to the proxy and most providers and the Anthropic messages protocol to
// Anthropic, and always answers in the OpenAI shape.
import { hostHttpRequest, type HttpResult } from '../shell/http';
import { getAccessToken } from './auth';
import { getCatalog, getDefaultModelForProvider, getModel, matchProvider } from './catalogClient';

export type { HttpResult };
export { getDefaultModelForProvider };

export interface HttpRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  // Absent, null or empty: no body.
  body?: string | null;
}

// The rejections of `http_request` that mean the host ran the command: it refused the address
// (its guard), or it made the exchange and the exchange failed (or answered something unreadable).
// The guard must never be worked around; after the others the request may already have reached
// the server, so it is not sent a second time. Any other rejection (no command channel, an unknown
// or refused command, arguments it could not decode) means the command never ran.
const HOST_RAN_PREFIXES = [
  'Refusing request to unapproved host: ',
  'Request failed: ',
  'Read body failed: ',
  'http_request: malformed answer',
] as const;

function hostRanCommand(rejection: unknown): boolean {
  const text =
    typeof rejection === 'string' ? rejection : rejection instanceof Error ? rejection.message : '';
  return HOST_RAN_PREFIXES.some((prefix) => text.startsWith(prefix));
}

// `http_request` first; when the command itself could not run, the same request once through the
// page's own fetch, which the content-security policy lets reach only the portal and the proxy.
// Answers whatever status came back; throws the host's rejection when the host refused or its
// exchange failed, and the fetch's failure when the fallback fails.
export async function httpRequest(
  url: string,
  options: HttpRequestOptions = {},
): Promise<HttpResult> {
  const method = options.method ?? 'GET';
  const headers = options.headers ?? {};
  const body =
    options.body === undefined || options.body === null || options.body === ''
      ? null
      : options.body;
  try {
    return await hostHttpRequest({ url, method, headers, body });
  } catch (rejection) {
    if (hostRanCommand(rejection)) throw rejection;
  }
  const withoutBody = /^(GET|HEAD)$/i.test(method);
  const response = await fetch(url, {
    method,
    headers,
    ...(body !== null && !withoutBody ? { body } : {}),
  });
  const responseHeaders: Record<string, string> = {};
  response.headers.forEach((value, name) => {
    responseHeaders[name.toLowerCase()] = value;
  });
  return { status: response.status, body: await response.text(), headers: responseHeaders };
}

export interface JsonError {
  error: { message: string };
}

// The first `count` characters (code points, so a pair is never cut in two).
function firstChars(text: string, count: number): string {
  let out = '';
  let n = 0;
  for (const ch of text) {
    if (n === count) break;
    out += ch;
    n += 1;
  }
  return out;
}

// The body parsed as JSON when it parses, whatever the status; otherwise an error object whose
// message says what came back.
export function parseJsonOrError(body: string, status: number): unknown {
  try {
    return JSON.parse(body) as unknown;
  } catch {
    // Not JSON: described below.
  }
  if (status >= 400) {
    const text = firstChars(body, 200)
      .replace(/<[^>]*>/g, '')
      .trim();
    return {
      error: { message: `HTTP ${status}: ${text === '' ? 'Server error' : text}` },
    } satisfies JsonError;
  }
  return {
    error: { message: `Unexpected response (not JSON): ${firstChars(body, 100)}` },
  } satisfies JsonError;
}

// The proxy's authentication: the proxy key with the user's access token, or, signed out, the
// proxy key alone as bearer.
export async function buildTarvoProxyHeaders(proxyKey: string): Promise<Record<string, string>> {
  const token = await getAccessToken();
  if (token) {
    return { 'X-Tarvo-Key': proxyKey, Authorization: `Bearer ${token}`, 'X-Client-Id': 'tvq' };
  }
  console.warn(
    '[api] buildTarvoProxyHeaders: no OIDC token, falling back to legacy single-key auth',
  );
  return { Authorization: `Bearer ${proxyKey}` };
}

// Recent answers of `detectProvider`, oldest first; keys that matched no provider are remembered
// too. Keys are held only in this window's memory.
const DETECTION_CACHE_LIMIT = 50;
const detections = new Map<string, string | null>();

// Forgets every detection, as a page reload does.
export function resetProviderDetection(): void {
  detections.clear();
}

export async function detectProvider(apiKey: string): Promise<string | null> {
  if (apiKey === '') return null;
  if (detections.has(apiKey)) {
    const known = detections.get(apiKey) ?? null;
    detections.delete(apiKey);
    detections.set(apiKey, known);
    return known;
  }
  const catalog = await getCatalog();
  const provider = catalog ? matchProvider(catalog.providers, apiKey) : null;
  if (provider === null) {
    console.warn(
      '[api] detectProvider: unknown key prefix, no match in catalog. Set provider manually in Settings → Providers.',
    );
  }
  // Without a catalogue nothing was decided: the key is looked at again once one is loaded.
  if (!catalog) return null;
  if (detections.size >= DETECTION_CACHE_LIMIT) {
    const oldest = detections.keys().next();
    if (!oldest.done) detections.delete(oldest.value);
  }
  detections.set(apiKey, provider);
  return provider;
}

export async function getProviderBaseURL(providerId: string): Promise<string | null> {
  const catalog = await getCatalog();
  const base = catalog?.providers.find((p) => p.id === providerId)?.api_base_url;
  return typeof base === 'string' && base !== '' ? base : null;
}

// --- one-shot chat ----------------------------------------------------------------------------

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

export interface ChatChoice {
  index?: number;
  message?: { role?: string; content?: string | null; [key: string]: unknown };
  finish_reason?: string | null;
}

export interface ChatUsage {
  prompt_tokens: number;
  completion_tokens: number;
  total_tokens: number;
}

// The answer in the OpenAI chat-completions shape, or an object whose `error` holds a message.
export interface ChatCompletionData {
  id?: string;
  choices?: ChatChoice[];
  usage?: ChatUsage;
  error?: { message?: string; [key: string]: unknown };
  [key: string]: unknown;
}

export interface ChatCompletionResult {
  data: ChatCompletionData;
  headers: Record<string, string>;
  status: number;
}

// A tool definition in the OpenAI-style form.
export type ChatTool = Record<string, unknown>;

const PROXY_PROVIDER = 'tarvo';
const ANTHROPIC_PROVIDER = 'anthropic';
const OPENAI_PROVIDER = 'openai';
// The OpenAI API's default base address: https and the OpenAI API host, without a path.
export const OPENAI_DEFAULT_BASE_URL = 'https://api.openai.com';
const ANTHROPIC_VERSION = '2023-06-01';
const DEFAULT_MAX_TOKENS = 4096;

const proxyHost = __TVQ_BUILD__.proxyHost.toLowerCase();

function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

// The maker's proxy: an https address whose host is the build's proxy host, compared on the parsed
// address (never as a substring of the text), so the access token goes nowhere else.
export function isProxyUrl(text: string): boolean {
  const url = parseUrl(text);
  return url !== null && url.protocol === 'https:' && url.hostname === proxyHost;
}

function sameOrigin(a: string, b: string | null): boolean {
  if (b === null) return false;
  const x = parseUrl(a);
  const y = parseUrl(b);
  return x !== null && y !== null && x.origin !== 'null' && x.origin === y.origin;
}

// Later entries replace earlier ones of the same name, whatever the case of the name.
export function mergeHeaders(...groups: Readonly<Record<string, string>>[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const group of groups) {
    for (const [name, value] of Object.entries(group)) {
      for (const existing of Object.keys(out)) {
        if (existing.toLowerCase() === name.toLowerCase()) delete out[existing];
      }
      out[name] = value;
    }
  }
  return out;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const withoutTrailingSlash = (address: string) => address.replace(/\/+$/, '');

// A JSON value that is not an object carries neither choices nor an error: the callers treat it
// as an unexpected shape.
function asData(value: unknown): ChatCompletionData {
  return isObject(value) ? (value as ChatCompletionData) : {};
}

async function openAiChatCompletion(
  address: string,
  apiKey: string,
  messages: readonly ChatMessage[],
  model: string,
  extraHeaders: Record<string, string>,
  tools: readonly ChatTool[] | undefined,
): Promise<ChatCompletionResult> {
  const auth = isProxyUrl(address)
    ? await buildTarvoProxyHeaders(apiKey)
    : { Authorization: `Bearer ${apiKey}` };
  const body: Record<string, unknown> = { model, messages };
  if (tools && tools.length > 0) {
    body.tools = tools;
    body.tool_choice = 'auto';
  }
  const result = await httpRequest(`${withoutTrailingSlash(address)}/v1/chat/completions`, {
    method: 'POST',
    headers: mergeHeaders({ 'Content-Type': 'application/json' }, auth, extraHeaders),
    body: JSON.stringify(body),
  });
  return {
    data: asData(parseJsonOrError(result.body, result.status)),
    headers: result.headers,
    status: result.status,
  };
}

// The request body of the Anthropic messages protocol for an OpenAI-style conversation: the
// system messages joined into `system`, the others in their order.
export function toAnthropicRequest(
  messages: readonly ChatMessage[],
  model: string,
  maxTokens: number,
): Record<string, unknown> {
  const system = messages.filter((m) => m.role === 'system').map((m) => m.content);
  return {
    model,
    max_tokens: maxTokens,
    messages: messages.filter((m) => m.role !== 'system'),
    ...(system.length > 0 ? { system: system.join('\n\n') } : {}),
  };
}

// An Anthropic messages answer (or the error object of `parseJsonOrError`) in the OpenAI shape.
// The answer text is the text of the answer's text blocks in their order: an answer may come in
// more than one block, and a block of another kind carries no text.
export function fromAnthropicResponse(value: unknown): ChatCompletionData {
  const m = isObject(value) ? value : {};
  const usage = isObject(m.usage) ? m.usage : {};
  const count = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);
  const promptTokens = count(usage.input_tokens);
  const completionTokens = count(usage.output_tokens);
  const mapped: ChatCompletionData = {
    id: typeof m.id === 'string' ? m.id : '',
    choices: [],
    usage: {
      prompt_tokens: promptTokens,
      completion_tokens: completionTokens,
      total_tokens: promptTokens + completionTokens,
    },
  };
  if (m.error !== undefined && m.error !== null) {
    mapped.error = isObject(m.error) ? m.error : { message: String(m.error) };
    return mapped;
  }
  const blocks = Array.isArray(m.content) ? m.content.filter(isObject) : [];
  const texts = blocks
    .filter((b) => (b.type === undefined || b.type === 'text') && typeof b.text === 'string')
    .map((b) => b.text as string);
  mapped.choices = [
    {
      message: { role: 'assistant', content: texts.join('') },
      finish_reason: typeof m.stop_reason === 'string' ? m.stop_reason : 'stop',
    },
  ];
  return mapped;
}

async function anthropicMessagesCompletion(
  address: string,
  apiKey: string,
  messages: readonly ChatMessage[],
  model: string,
  extraHeaders: Record<string, string>,
): Promise<ChatCompletionResult> {
  let maxTokens = DEFAULT_MAX_TOKENS;
  try {
    const entry = await getModel(model);
    if (entry && typeof entry.max_output_tokens === 'number' && entry.max_output_tokens > 0) {
      maxTokens = entry.max_output_tokens;
    }
  } catch {
    // A failed look-up counts as not found.
  }
  const result = await httpRequest(`${withoutTrailingSlash(address)}/v1/messages`, {
    method: 'POST',
    headers: mergeHeaders(
      {
        'Content-Type': 'application/json',
        'x-api-key': apiKey,
        'anthropic-version': ANTHROPIC_VERSION,
      },
      extraHeaders,
    ),
    body: JSON.stringify(toAnthropicRequest(messages, model, maxTokens)),
  });
  return {
    data: fromAnthropicResponse(parseJsonOrError(result.body, result.status)),
    headers: result.headers,
    status: result.status,
  };
}

// The provider's own base address: its catalogue entry (for OpenAI, the default address when the
// catalogue has none).
async function ownBaseUrl(provider: string): Promise<string | null> {
  const base = await getProviderBaseURL(provider);
  if (base === null && provider === OPENAI_PROVIDER) return OPENAI_DEFAULT_BASE_URL;
  return base;
}

// One chat turn, unstreamed. HTTP error statuses are answered in `status`; only the four texts
// below and a transport failure are thrown. A key goes only to its owner: a proxy key to the
// proxy, a provider key to that provider's own base address.
export async function chatCompletion(
  baseURL: string,
  apiKey: string,
  messages: readonly ChatMessage[],
  model: string,
  extraHeaders: Record<string, string> = {},
  tools?: readonly ChatTool[],
): Promise<ChatCompletionResult> {
  const proxyCall = isProxyUrl(baseURL);
  let provider: string;
  if (proxyCall) {
    provider = PROXY_PROVIDER;
  } else {
    const detected = await detectProvider(apiKey);
    if (detected === null) {
      throw new Error(
        'Unable to detect provider from API key — set provider manually in Settings → Providers.',
      );
    }
    provider = detected;
  }

  const chosenModel = model !== '' ? model : ((await getDefaultModelForProvider(provider)) ?? '');
  if (chosenModel === '') {
    throw new Error(
      `No default model in catalog for provider "${provider}" — pick a model manually.`,
    );
  }

  if (proxyCall || provider === PROXY_PROVIDER) {
    // A proxy key is sent to the proxy only: a base address elsewhere gives way to the
    // catalogue's proxy address.
    let address = proxyCall ? baseURL : ((await getProviderBaseURL(PROXY_PROVIDER)) ?? '');
    if (!isProxyUrl(address)) address = '';
    if (address === '') throw new Error('Tarvo proxy URL not in catalog and no baseURL provided.');
    return openAiChatCompletion(address, apiKey, messages, chosenModel, extraHeaders, tools);
  }

  const own = await ownBaseUrl(provider);
  let address = baseURL === '' || baseURL === OPENAI_DEFAULT_BASE_URL ? (own ?? baseURL) : baseURL;
  // A provider key is sent to that provider's own base address only: a base address elsewhere
  // gives way to it.
  if (address !== '' && !sameOrigin(address, own)) address = own ?? '';
  if (address === '') throw new Error(`No base URL in catalog for provider "${provider}".`);

  if (provider === ANTHROPIC_PROVIDER) {
    return anthropicMessagesCompletion(address, apiKey, messages, chosenModel, extraHeaders);
  }
  return openAiChatCompletion(address, apiKey, messages, chosenModel, extraHeaders, tools);
}
