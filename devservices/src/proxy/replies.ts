// The stand-in proxy's "model": a deterministic reply in the language of the prompt (Norwegian or
// English) that exercises the chat's renderer: headings, bold text, a fenced code block, inline
// and display mathematics, and characters outside ASCII. The same conversation always gets the
// same answer. A request for a conversation title gets a short title instead.
import { BadRequest } from '../http';

export interface ChatMessage {
  role: string;
  content: string;
}

export const TITLE_REQUEST =
  'Now write the title for this conversation. Reply with the title only.';

const NORWEGIAN_WORDS = new Set([
  'jeg',
  'ikke',
  'hva',
  'hvordan',
  'hvorfor',
  'hvem',
  'hvor',
  'og',
  'er',
  'det',
  'på',
  'med',
  'kan',
  'du',
  'meg',
  'deg',
  'skal',
  'noe',
  'dette',
  'være',
  'fra',
  'har',
  'vil',
  'blir',
  'også',
  'eller',
]);

export function isNorwegian(text: string): boolean {
  if (/[æøåÆØÅ]/.test(text)) return true;
  const words = text.toLowerCase().match(/[a-zæøå]+/g) ?? [];
  return words.filter((w) => NORWEGIAN_WORDS.has(w)).length >= 2;
}

/** The text of a message content: a text, or the text parts of a list of parts. */
export function contentText(content: unknown): string {
  if (typeof content === 'string') return content;
  if (Array.isArray(content)) {
    return content
      .map((p) =>
        typeof p === 'object' && p !== null && typeof (p as { text?: unknown }).text === 'string'
          ? (p as { text: string }).text
          : '',
      )
      .join('');
  }
  return '';
}

function oneLine(text: string, max: number): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length > max ? `${flat.slice(0, max - 1)}…` : flat;
}

function titleFor(messages: ChatMessage[]): string {
  const firstUser = messages.find((m) => m.role === 'user' && m.content !== TITLE_REQUEST);
  const words = (firstUser?.content ?? '')
    .replace(/[^\p{L}\p{N}\s-]/gu, ' ')
    .split(/\s+/)
    .filter((w) => w !== '');
  if (words.length === 0)
    return isNorwegian(firstUser?.content ?? '') ? 'Ny samtale' : 'New conversation';
  const title = words.slice(0, 4).join(' ');
  return title.charAt(0).toUpperCase() + title.slice(1);
}

const STOP_WORDS = new Set(
  ('the and are was were for with that this about from have has into its any all just one what who ' +
    'when where which how does did our your you can give tell told say there their them they his her ' +
    'also than then but not yes our briefly').split(' '),
);

// The words of a text that carry meaning: numbers of any length and words of three letters or
// more, lower-cased, a plural "s" dropped.
function meaningfulWords(text: string): Set<string> {
  const words = new Set<string>();
  for (const raw of text.toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? []) {
    if (/^\d+$/.test(raw)) {
      words.add(raw);
      continue;
    }
    if (raw.length < 3 || STOP_WORDS.has(raw)) continue;
    words.add(raw.length > 3 && raw.endsWith('s') ? raw.slice(0, -1) : raw);
  }
  return words;
}

/**
 * The earlier statement that answers a question best: the most words in common, the latest on a
 * tie; null when nothing shares a word with it.
 */
export function bestRecall(question: string, candidates: readonly string[]): string | null {
  const asked = meaningfulWords(question);
  let best: string | null = null;
  let bestScore = 0;
  for (const candidate of candidates) {
    let score = 0;
    for (const word of meaningfulWords(candidate)) if (asked.has(word)) score += 1;
    if (score > 0 && score >= bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  return best;
}

export function isRecallQuestion(text: string): boolean {
  return text.includes('?') || /\b(confirm|recall|remind)\b/i.test(text);
}

/** Who answers: the stand-in proxy, or the stand-in model provider of own keys. */
export type ReplySource = 'proxy' | 'provider';

/**
 * The answer to a conversation. A question that an earlier statement of the conversation (or one
 * the engine remembers, `remembered`) answers is answered with that statement; anything else gets
 * the fixed answer, which names who gave it (`source`).
 */
export function generateReply(
  messages: ChatMessage[],
  { source = 'proxy', remembered = [] }: { source?: ReplySource; remembered?: readonly string[] } = {},
): string {
  const users = messages.filter((m) => m.role === 'user');
  const last = users[users.length - 1]?.content ?? '';
  if (last.trim() === TITLE_REQUEST) return titleFor(messages);

  if (isRecallQuestion(last)) {
    const told = users.slice(0, -1).map((m) => m.content).filter((t) => !isRecallQuestion(t));
    const recalled = bestRecall(last, [...remembered, ...told]);
    if (recalled !== null) {
      return isNorwegian(last)
        ? `Fra tidligere i samtalen: «${oneLine(recalled, 400)}»`
        : `From earlier in our conversation: “${oneLine(recalled, 400)}”`;
    }
  }

  const turn = users.length;
  const quoted = oneLine(last, 80);
  const words = (last.match(/\S+/g) ?? []).length;
  const fence = '```';
  if (isNorwegian(last)) {
    return [
      source === 'proxy' ? '## Svar fra den lokale proxyen' : '## Svar fra den lokale leverandøren',
      '',
      `Du spurte: **«${quoted}»**`,
      '',
      'Dette svaret kommer fra en fast svargenerator, så det samme spørsmålet gir alltid det samme svaret. Det viser det chatten kan gjengi:',
      '',
      '### En kodeblokk',
      '',
      `${fence}ts`,
      'function leggSammen(a: number, b: number): number {',
      '  return a + b;',
      '}',
      fence,
      '',
      '### En formel',
      '',
      'Pytagoras: \\(a^2 + b^2 = c^2\\), og som egen linje:',
      '',
      '$$E = mc^2$$',
      '',
      `**Oppsummert:** ${words} ord i meldingen din, tur ${turn} i samtalen — ingenting ble sendt til noen modell. Blåbærsyltetøy ✓`,
    ].join('\n');
  }
  return [
    source === 'proxy' ? '## Answer from the local proxy' : '## Answer from the local provider',
    '',
    `You asked: **“${quoted}”**`,
    '',
    'This reply comes from a fixed reply generator, so the same question always gets the same answer. It shows what the chat can render:',
    '',
    '### A code block',
    '',
    `${fence}ts`,
    'function add(a: number, b: number): number {',
    '  return a + b;',
    '}',
    fence,
    '',
    '### A formula',
    '',
    'Pythagoras: \\(a^2 + b^2 = c^2\\), and on a line of its own:',
    '',
    '$$E = mc^2$$',
    '',
    `**In short:** ${words} words in your message, turn ${turn} of the conversation — nothing was sent to any model. Café ✓`,
  ].join('\n');
}

/** Rough token count, a quarter of the characters. */
export function estimateTokens(text: string): number {
  return Math.ceil(text.length / 4);
}

/**
 * The `messages` of a chat request, each with its text: refused with a reason when the list is
 * empty or a message is not an object with one of `roles` and a text or a list of parts.
 */
export function parseChatMessages(body: Record<string, unknown>, roles: readonly string[]): ChatMessage[] {
  const list = body['messages'];
  if (!Array.isArray(list) || list.length === 0)
    throw new BadRequest('messages must be a non-empty list');
  return list.map((m, i) => {
    if (typeof m !== 'object' || m === null)
      throw new BadRequest(`messages[${i}] must be an object`);
    const { role, content } = m as { role?: unknown; content?: unknown };
    if (typeof role !== 'string' || !roles.includes(role)) {
      throw new BadRequest(`messages[${i}].role is not a chat role`);
    }
    if (typeof content !== 'string' && !Array.isArray(content)) {
      throw new BadRequest(`messages[${i}].content must be a text or a list of parts`);
    }
    return { role, content: contentText(content) };
  });
}
