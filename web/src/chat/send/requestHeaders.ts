// The request headers of one chat message, in the order they are put together. A later header
// replaces an earlier one of the same name, whatever the case of the names.
import { mergeHeaders } from '../../lib/transport';

export interface TurnHeaderValues {
  budgetLevel: number;
  // A new random UUID for each send.
  clientRequestId: string;
  conversationId: string;
  // Pinned knowledge is in the prompt: the proxy keeps that system message whole.
  preserveSystem: boolean;
  // The billing settings' customer type, or null when they could not be read.
  customerType: 'api' | 'credit' | null;
}

export interface ChatRequestHeaders {
  // Everything, for the streamed request.
  all: Record<string, string>;
  // From "X-Tarvo-Budget" on: what the one-shot call adds to its own authentication.
  extra: Record<string, string>;
}

// A level from 1 to 5 as a decimal text.
function budgetText(level: number): string {
  if (!Number.isFinite(level)) return '3';
  return String(Math.min(5, Math.max(1, Math.round(level))));
}

// `auth` is the proxy's headers for the proxy key in proxy mode, or the provider key as bearer.
export function chatRequestHeaders(
  auth: Readonly<Record<string, string>>,
  values: TurnHeaderValues,
): ChatRequestHeaders {
  const extra: Record<string, string> = {
    'X-Tarvo-Budget': budgetText(values.budgetLevel),
    'X-Client-Request-Id': values.clientRequestId,
    'X-Tarvo-Conversation-Id': values.conversationId,
  };
  if (values.preserveSystem) extra['X-Tarvo-Preserve-System'] = '1';
  if (values.customerType === 'api') extra['X-Payment-Method'] = 'own-key';
  return {
    all: mergeHeaders({ 'Content-Type': 'application/json' }, auth, extra),
    extra,
  };
}
