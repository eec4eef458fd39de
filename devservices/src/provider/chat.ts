// The stand-in model provider: what a user's own key talks to in a development run. It answers
// the OpenAI-style "/v1/chat/completions" (streamed or not; the key as bearer) and the
// Anthropic-style "/v1/messages" (one-shot; the key in "x-api-key"), with the reply generator the
// proxy uses, and accepts only keys stored at the stand-in portal for a provider. It knows
// nothing of the proxy: no savings figures, and a proxy key is not a key here.
import type { Env } from '../env';
import {
  apiError,
  BadRequest,
  bearerToken,
  bodyObject,
  headerValue,
  json,
  Router,
  type AnyReply,
  type Ctx,
} from '../http';
import { findStoredKey } from '../portal/providerKeys';
import { estimateTokens, generateReply, parseChatMessages } from '../proxy/replies';

const CHAT_ROLES = ['system', 'user', 'assistant'];
import { completionChunks, writeSse } from '../proxy/sse';


function modelOf(body: Record<string, unknown>): string {
  const model = body['model'];
  if (typeof model !== 'string' || model.trim() === '')
    throw new BadRequest('model must be a non-empty text');
  return model;
}

// Which user's key this is; notes what the caller sent (never the key itself).
function checkKey(env: Env, ctx: Ctx, key: string | null, provider?: string): AnyReply | null {
  ctx.note['proxyKeySent'] = headerValue(ctx.headers, 'x-tarvo-key') !== '';
  const found = key === null ? null : findStoredKey(env, key, provider);
  if (found === null) {
    ctx.note['providerKey'] = key === null ? 'none' : 'unknown';
    return apiError(401, 'Incorrect API key provided.', 'invalid_request_error', 'invalid_api_key');
  }
  ctx.note['providerKey'] = 'stored';
  ctx.note['provider'] = found.provider;
  ctx.note['user'] = found.user.email;
  return null;
}

function chatCompletions(env: Env, ctx: Ctx): AnyReply {
  const body = bodyObject(ctx);
  const refusal = checkKey(env, ctx, bearerToken(ctx.headers));
  if (refusal !== null) return refusal;
  const model = modelOf(body);
  const messages = parseChatMessages(body, CHAT_ROLES);
  const text = ctx.streamFaults.text ?? generateReply(messages, { source: 'provider' });
  const requestId = env.state.nextRequestId();
  const id = `chatcmpl-own-${requestId.slice(4)}`;
  const created = 1750000000 + Number.parseInt(requestId.slice(4), 16);
  const promptTokens = messages.reduce((n, m) => n + estimateTokens(m.content), 0);
  const usage = {
    prompt_tokens: promptTokens,
    completion_tokens: estimateTokens(text),
    total_tokens: promptTokens + estimateTokens(text),
  };
  if (body['stream'] !== true) {
    return json(200, {
      id,
      object: 'chat.completion',
      created,
      model,
      choices: [{ index: 0, message: { role: 'assistant', content: text }, finish_reason: 'stop' }],
      usage,
    });
  }
  const chunks = completionChunks(id, created, model, usage);
  const faults = ctx.streamFaults;
  return {
    kind: 'stream',
    status: 200,
    headers: { 'Content-Type': 'text/event-stream; charset=utf-8', 'Cache-Control': 'no-cache' },
    write: (res, signal) => writeSse(res, text, chunks, faults, signal),
  };
}

function messages(env: Env, ctx: Ctx): AnyReply {
  const body = bodyObject(ctx);
  const key = headerValue(ctx.headers, 'x-api-key').trim();
  const refusal = checkKey(env, ctx, key === '' ? null : key, 'anthropic');
  if (refusal !== null) {
    return json(401, {
      type: 'error',
      error: { type: 'authentication_error', message: 'invalid x-api-key' },
    });
  }
  if (headerValue(ctx.headers, 'anthropic-version') === '') {
    throw new BadRequest('anthropic-version header is required');
  }
  if (body['stream'] === true) throw new BadRequest('this stand-in answers messages unstreamed');
  const model = modelOf(body);
  const maxTokens = body['max_tokens'];
  if (typeof maxTokens !== 'number' || !Number.isInteger(maxTokens) || maxTokens < 1) {
    throw new BadRequest('max_tokens must be a positive whole number');
  }
  const system = typeof body['system'] === 'string' ? body['system'] : '';
  const turns = parseChatMessages(body, CHAT_ROLES);
  if (turns.some((m) => m.role === 'system')) {
    throw new BadRequest('system messages go in "system", not in messages');
  }
  const text = generateReply([...(system ? [{ role: 'system', content: system }] : []), ...turns], { source: 'provider' });
  const requestId = env.state.nextRequestId();
  return json(200, {
    id: `msg_own_${requestId.slice(4)}`,
    type: 'message',
    role: 'assistant',
    model,
    content: [{ type: 'text', text }],
    stop_reason: 'end_turn',
    usage: {
      input_tokens: turns.reduce((n, m) => n + estimateTokens(m.content), estimateTokens(system)),
      output_tokens: estimateTokens(text),
    },
  });
}

export function providerRouter(env: Env): Router {
  const health = (): AnyReply => json(200, { status: 'ok', service: 'provider' });
  return new Router()
    .add('POST', '/v1/chat/completions', (ctx) => chatCompletions(env, ctx))
    .add('POST', '/v1/messages', (ctx) => messages(env, ctx))
    .add('GET', '/health', health);
}
