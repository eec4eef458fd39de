import { describe, expect, test } from 'vitest';
import type { Conversation, Message } from '../chatTypes';
import { conversationExportText, exportFileName } from './conversationExport';

describe('exportFileName', () => {
  test.each([
    { title: 'Trip plan: Oslo→Bergen', file: 'Trip-plan-Oslo-Bergen.json' },
    { title: '?!…', file: '-.json' },
    { title: '', file: 'conversation.json' },
    { title: '⚡ Quick', file: '-Quick.json' },
  ])('"$title" gives $file', ({ title, file }) => {
    expect(exportFileName(title)).toBe(file);
  });
});

describe('conversationExportText', () => {
  const message: Message = {
    id: 'm1',
    convId: 'c1',
    role: 'assistant',
    content: 'Hello',
    ts: '2026-03-01T10:00:01.000Z',
    tokensSaved: null,
    recallCount: 2,
    modelUsed: 'gpt-4o-mini',
    compressionRatio: undefined,
  };

  test.each([
    {
      name: 'a conversation the automatic title may still change',
      conversation: { id: 'c1', title: 'T', createdAt: 'a', updatedAt: 'b', autoTitled: true },
      keys: ['id', 'title', 'createdAt', 'updatedAt', 'autoTitled'],
    },
    {
      name: 'a conversation without the flag, its fields in another order',
      conversation: { updatedAt: 'b', title: 'T', id: 'c1', createdAt: 'a' } as Conversation,
      keys: ['id', 'title', 'createdAt', 'updatedAt'],
    },
  ])('$name: keys in order, absent fields left out, indented by two', ({ conversation, keys }) => {
    const text = conversationExportText(conversation, [message], new Date(Date.UTC(2026, 2, 2, 8, 30)));
    const parsed = JSON.parse(text) as Record<string, Record<string, unknown>>;
    expect(Object.keys(parsed)).toEqual(['conversation', 'messages', 'exportedAt']);
    expect(Object.keys(parsed.conversation!)).toEqual(keys);
    expect(parsed.exportedAt).toBe('2026-03-02T08:30:00.000Z');
    expect((parsed.messages as unknown as Record<string, unknown>[])[0]).toEqual({
      id: 'm1', convId: 'c1', role: 'assistant', content: 'Hello', ts: '2026-03-01T10:00:01.000Z',
      tokensSaved: null, recallCount: 2, modelUsed: 'gpt-4o-mini',
    });
    expect(text.split('\n').slice(0, 3)).toEqual(['{', '  "conversation": {', '    "id": "c1",']);
  });
});
