// The catalogue and one-shot chat in the forms the interface reads them: key patterns it compiles
// for provider detection, the allowed-models answer with plain ids, and a one-shot chat carrying
// tool definitions.
import { describe, expect, test } from 'vitest';
import { bearer, proxyCaller, useDevServices } from './support';

const r = useDevServices();

interface Provider {
  id: string;
  api_key_regex?: string;
  api_key_prefix?: string;
}

describe('the catalogue for provider detection', () => {
  test.each([
    { key: `sk-${'a'.repeat(24)}`, provider: 'openai' },
    { key: `sk-proj-${'b'.repeat(24)}`, provider: 'openai' },
    { key: `sk-ant-${'c'.repeat(24)}`, provider: 'anthropic' },
  ])('the key patterns attribute $key to $provider alone', async ({ key, provider }) => {
    const body = (await r.portal('/api/catalog/v1/bootstrap?app=tvq')).json<{
      providers: Provider[];
    }>();
    const matching = body.providers
      .filter((p) => p.api_key_regex !== undefined && new RegExp(p.api_key_regex).test(key))
      .map((p) => p.id);
    expect(matching).toEqual([provider]);
  });
});

describe('allowed models as plain ids', () => {
  test('lists the usable models only, with the filter name', async () => {
    await r.control.settings({ allowedModelsShape: 'strings' });
    const t = (await r.control.tokens()).access_token;
    const res = await r.portal('/api/me/allowed-models?app=tvq', { headers: bearer(t) });
    const body = res.json<{ models: unknown[]; filtered_by: string }>();
    expect(body.models.every((m) => typeof m === 'string')).toBe(true);
    expect(body.models).toContain('gpt-4o-mini');
    expect(body.models).not.toContain('gpt-3.5-turbo');
    expect(body.filtered_by).toBe('customer_type:credit');
  });
});

describe('one-shot chat', () => {
  test('tool definitions with tool_choice "auto" are accepted', async () => {
    const { headers } = await proxyCaller(r);
    const res = await r.proxy('/v1/chat/completions', {
      method: 'POST',
      headers,
      body: JSON.stringify({
        model: 'gpt-4o-mini',
        messages: [{ role: 'user', content: 'Hello' }],
        tools: [{ type: 'function', function: { name: 'lookup', parameters: { type: 'object' } } }],
        tool_choice: 'auto',
      }),
    });
    expect(res.status).toBe(200);
    expect(
      res.json<{ choices: { message: { content: string } }[] }>().choices[0]?.message.content,
    ).not.toBe('');
  });
});
