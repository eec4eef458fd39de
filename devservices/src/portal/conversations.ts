// Conversation history at the stand-in portal, per user. Every change gets the next change number
// ("seq") of that user; a new or changed message also moves its conversation forward, so a pull
// of the conversations changed since a cursor names the conversations whose messages to pull.
// Writes arrive at least once (the interface's outbox retries): creating a conversation that
// exists, deleting one already deleted and storing a message again are answered as successes.
import type { Env } from '../env';
import { BadRequest, bodyObject, json, noContent, Router, type Ctx, type Reply } from '../http';
import type { SyncedConversation, SyncedMessage, User } from '../state';
import { withUser } from './account';

const ROLES = ['user', 'assistant', 'system'];

function nextSeq(user: User): number {
  user.syncSeq += 1;
  return user.syncSeq;
}

function sinceSeq(ctx: Ctx): number {
  const raw = ctx.query.get('sinceSeq');
  if (raw === null || raw === '') return 0;
  if (!/^\d{1,15}$/.test(raw)) throw new BadRequest('sinceSeq must be a whole number');
  return Number(raw);
}

function conversationView(c: SyncedConversation): Record<string, unknown> {
  return {
    id: c.id,
    title: c.title,
    autoTitled: c.autoTitled,
    createdAtUtc: c.createdAtUtc,
    updatedAtUtc: c.updatedAtUtc,
    isDeleted: c.isDeleted,
    seq: c.seq,
  };
}

function messageView(conversationId: string, m: SyncedMessage): Record<string, unknown> {
  return { id: m.id, conversationId, role: m.role, content: m.content, ts: m.ts, seq: m.seq };
}

function list(env: Env, items: unknown[]): Reply {
  return json(200, env.state.settings.syncListShape === 'bare' ? items : { items });
}

function liveConversation(user: User, id: string): SyncedConversation | null {
  const c = user.conversations.get(id);
  return c === undefined || c.isDeleted ? null : c;
}

const notFound = (): Reply =>
  json(404, { error: 'not_found', error_description: 'No such conversation.' });

function create(user: User, ctx: Ctx): Reply {
  const body = bodyObject(ctx);
  const id = body['id'];
  const title = body['title'] ?? '';
  if (typeof id !== 'string' || id.trim() === '' || id.length > 200)
    throw new BadRequest('id must be a non-empty text');
  if (typeof title !== 'string') throw new BadRequest('title must be a text');
  const existing = user.conversations.get(id);
  if (existing !== undefined && !existing.isDeleted) return json(200, conversationView(existing));
  const now = new Date().toISOString();
  const c: SyncedConversation = {
    id,
    title,
    autoTitled: true,
    createdAtUtc: now,
    updatedAtUtc: now,
    isDeleted: false,
    seq: nextSeq(user),
    messages: new Map(),
  };
  user.conversations.set(id, c);
  return json(201, conversationView(c));
}

function patch(user: User, ctx: Ctx, id: string): Reply {
  const c = liveConversation(user, id);
  if (c === null) return notFound();
  const body = bodyObject(ctx);
  if (body['title'] !== undefined && typeof body['title'] !== 'string')
    throw new BadRequest('title must be a text');
  if (body['autoTitled'] !== undefined && typeof body['autoTitled'] !== 'boolean')
    throw new BadRequest('autoTitled must be a boolean');
  if (typeof body['title'] === 'string') c.title = body['title'];
  if (typeof body['autoTitled'] === 'boolean') c.autoTitled = body['autoTitled'];
  c.updatedAtUtc = new Date().toISOString();
  c.seq = nextSeq(user);
  return json(200, conversationView(c));
}

function remove(user: User, id: string): Reply {
  const c = user.conversations.get(id);
  if (c === undefined) return notFound();
  if (!c.isDeleted) {
    c.isDeleted = true;
    c.messages.clear();
    c.updatedAtUtc = new Date().toISOString();
    c.seq = nextSeq(user);
  }
  return noContent();
}

function pushMessages(user: User, ctx: Ctx, id: string): Reply {
  const c = liveConversation(user, id);
  if (c === null) return notFound();
  const list = bodyObject(ctx)['messages'];
  if (!Array.isArray(list) || list.length === 0)
    throw new BadRequest('messages must be a non-empty list');
  const checked = list.map((m, i) => {
    if (typeof m !== 'object' || m === null)
      throw new BadRequest(`messages[${i}] must be an object`);
    const e = m as Record<string, unknown>;
    if (typeof e['id'] !== 'string' || e['id'] === '')
      throw new BadRequest(`messages[${i}].id is required`);
    if (typeof e['role'] !== 'string' || !ROLES.includes(e['role']))
      throw new BadRequest(`messages[${i}].role is not a chat role`);
    if (typeof e['content'] !== 'string')
      throw new BadRequest(`messages[${i}].content must be a text`);
    if (e['ts'] !== undefined && typeof e['ts'] !== 'string')
      throw new BadRequest(`messages[${i}].ts must be a text`);
    return {
      id: e['id'],
      role: e['role'],
      content: e['content'],
      ts: (e['ts'] as string | undefined) ?? new Date().toISOString(),
    };
  });
  let changed = false;
  for (const m of checked) {
    const old = c.messages.get(m.id);
    if (old !== undefined && old.role === m.role && old.content === m.content && old.ts === m.ts)
      continue;
    c.messages.set(m.id, { ...m, seq: nextSeq(user) });
    changed = true;
  }
  if (changed) {
    c.updatedAtUtc = new Date().toISOString();
    c.seq = nextSeq(user);
  }
  return json(200, { conversationId: c.id, seq: c.seq, stored: checked.length });
}

export function addConversationRoutes(router: Router, env: Env): void {
  const base = '/api/ai/conversations';
  router
    .add(
      'GET',
      base,
      withUser(env, (user, ctx) => {
        const since = sinceSeq(ctx);
        const items = [...user.conversations.values()]
          .filter((c) => c.seq > since)
          .sort((a, b) => a.seq - b.seq);
        return list(env, items.map(conversationView));
      }),
    )
    .add('POST', base, withUser(env, create))
    .add(
      'PATCH',
      `${base}/:id`,
      withUser(env, (user, ctx, p) => patch(user, ctx, p['id'] ?? '')),
    )
    .add(
      'DELETE',
      `${base}/:id`,
      withUser(env, (user, _ctx, p) => remove(user, p['id'] ?? '')),
    )
    .add(
      'GET',
      `${base}/:id/messages`,
      withUser(env, (user, ctx, p) => {
        const c = liveConversation(user, p['id'] ?? '');
        if (c === null) return notFound();
        const since = sinceSeq(ctx);
        const items = [...c.messages.values()]
          .filter((m) => m.seq > since)
          .sort((a, b) => a.seq - b.seq);
        return list(
          env,
          items.map((m) => messageView(c.id, m)),
        );
      }),
    )
    .add(
      'POST',
      `${base}/:id/messages`,
      withUser(env, (user, ctx, p) => pushMessages(user, ctx, p['id'] ?? '')),
    );
}
