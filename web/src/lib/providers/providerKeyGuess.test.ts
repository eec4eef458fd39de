import { describe, expect, test } from 'vitest';
import { modelFilterMatches } from './modelFilter';
import { keyPrefixOf } from './providerKeyEntry';
import { guessProviderFromKey } from './providerKeyGuess';

describe('guessProviderFromKey', () => {
  test.each([
    { key: 'sk-ant-api03-abcdef', provider: 'anthropic' },
    { key: 'SK-ANT-api03-abcdef', provider: 'anthropic' },
    { key: 'sk-proj-abcdef', provider: 'openai' },
    { key: '   sk-abcdef \n', provider: 'openai' },
    { key: 'AIzaSyD-abcdef', provider: 'google' },
    { key: 'aizaSyD-abcdef', provider: null },
    { key: 'AIZASYD-abcdef', provider: null },
    { key: 'xai-abcdef', provider: 'xai' },
    { key: 'XAI-abcdef', provider: 'xai' },
    { key: 'gsk_abcdef', provider: 'groq' },
    { key: 'Gsk_abcdef', provider: 'groq' },
    { key: 'ant-sk-abcdef', provider: null },
    { key: 'sk_abcdef', provider: null },
    { key: '   ', provider: null },
    { key: '', provider: null },
  ])('"$key" is $provider', ({ key, provider }) => {
    expect(guessProviderFromKey(key)).toBe(provider);
  });
});

test.each([
  { key: 'sk-ant-api03-abcdef', prefix: 'sk-ant-a…' },
  { key: 'short', prefix: 'short…' },
  { key: '', prefix: '…' },
])('keyPrefixOf("$key") is "$prefix"', ({ key, prefix }) => {
  expect(keyPrefixOf(key)).toBe(prefix);
});

test.each([
  { filter: 'all', enabled: true, shown: true },
  { filter: 'all', enabled: false, shown: true },
  { filter: 'active', enabled: true, shown: true },
  { filter: 'active', enabled: false, shown: false },
  { filter: 'disabled', enabled: true, shown: false },
  { filter: 'disabled', enabled: false, shown: true },
  { filter: 'unknown', enabled: false, shown: false },
])('filter $filter shows an enabled=$enabled model: $shown', ({ filter, enabled, shown }) => {
  expect(modelFilterMatches(filter, enabled)).toBe(shown);
});
