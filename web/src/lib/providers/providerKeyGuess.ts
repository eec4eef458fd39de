// Which provider a pasted key belongs to, by the key formats the vendors publish, and the
// providers' names where the portal gives none.

export const PROVIDER_LABELS: Readonly<Record<string, string>> = {
  openai: 'OpenAI',
  anthropic: 'Anthropic',
  google: 'Google',
  xai: 'xAI',
  groq: 'Groq',
  cohere: 'Cohere',
};

// In the order they are tested: Anthropic's prefix begins with OpenAI's, so it comes first.
// Google's keys are compared as typed, every other prefix in any capitalisation. Cohere publishes
// no key prefix, so no key is taken for Cohere's.
const PREFIXES: readonly { provider: string; prefix: string; exactCase: boolean }[] = [
  { provider: 'anthropic', prefix: 'sk-ant-', exactCase: false },
  { provider: 'openai', prefix: 'sk-', exactCase: false },
  { provider: 'google', prefix: 'AIza', exactCase: true },
  { provider: 'xai', prefix: 'xai-', exactCase: false },
  { provider: 'groq', prefix: 'gsk_', exactCase: false },
];

export function guessProviderFromKey(text: string): string | null {
  const key = text.trim();
  if (key === '') return null;
  const lower = key.toLowerCase();
  for (const { provider, prefix, exactCase } of PREFIXES) {
    if (exactCase ? key.startsWith(prefix) : lower.startsWith(prefix)) return provider;
  }
  return null;
}

export function providerLabel(provider: string): string {
  return PROVIDER_LABELS[provider] ?? provider;
}
