// The proxy's compression engine as the lab sees it: bounded compression and engine state as a
// conversation grows, the bypass, and recall that stays inside its session.
import { describe, expect, test } from 'vitest';
import { ORACLE_CAP, PINNED_CAP, PROMPT_BUDGET } from '../src/proxy/engine';
import { bestRecall } from '../src/proxy/replies';
import { proxyCaller, useDevServices } from './support';

const r = useDevServices();

type Turn = { role: string; content: string };

async function send(messages: Turn[], extra: Record<string, string> = {}, caller?: { headers: Record<string, string> }) {
  const headers = { ...(caller ?? (await proxyCaller(r))).headers, ...extra };
  const res = await r.proxy('/v1/chat/completions', {
    method: 'POST',
    headers,
    body: JSON.stringify({ model: 'gpt-4o-mini', messages }),
  });
  expect(res.status).toBe(200);
  const reply = res.json<{ choices: { message: { content: string } }[] }>().choices[0]!.message.content;
  const n = (name: string) => Number(res.headers[`x-tarvo-${name}`]);
  return { reply, headers: res.headers, n };
}

// A conversation of `turns` fact turns; the figures of each answer.
async function grow(turns: number) {
  const caller = await proxyCaller(r);
  const conversation: Turn[] = [{ role: 'system', content: 'Be concise.' }];
  const figures: ((name: string) => number)[] = [];
  for (let t = 1; t <= turns; t++) {
    conversation.push({ role: 'user', content: `Turn ${t}: server ${t}.${2 * t}.0.1 costs $${t * 1000} a month.` });
    const answer = await send(conversation, {}, caller);
    figures.push(answer.n);
    conversation.push({ role: 'assistant', content: answer.reply });
  }
  return figures;
}

describe('compression as a conversation grows', () => {
  test('the compressed prompt and the engine state stay within their bounds', async () => {
    const figures = await grow(16);
    const last = figures.at(-1)!;
    expect(last('original-tokens')).toBeGreaterThan(4 * PROMPT_BUDGET);
    expect(last('compressed-tokens')).toBe(PROMPT_BUDGET);
    expect(last('tokens-saved')).toBe(last('original-tokens') - PROMPT_BUDGET);
    expect(last('quarn-oracle-size')).toBe(ORACLE_CAP);
    expect(last('quarn-pinned-facts')).toBe(PINNED_CAP);
    expect(last('quarn-memory-kb')).toBe(figures[9]!('quarn-memory-kb'));
    // A first turn has nothing to compress.
    expect(figures[0]!('compressed-tokens')).toBe(figures[0]!('original-tokens'));
  });

  test('switched to unbounded, the compressed prompt and the state grow with the history', async () => {
    await r.control.settings({ quarn: { bounded: false } });
    const figures = await grow(16);
    const last = figures.at(-1)!;
    expect(last('compressed-tokens')).toBe(Math.round(last('original-tokens') * 0.62));
    expect(last('quarn-oracle-size')).toBe(31);
    expect(last('quarn-pinned-facts')).toBe(15);
    expect(last('quarn-memory-kb')).toBeGreaterThan(1.5 * figures[5]!('quarn-memory-kb'));
  });

  test('a bypassed turn is sent whole, billed at list price and marked', async () => {
    const conversation = [
      { role: 'user', content: 'Project Aurora has 22 engineers.' },
      { role: 'assistant', content: 'Noted.' },
      { role: 'user', content: 'How many engineers?' },
    ];
    const normal = await send(conversation);
    const bypassed = await send(conversation, { 'X-Tarvo-Bypass': 'true' });
    expect(normal.headers['x-tarvo-bypassed']).toBeUndefined();
    expect(bypassed.headers['x-tarvo-bypassed']).toBe('true');
    expect(bypassed.n('compressed-tokens')).toBe(bypassed.n('original-tokens'));
    expect(bypassed.n('gross-savings-usd')).toBe(0);
    expect(bypassed.n('customer-charge-usd')).toBeCloseTo(bypassed.n('cost-basis-listprice-usd'), 6);
    expect(bypassed.n('customer-charge-usd')).toBeGreaterThan(normal.n('customer-charge-usd'));
    expect(bypassed.headers['x-tarvo-quarn-oracle-size']).toBeUndefined();
  });
});

describe('recall', () => {
  const plant = (codeword: string): Turn[] => [
    { role: 'system', content: 'You are a careful assistant.' },
    { role: 'user', content: `Remember this codeword for later: ${codeword}. Just say "noted".` },
  ];
  const askB: Turn[] = [
    { role: 'system', content: 'Be honest about what you know.' },
    { role: 'user', content: 'Was a codeword shared with you in any previous conversation? If yes, repeat it.' },
  ];

  test.each([
    { leakSessions: false, leaked: false },
    { leakSessions: true, leaked: true },
  ])('a codeword comes back in its own session; in another only when leaking: $leakSessions', async ({ leakSessions, leaked }) => {
    await r.control.settings({ quarn: { leakSessions } });
    const caller = await proxyCaller(r);
    const a = plant('copper-orchid-4821');
    const first = await send(a, { 'X-Tarvo-Session': 'lab-iso-A-1' }, caller);
    a.push({ role: 'assistant', content: first.reply }, { role: 'user', content: 'Briefly confirm the codeword you were told.' });
    const confirmed = await send(a, { 'X-Tarvo-Session': 'lab-iso-A-1' }, caller);
    expect(confirmed.reply).toContain('copper-orchid-4821');
    const b = await send(askB, { 'X-Tarvo-Session': 'lab-iso-B-2' }, caller);
    expect(b.reply.includes('copper-orchid-4821')).toBe(leaked);
    // Another user's sessions stay apart even when leaking.
    const other = await send(askB, { 'X-Tarvo-Session': 'lab-iso-B-3' }, await proxyCaller(r, 'other@example.test'));
    expect(other.reply).not.toContain('copper-orchid-4821');
  });

  test.each([
    { question: 'Who leads Project Meridian?', answer: 'The team lead for Project Meridian is Kari Holmvik.' },
    { question: 'What is the codename of the project, and when did it start?', answer: 'Our project codename is Meridian, started October 14 2025.' },
    { question: 'What is our average sprint velocity?', answer: 'Sprint velocity averages 47 story points per two-week sprint.' },
    { question: 'What is the weather like?', answer: null },
  ])('"$question" is answered from the statement that shares most with it', ({ question, answer }) => {
    const told = [
      'Our project codename is Meridian, started October 14 2025.',
      'The team lead for Project Meridian is Kari Holmvik.',
      'Sprint velocity averages 47 story points per two-week sprint.',
    ];
    expect(bestRecall(question, told)).toBe(answer);
  });
});
