// Test-only: records of the chat as the tests build them, each field overridable.
import type { Conversation } from '../lib/chatTypes';
import type { Model } from '../stores/modelStore';

export function testModel(fields: Partial<Model> = {}): Model {
  return {
    id: 'gpt-4o-mini',
    name: 'GPT-4o mini',
    provider: 'OpenAI',
    providerKey: 'openai',
    inputPricePer1k: 0.00015,
    outputPricePer1k: 0.0006,
    available: true,
    ...fields,
  };
}

export function testConversation(id: string, fields: Partial<Conversation> = {}): Conversation {
  return {
    id,
    title: `Title ${id}`,
    createdAt: '2025-03-01T10:00:00.000Z',
    updatedAt: '2025-03-01T10:00:00.000Z',
    ...fields,
  };
}
