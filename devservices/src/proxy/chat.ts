// The stand-in proxy: "/v1/chat/completions" streamed and one-shot, "/health" and the base
// address. Callers authenticate with their proxy key ("X-Tarvo-Key") and their portal access
// token ("Authorization"), or, the older way, with the proxy key alone as bearer.
import type { Env } from '../env';
import {
  apiError,
  bearerToken,
  BadRequest,
  bodyObject,
  headerValue,
  json,
  Router,
  type AnyReply,
  type Ctx,
} from '../http';
import { billingSettingsFor, numberSetting } from '../portal/billing';
import type { User } from '../state';
import { sessionOf } from './engine';
import { turnFigures } from './figures';
import { generateReply, parseChatMessages } from './replies';
import { completionChunks, writeSse } from './sse';
import { relayToUpstream } from './upstream';


type Caller = { user: User } | { refusal: AnyReply };

/** Who is calling, by the proxy key and the access token. */
function authenticate(env: Env, ctx: Ctx): Caller {
  const invalidKey = apiError(
    401,
    'Invalid Tarvo API key',
    'authentication_error',
    'invalid_tarvo_key',
  );
  const key = headerValue(ctx.headers, 'x-tarvo-key').trim();
  const bearer = bearerToken(ctx.headers);
  if (key !== '') {
    const user = env.state.userByTarvoKey(key);
    ctx.note['tarvoKey'] = user === undefined ? 'unknown' : 'valid';
    if (user === undefined) return { refusal: invalidKey };
    if (bearer !== null) {
      const tokenUser = env.state.userByAccessToken(bearer);
      ctx.note['bearer'] = tokenUser === undefined ? 'invalid_or_expired' : 'access_token';
      if (tokenUser === undefined || tokenUser.sub !== user.sub) {
        return {
          refusal: {
            ...apiError(
              401,
              'The access token is invalid or has expired',
              'authentication_error',
              'invalid_token',
            ),
            headers: {
              'Content-Type': 'application/json; charset=utf-8',
              'WWW-Authenticate': 'Bearer error="invalid_token"',
            },
          },
        };
      }
    }
    return { user };
  }
  if (bearer !== null) {
    const user = env.state.userByTarvoKey(bearer);
    ctx.note['bearer'] = user === undefined ? 'unknown' : 'tarvo_key';
    if (user !== undefined) return { user };
  }
  return { refusal: invalidKey };
}

async function completions(env: Env, ctx: Ctx): Promise<AnyReply> {
  const body = bodyObject(ctx);
  const caller = authenticate(env, ctx);
  if ('refusal' in caller) return caller.refusal;
  const { user } = caller;
  ctx.note['user'] = user.email;
  const model = body['model'];
  if (typeof model !== 'string' || model.trim() === '')
    throw new BadRequest('model must be a non-empty text');
  const messages = parseChatMessages(body, ['system', 'user', 'assistant', 'tool', 'developer']);
  const stream = body['stream'] === true;
  const requestId = env.state.nextRequestId();

  if (env.upstream !== null) {
    ctx.note['upstream'] = true;
    return relayToUpstream(env.upstream, body, requestId);
  }

  const entry = env.state.catalog.models.find((m) => m.id === model);
  if (entry === undefined) {
    return apiError(404, `model: "${model}" does not exist`, 'not_found_error', 'model_not_found');
  }
  if (entry.is_deprecated) {
    return apiError(
      400,
      `The model "${model}" is deprecated`,
      'invalid_request_error',
      'model_deprecated',
    );
  }
  const ownKey = headerValue(ctx.headers, 'x-payment-method').trim().toLowerCase() === 'own-key';
  const customerType = ownKey ? 'api' : user.customerType;
  const billing = billingSettingsFor(user);
  if (
    customerType === 'credit' &&
    user.balance < numberSetting(billing, 'min_balance_for_request', 0.01)
  ) {
    return apiError(
      402,
      'Insufficient balance. Top up your credits at the portal.',
      'insufficient_balance',
      'insufficient_balance',
    );
  }

  const bypass = headerValue(ctx.headers, 'x-tarvo-bypass').trim().toLowerCase() === 'true';
  const engine = env.state.settings.quarn;
  const session = sessionOf(
    {
      session: headerValue(ctx.headers, 'x-tarvo-session').trim(),
      conversation: headerValue(ctx.headers, 'x-tarvo-conversation-id').trim(),
    },
    messages,
  );
  // Without the engine only the conversation itself is there to answer from.
  const remembered = bypass ? [] : env.state.engineMemory.recallable(user.sub, session, engine);
  const text = ctx.streamFaults.text ?? generateReply(messages, { remembered });
  if (!bypass) env.state.engineMemory.remember(user.sub, session, messages);
  if (bypass) ctx.note['bypass'] = true;
  const figures = turnFigures({
    bypass,
    engine,
    messages,
    reply: text,
    model: entry,
    customerType,
    balanceBefore: user.balance,
    requestId,
    savingsShareCustomer: numberSetting(billing, 'savings_share_customer', 0.6),
  });
  if (customerType === 'credit') user.balance = Number((user.balance - figures.charge).toFixed(6));
  const id = `chatcmpl-${requestId.slice(4)}`;
  const created = 1750000000 + Number.parseInt(requestId.slice(4), 16);
  const usage = {
    prompt_tokens: figures.promptTokens,
    completion_tokens: figures.completionTokens,
    total_tokens: figures.promptTokens + figures.completionTokens,
  };

  if (!stream) {
    return json(
      200,
      {
        id,
        object: 'chat.completion',
        created,
        model,
        choices: [
          { index: 0, message: { role: 'assistant', content: text }, finish_reason: 'stop' },
        ],
        usage,
        ...(env.state.settings.vrdInBody ? { _vrd: figures.vrdBody } : {}),
      },
      figures.headers,
    );
  }

  const chunks = completionChunks(id, created, model, usage);
  const faults = ctx.streamFaults;
  return {
    kind: 'stream',
    status: 200,
    headers: {
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-cache',
      ...figures.headers,
    },
    write: (res, signal) => writeSse(res, text, chunks, faults, signal),
  };
}

export function proxyRouter(env: Env): Router {
  const health = (): AnyReply => json(200, { status: 'ok', service: 'proxy' });
  return new Router()
    .add('POST', '/v1/chat/completions', (ctx) => completions(env, ctx))
    .add('GET', '/health', health)
    .add('GET', '/', health);
}
