// The automatic conversation title: once a conversation has exactly five user messages and the
// user has not named it, the proxy is asked for a short title of its last turns.
import { chatCompletion } from '../../lib/chat/api';
import type { ChatMessage } from '../../lib/chat/completionAdapters';
import type { Message } from '../../lib/chatTypes';
import { getCredential } from '../../lib/auth/credentials';
import { DEFAULT_TARVO_ENDPOINT } from '../../lib/portalAddress';
import { useChatStore } from '../../stores/chatStore';
import { useSettingsStore } from '../../stores/settingsStore';

export const AUTO_TITLE_USER_TURNS = 5;
export const TITLE_MODEL = 'gpt-4o-mini';
const TITLE_TURNS = 4;
const TITLE_TURN_CHARS = 400;
const TITLE_MAX_WORDS = 8;
const TITLE_MAX_CHARS = 60;

const TITLE_INSTRUCTION = [
  'You will read the last few turns of a chat conversation and return a short, descriptive title for it.',
  '',
  'Rules:',
  '- 3 to 5 words maximum',
  '- No quotes, no punctuation at the end',
  '- Match the language the USER writes in (Norwegian → Norwegian title, English → English title)',
  '- Capture the actual topic, not generic words like "Chat" or "Question"',
  '- Return ONLY the title, nothing else',
].join('\n');

const TITLE_REQUEST = 'Now write the title for this conversation. Reply with the title only.';

const firstChars = (text: string, count: number) => Array.from(text).slice(0, count).join('');

export function buildTitleMessages(messages: readonly Message[]): ChatMessage[] {
  return [
    { role: 'system', content: TITLE_INSTRUCTION },
    ...messages.slice(-TITLE_TURNS).map(
      (m): ChatMessage => ({
        role: m.role === 'assistant' ? 'assistant' : 'user',
        content: firstChars(m.content, TITLE_TURN_CHARS),
      }),
    ),
    { role: 'user', content: TITLE_REQUEST },
  ];
}

// The model's title without quotes, a "Title:" lead or closing punctuation, at most 8 words and
// 60 characters.
export function cleanTitle(text: string): string {
  let title = text.trim();
  title = title.replace(/^["'`]+|["'`]+$/g, '').trim();
  title = title.replace(/^title:\s*/i, '').trim();
  title = title.replace(/[.!?]+$/, '').trim();
  const words = title.split(/\s+/).filter((w) => w !== '');
  if (words.length > TITLE_MAX_WORDS) title = words.slice(0, TITLE_MAX_WORDS).join(' ');
  if (Array.from(title).length > TITLE_MAX_CHARS) title = firstChars(title, TITLE_MAX_CHARS);
  return title;
}

async function proxyKey(): Promise<string | null> {
  const inStore = useSettingsStore.getState().tarvoApiKey;
  if (inStore !== '') return inStore;
  try {
    return (await getCredential('TARVO_API_KEY')) || null;
  } catch {
    return null;
  }
}

// A title for the messages, asked of the proxy in every routing mode; null when there is none.
export async function generateTitle(messages: readonly Message[]): Promise<string | null> {
  if (messages.length === 0) return null;
  try {
    const endpoint = useSettingsStore.getState().tarvoEndpoint;
    const key = await proxyKey();
    if (key === null) return null;
    const result = await chatCompletion(
      endpoint === '' ? DEFAULT_TARVO_ENDPOINT : endpoint,
      key,
      buildTitleMessages(messages),
      TITLE_MODEL,
    );
    if (result.status < 200 || result.status > 299) return null;
    const content = result.data.choices?.[0]?.message?.content;
    const title = cleanTitle(typeof content === 'string' ? content : '');
    return Array.from(title).length < 2 ? null : title;
  } catch (error) {
    const reason = error instanceof Error ? error.message : error;
    console.warn('[InputBar] title generation failed:', reason);
    return null;
  }
}

const userTurns = (messages: readonly Message[], convId: string) =>
  messages.filter((m) => m.convId === convId && m.role === 'user').length;

// Run after every finished answer; titles the conversation at exactly five user messages.
export async function maybeAutoTitle(convId: string): Promise<void> {
  const chat = () => useChatStore.getState();
  const before = chat().conversations.find((c) => c.id === convId);
  if (!before || before.autoTitled === false) return;
  if (userTurns(chat().messages, convId) !== AUTO_TITLE_USER_TURNS) return;
  const title = await generateTitle(chat().messages.filter((m) => m.convId === convId));
  if (title === null) return;
  const now = chat().conversations.find((c) => c.id === convId);
  if (!now || now.autoTitled === false) return;
  if (now.title !== title) chat().setAutoTitle(convId, title);
}
