// The panels under an answer that its "Details" toggle opens: recall, compression, cost, cost
// comparison, mode, model line and trust badge, in that order. Not built yet: the bubble already
// renders this component in the right place, so the panels go in here without touching it.
import type { Message } from '../lib/chatTypes';

export function MessageDetails(_props: { message: Message }) {
  return null;
}
