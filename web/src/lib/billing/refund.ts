// The refund of the whole unspent purchased balance ("/api/refund/request"). Sent once per call
// and never queued: money is involved, so a failure goes back to the user, who may try again.
import { isFiniteNumber, isJsonObject } from '../account/account';
import { NO_TOKEN, accountPortalRequest, isSuccessStatus, jsonOrUndefined } from '../account/accountPortal';

export const REFUND_PATH = '/api/refund/request';

export type RefundErrorCode = 'unauthenticated' | 'endpoint_missing' | 'expired' | 'used' | 'server' | 'network';

export type RefundResult =
  | { ok: true; amountUsd: number; refundId: string }
  | { ok: false; code: RefundErrorCode; message?: string };

const STATUS_CODES: Readonly<Record<number, RefundErrorCode>> = { 404: 'endpoint_missing', 410: 'expired', 409: 'used' };

export async function requestRefund(): Promise<RefundResult> {
  let reply;
  try {
    reply = await accountPortalRequest('POST', REFUND_PATH, {});
  } catch (error) {
    return { ok: false, code: 'network', message: error instanceof Error ? error.message : String(error) };
  }
  if (reply === NO_TOKEN) return { ok: false, code: 'unauthenticated' };
  const known = STATUS_CODES[reply.status];
  if (known) return { ok: false, code: known };
  if (!isSuccessStatus(reply.status)) return { ok: false, code: 'server', message: `HTTP ${reply.status}` };
  const parsed = jsonOrUndefined(reply.body);
  if (parsed === undefined) return { ok: false, code: 'network', message: 'the reply is not JSON' };
  const fields = isJsonObject(parsed) ? parsed : {};
  const amount = fields.amount_usd ?? fields.AmountUsd;
  const id = fields.refund_id ?? fields.RefundId;
  return {
    ok: true,
    amountUsd: isFiniteNumber(amount) ? amount : 0,
    refundId: typeof id === 'string' ? id : isFiniteNumber(id) ? String(id) : '',
  };
}
