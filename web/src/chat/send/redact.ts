// Keeps keys and tokens out of what the chat writes: console lines are scrubbed of anything that
// looks like a secret (provider error bodies echo masked keys such as "sk-ab***wxyz"), and answer
// texts, which are stored and synced, never carry the secrets of the request that produced them.
import { scrubSecrets } from '../../lib/auth/authProtocol';

const REDACTED = '[redacted]';
const KEY_LIKE = /\b(?:sk|pk|rk)-[^\s"',;}]*/gi;
const WORD = /[^\s"',;}]+/g;

export function redactForLog(text: string, known: readonly string[] = []): string {
  return scrubSecrets(text, known)
    .replace(KEY_LIKE, REDACTED)
    .replace(WORD, (word) => (word.includes('***') ? REDACTED : word));
}

// The secrets a request carries: its key and every bearer value and proxy key among its headers.
export function secretsOf(key: string, headers: Readonly<Record<string, string>>): string[] {
  const found = [key];
  for (const [name, value] of Object.entries(headers)) {
    const lower = name.toLowerCase();
    if (lower === 'authorization') found.push(value.replace(/^Bearer\s+/i, ''));
    if (lower === 'x-tarvo-key') found.push(value);
  }
  return found.filter((s) => s !== '');
}
