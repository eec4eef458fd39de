// The stand-in proxy's "model": a deterministic reply in the language of the prompt (Norwegian or
// English) that exercises the chat's renderer: headings, bold text, a fenced code block, inline
// and display mathematics, and characters outside ASCII. The same conversation always gets the
// same answer. A request for a conversation title gets a short title instead.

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

export function generateReply(messages: ChatMessage[]): string {
  const users = messages.filter((m) => m.role === 'user');
  const last = users[users.length - 1]?.content ?? '';
  if (last.trim() === TITLE_REQUEST) return titleFor(messages);

  const turn = users.length;
  const quoted = oneLine(last, 80);
  const words = (last.match(/\S+/g) ?? []).length;
  const fence = '```';
  if (isNorwegian(last)) {
    return [
      '## Svar fra den lokale proxyen',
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
    '## Answer from the local proxy',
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
