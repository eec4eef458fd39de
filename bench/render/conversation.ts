// A deterministic mixed conversation for the rendering benchmark: short questions, and answers
// with prose, headings, bold, inline and display formulas, code blocks, tool cards, engine marker
// lines and the odd very long answer. Same seed, same conversation.
import type { Message } from '../../web/src/lib/chatTypes';

function random(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS =
  'the model token budget proxy answer memory recall compression turn context window prompt cost latency cache vector index query result provider stream chunk header billing savings trust source request route engine'.split(
    ' ',
  );

const FORMULAS = [
  'E = mc^2',
  '\\frac{a+b}{c}',
  '\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}',
  '\\sqrt{x^2 + y^2}',
  '\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}',
  '\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}',
  '\\alpha \\le \\beta',
];

const CODE = [
  ['ts', 'export function add(a: number, b: number): number {\n  return a + b;\n}'],
  ['python', 'def fib(n):\n    a, b = 0, 1\n    for _ in range(n):\n        a, b = b, a + b\n    return a'],
  ['bash', 'npm install\nnpm run build -- --mode production'],
  ['sql', 'SELECT id, title FROM conversations\nWHERE updated_at > $1\nORDER BY updated_at DESC\nLIMIT 50;'],
  ['', 'plain preformatted text\n  with indentation'],
] as const;

export function mixedConversation(count: number, seed = 1): Message[] {
  const convId = `bench-${seed}`;
  const next = random(seed);
  const pick = <T,>(items: readonly T[]): T => items[Math.floor(next() * items.length)] as T;
  const sentence = (words: number) => {
    const parts = Array.from({ length: words }, () => pick(WORDS));
    if (next() < 0.3) parts[Math.floor(next() * parts.length)] = `**${pick(WORDS)}**`;
    if (next() < 0.15) parts.push(`\\(${pick(FORMULAS)}\\)`);
    if (next() < 0.1) parts.push('costs $5 and $10');
    const text = parts.join(' ');
    return `${text.charAt(0).toUpperCase()}${text.slice(1)}.`;
  };
  const paragraph = () => Array.from({ length: 1 + Math.floor(next() * 4) }, () => sentence(6 + Math.floor(next() * 14))).join(' ');

  const messages: Message[] = [];
  const start = Date.UTC(2026, 0, 1);
  for (let i = 0; i < count; ++i) {
    const user = i % 2 === 0;
    let content: string;
    if (user) {
      content = sentence(4 + Math.floor(next() * 16));
      if (next() < 0.1) content += `\n\n${paragraph()}`;
    } else {
      const blocks: string[] = [];
      if (next() < 0.2) blocks.push('[CTX] turn context restored');
      const parts = 1 + Math.floor(next() * (next() < 0.05 ? 14 : 4));
      for (let p = 0; p < parts; ++p) {
        const kind = next();
        if (kind < 0.12) blocks.push(`${'#'.repeat(1 + Math.floor(next() * 3))} ${sentence(3)}`);
        else if (kind < 0.3) {
          const [language, body] = pick(CODE);
          blocks.push(`\`\`\`${language}\n${body}\n\`\`\``);
        } else if (kind < 0.36) blocks.push(`$$${pick(FORMULAS)}$$`);
        else if (kind < 0.41) {
          const failed = next() < 0.3;
          const body = JSON.stringify({ args: { query: sentence(5) }, output: failed ? 'timeout' : { hits: 3 } });
          blocks.push(`\`\`\`tool:search${failed ? ':error' : ''}\n${body}\n\`\`\``);
        } else blocks.push(paragraph());
      }
      content = blocks.join('\n\n');
    }
    messages.push({
      id: `${convId}-${i}`,
      convId,
      role: user ? 'user' : 'assistant',
      content,
      ts: new Date(start + i * 60_000).toISOString(),
      tokensSaved: 0,
      recallCount: 0,
    });
  }
  return messages;
}

// A short conversation that shows every construct once, for looking at the design.
export function showcaseConversation(): Message[] {
  const answer = [
    '[CTX] turn 2',
    '## Compound interest',
    'With a yearly rate \\(r\\) and \\(n\\) compounding periods, a deposit \\(P\\) grows to',
    '$$A = P\\left(1 + \\frac{r}{n}\\right)^{nt}$$',
    'So **$1,000 at 5 %** for 10 years, compounded monthly, ends near $1,647. A single $ sign never starts a formula.',
    '### In code',
    '```ts\nexport function compound(p: number, r: number, n: number, t: number): number {\n  return p * (1 + r / n) ** (n * t);\n}\n```',
    '```tool:calculator\n{"args":{"expression":"1000*(1+0.05/12)^(120)"},"output":"1647.01"}\n```',
    '```tool:fetch_rates:error\n{"args":{"currency":"NOK"},"output":"upstream timed out after 20 s"}\n```',
    'A formula that cannot be typeset keeps its source: \\(\\frac{1}{\\).',
  ].join('\n\n');
  const base = { convId: 'demo', ts: '2026-01-01T10:00:00Z', tokensSaved: 0, recallCount: 0 };
  return [
    { ...base, id: 'd1', role: 'user', content: 'How does compound interest work? Show the formula and some code.' },
    { ...base, id: 'd2', role: 'assistant', content: answer },
    { ...base, id: 'd3', role: 'user', content: 'Thanks — and <img src=x onerror=alert(1)> stays text, right?' },
    { ...base, id: 'd4', role: 'assistant', content: '' },
  ];
}

// The answer the typing benchmark streams: the conversation generator's answers (or with `prose`
// its questions, without formulas) joined, cut into fragments of up to five visible characters, as
// the proxy sends them. The stream floor page appends the same fragments.
export function streamedAnswerFragments(prose: boolean): string[] {
  const text = `${mixedConversation(600, 7)
    .filter((m) => (m.role === 'assistant') !== prose)
    .map((m) => (prose ? m.content.replace(/\\\(.*?\\\)/g, '') : m.content))
    .join('\n\n')}\n\n`;
  return text.match(/\s*\S{1,5}|\s+$/g) ?? [];
}
