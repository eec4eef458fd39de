// What a failed chat turn becomes: the translated answer text of a provider or proxy error, the
// wait of a rate limit, and the reading of the stream's error event.
import { translate } from '../../i18n/dictionary';
import { getLanguage } from '../../i18n/language';

export const RETRY_AFTER_DEFAULT_SEC = 60;
export const RETRY_AFTER_MAX_SEC = 3600;

// "⚠️ API error: " and the detail.
export function apiErrorText(detail: string, language: string = getLanguage()): string {
  return `${translate(language, 'chat.apiError')}: ${detail}`;
}

export interface MapChatErrorOptions {
  isProxyMode: boolean;
  language?: string;
}

// The answer text for an error text of the provider or the proxy.
export function mapChatError(text: string, options: MapChatErrorOptions): string {
  const language = options.language ?? getLanguage();
  const lower = text.toLowerCase();
  const has = (fragment: string) => lower.includes(fragment);
  if (
    options.isProxyMode &&
    has('auth_error') &&
    (has('no provider api key') || has('switch to credits'))
  ) {
    return translate(language, 'chat.routingTransientError');
  }
  if (
    has('forbidden_for_customer_type') ||
    has('not allowed for credit customers') ||
    has('not allowed for api customers')
  ) {
    return translate(language, 'chat.modelNotAllowed');
  }
  if (has('not_found_error') && (has('model:') || has('"model"'))) {
    return translate(language, 'chat.modelNotFound');
  }
  if (has('api key') || has('authorization')) return translate(language, 'chat.noApiKey');
  return apiErrorText(text, language);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

// A header value as whole seconds, or null when it is not a positive number.
function headerSeconds(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const n = Number.parseInt(value.trim(), 10);
  return Number.isFinite(n) && n > 0 ? Math.min(n, RETRY_AFTER_MAX_SEC) : null;
}

function firstPresent(headers: Record<string, unknown>, names: readonly string[]): unknown {
  for (const name of names) {
    if (Object.hasOwn(headers, name)) return headers[name];
  }
  return undefined;
}

// Whole seconds to wait after a rate limit, from response headers or from the text of a stream
// error; 60 when nothing readable says, never more than 3600.
export function parseRetryAfter(value?: Record<string, unknown> | string | null): number {
  if (value === undefined || value === null) return RETRY_AFTER_DEFAULT_SEC;
  if (typeof value !== 'string') {
    if (!isRecord(value)) return RETRY_AFTER_DEFAULT_SEC;
    return (
      headerSeconds(firstPresent(value, ['retry-after', 'Retry-After', 'RETRY-AFTER'])) ??
      RETRY_AFTER_DEFAULT_SEC
    );
  }
  const parsed = parseJson(value);
  if (!isRecord(parsed)) return RETRY_AFTER_DEFAULT_SEC;
  if (isRecord(parsed.headers)) {
    const fromHeaders = headerSeconds(firstPresent(parsed.headers, ['retry-after', 'Retry-After']));
    if (fromHeaders !== null) return fromHeaders;
  }
  if (typeof parsed.body !== 'string') return RETRY_AFTER_DEFAULT_SEC;
  const body = parseJson(parsed.body);
  if (!isRecord(body)) return RETRY_AFTER_DEFAULT_SEC;
  const n =
    typeof body.retry_after === 'number'
      ? body.retry_after
      : typeof body.retryAfter === 'number'
        ? body.retryAfter
        : NaN;
  return Number.isFinite(n) && n > 0
    ? Math.min(Math.ceil(n), RETRY_AFTER_MAX_SEC)
    : RETRY_AFTER_DEFAULT_SEC;
}

// The content of a "chat-stream-error" payload: an error status with its body, or a transport
// failure of a given kind. Anything else reads as status 0 with the payload as body.
export type StreamError =
  | { status: number; body: string }
  | { kind: string; detail: string };

export function readStreamError(payload: string): StreamError {
  const parsed = parseJson(payload);
  if (isRecord(parsed)) {
    if (typeof parsed.status === 'number') {
      const body = parsed.body;
      return {
        status: parsed.status,
        body: typeof body === 'string' ? body : body === undefined ? '' : JSON.stringify(body),
      };
    }
    if (typeof parsed.kind === 'string') {
      return { kind: parsed.kind, detail: typeof parsed.detail === 'string' ? parsed.detail : '' };
    }
  }
  return { status: 0, body: payload };
}

// The proxy's refusal of the proxy key itself (rather than of the session).
export function isInvalidProxyKey(body: string): boolean {
  return body.includes('invalid_tarvo_key') || body.toLowerCase().includes('invalid tarvo api key');
}

// What an error of the stream does to the answer. "append" adds its text after any text already
// shown; the others replace the answer.
export type StreamErrorOutcome =
  | { effect: 'connectionLost' }
  | { effect: 'insufficientBalance' }
  | { effect: 'rateLimited'; seconds: number }
  | { effect: 'invalidProxyKey' }
  | { effect: 'sessionExpired' }
  | { effect: 'append'; text: string };

// The first matching row decides. A 401 means the proxy refused the key or the session only in
// proxy mode: a provider's 401 in direct mode is about the user's own provider key, which a token
// refresh cannot mend, so it is shown as the provider's error.
export function decideStreamError(
  payload: string,
  options: MapChatErrorOptions,
): StreamErrorOutcome {
  const error = readStreamError(payload);
  if ('kind' in error) {
    if (error.kind === 'stream_io') return { effect: 'connectionLost' };
    return { effect: 'append', text: mapChatError(error.detail || payload, options) };
  }
  if (error.status === 402) return { effect: 'insufficientBalance' };
  if (error.status === 429) return { effect: 'rateLimited', seconds: parseRetryAfter(payload) };
  if (error.status === 401 && options.isProxyMode) {
    return isInvalidProxyKey(error.body)
      ? { effect: 'invalidProxyKey' }
      : { effect: 'sessionExpired' };
  }
  return { effect: 'append', text: mapChatError(error.body, options) };
}
