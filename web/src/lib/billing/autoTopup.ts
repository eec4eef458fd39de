// The auto top-up switch at the portal ("/api/me/autotopup"): its reading and its save. A save the
// portal did not take for a passing reason (5xx, 408, 429, no answer) is queued in the outbox,
// where a newer change replaces an older one. Each user action carries one Idempotency-Key, on
// the direct request and on every retry of the queued one, so the portal applies it once.
import { booleanOr, isFiniteNumber, isJsonObject } from '../account/account';
import {
  NO_TOKEN,
  accountPortalRead,
  accountPortalRequest,
  isSuccessStatus,
  jsonOrUndefined,
} from '../account/accountPortal';
import { enqueueOutbox, type OutboxRequest } from '../sync/outbox';
import { newOutboxId } from '../sync/outboxId';

export const AUTOTOPUP_PATH = '/api/me/autotopup';

export interface AutoTopupInfo {
  enabled: boolean;
  triggerUsd: number;
  lastPurchaseUsd: number | null;
}

export interface AutoTopupSaveResult {
  ok: boolean;
  // The HTTP status, 0 when no answer came.
  status: number;
  // The reply's code, "no_token" or "network_queued".
  error?: string;
  message?: string;
}

export function readAutoTopup(reply: Record<string, unknown>): AutoTopupInfo {
  const trigger = reply.trigger_usd ?? reply.TriggerUsd;
  const last = reply.last_purchase_usd ?? reply.LastPurchaseUsd;
  return {
    enabled: booleanOr(reply.enabled ?? reply.Enabled, false),
    triggerUsd: isFiniteNumber(trigger) ? trigger : 0,
    lastPurchaseUsd: isFiniteNumber(last) ? last : null,
  };
}

export async function fetchAutoTopup(): Promise<AutoTopupInfo | null> {
  const reply = await accountPortalRead(AUTOTOPUP_PATH, 'autoTopup');
  return isJsonObject(reply) ? readAutoTopup(reply) : null;
}

// A fresh key for one user action; pass the same key again only to repeat that action.
export function newAutoTopupKey(): string {
  return newOutboxId();
}

function queuedChange(enabled: boolean): OutboxRequest {
  return { endpoint: AUTOTOPUP_PATH, method: 'PUT', body: { enabled }, kind: 'autotopup', dedupeKey: 'autotopup' };
}

function textOf(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function isPassingFailure(status: number): boolean {
  return status >= 500 || status === 408 || status === 429;
}

export async function saveAutoTopup(
  enabled: boolean,
  idempotencyKey: string = newAutoTopupKey(),
): Promise<AutoTopupSaveResult> {
  let reply;
  try {
    reply = await accountPortalRequest('PUT', AUTOTOPUP_PATH, { enabled }, { 'Idempotency-Key': idempotencyKey });
  } catch {
    console.warn('[autoTopup] PUT threw, queueing for retry');
    await enqueueOutbox(queuedChange(enabled), idempotencyKey);
    return { ok: false, status: 0, error: 'network_queued' };
  }
  if (reply === NO_TOKEN) return { ok: false, status: 0, error: 'no_token' };
  if (isSuccessStatus(reply.status)) return { ok: true, status: reply.status };

  const parsed = jsonOrUndefined(reply.body);
  const fields = isJsonObject(parsed) ? parsed : {};
  const error = textOf(fields.error) ?? textOf(fields.Error);
  const message = textOf(fields.message) ?? textOf(fields.Message);
  console.warn(
    '[autoTopup] PUT failed',
    reply.status,
    error ?? '',
    message ?? '',
    reply.body.slice(0, 200),
  );
  if (isPassingFailure(reply.status)) await enqueueOutbox(queuedChange(enabled), idempotencyKey);
  const result: AutoTopupSaveResult = { ok: false, status: reply.status };
  if (error !== undefined) result.error = error;
  if (message !== undefined) result.message = message;
  return result;
}
