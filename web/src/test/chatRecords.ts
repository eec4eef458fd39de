// Test-only: records of the chat as the tests build them, each field overridable.
import type { Conversation, Message } from '../lib/chatTypes';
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

// An assistant message of conversation "c1" with no figures.
export function testMessage(id: string, fields: Partial<Message> = {}): Message {
  return {
    id,
    convId: 'c1',
    role: 'assistant',
    content: `text ${id}`,
    ts: '2025-03-01T10:00:01.000Z',
    tokensSaved: 0,
    recallCount: 0,
    ...fields,
  };
}
