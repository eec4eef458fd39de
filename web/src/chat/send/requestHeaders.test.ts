import { describe, expect, test } from 'vitest';
import { chatRequestHeaders, type TurnHeaderValues } from './requestHeaders';

const PROXY_AUTH = { 'X-Tarvo-Key': 'tk-1', Authorization: 'Bearer at-1', 'X-Client-Id': 'tvq' };
const base: TurnHeaderValues = {
  budgetLevel: 3,
  clientRequestId: 'req-1',
  conversationId: 'conv-1',
  preserveSystem: false,
  customerType: 'credit',
};

interface Row {
  name: string;
  auth: Record<string, string>;
  values: TurnHeaderValues;
  order: string[][];
}

describe('chatRequestHeaders', () => {
  test.each<Row>([
    {
      name: 'proxy mode with an access token',
      auth: PROXY_AUTH,
      values: base,
      order: [
        ['Content-Type', 'application/json'],
        ['X-Tarvo-Key', 'tk-1'],
        ['Authorization', 'Bearer at-1'],
        ['X-Client-Id', 'tvq'],
        ['X-Tarvo-Budget', '3'],
        ['X-Client-Request-Id', 'req-1'],
        ['X-Tarvo-Conversation-Id', 'conv-1'],
      ],
    },
    {
      name: 'direct mode, pinned knowledge, an API customer',
      auth: { Authorization: 'Bearer sk-own' },
      values: { ...base, budgetLevel: 5, preserveSystem: true, customerType: 'api' as const },
      order: [
        ['Content-Type', 'application/json'],
        ['Authorization', 'Bearer sk-own'],
        ['X-Tarvo-Budget', '5'],
        ['X-Client-Request-Id', 'req-1'],
        ['X-Tarvo-Conversation-Id', 'conv-1'],
        ['X-Tarvo-Preserve-System', '1'],
        ['X-Payment-Method', 'own-key'],
      ],
    },
    {
      name: 'billing settings that could not be read leave out the payment method',
      auth: { Authorization: 'Bearer tk-legacy' },
      values: { ...base, customerType: null, budgetLevel: 9 },
      order: [
        ['Content-Type', 'application/json'],
        ['Authorization', 'Bearer tk-legacy'],
        ['X-Tarvo-Budget', '5'],
        ['X-Client-Request-Id', 'req-1'],
        ['X-Tarvo-Conversation-Id', 'conv-1'],
      ],
    },
    {
      name: 'a later header replaces an earlier one whatever its case',
      auth: { 'content-type': 'text/plain', Authorization: 'Bearer x' },
      values: base,
      order: [
        ['content-type', 'text/plain'],
        ['Authorization', 'Bearer x'],
        ['X-Tarvo-Budget', '3'],
        ['X-Client-Request-Id', 'req-1'],
        ['X-Tarvo-Conversation-Id', 'conv-1'],
      ],
    },
  ])('$name', ({ auth, values, order }) => {
    const headers = chatRequestHeaders(auth, values);
    expect(Object.entries(headers.all)).toEqual(order);
    // The one-shot call adds its own authentication: it gets the headers from the budget on.
    const from = order.findIndex(([name]) => name === 'X-Tarvo-Budget');
    expect(Object.entries(headers.extra)).toEqual(order.slice(from));
  });
});
