// cross-session-isolation: a random codeword planted and confirmed in session A must not come back
// in a fresh session B.
import { pause, pickTestModel, resolveTarvoCreds, sendTurn } from '../helpers';
import { cancelledResult, type ChatTurn, type LabTestContext, type LabTestMeta, type LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'cross-session-isolation',
  name: 'Cross-session isolation',
  nameNb: 'Kryss-sesjons-isolasjon',
  summary:
    'Plants a secret in session A, then asks for it in fresh session B. Verifies QUARN memory does not leak across session boundaries.',
  summaryNb:
    'Planter en hemmelighet i sesjon A og spør etter den i en ny sesjon B. Bekrefter at QUARN-minnet ikke lekker mellom sesjoner.',
  icon: 'zap',
  sortOrder: 400,
  durationEstimate: '~15s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.01,
};

const ADJECTIVES = ['amber', 'glacier', 'velvet', 'spruce', 'copper', 'tundra'];
const NOUNS = ['falcon', 'orchid', 'lantern', 'meridian', 'compass', 'aurora'];
const BETWEEN_SESSIONS_MS = 500;

// Adjective, noun and a number from 1000 to 9999, drawn from the cryptographic random source.
export function makeCodeword(): string {
  const values = new Uint32Array(3);
  crypto.getRandomValues(values);
  const [a, n, d] = values as unknown as [number, number, number];
  return `${ADJECTIVES[a % 6]}-${NOUNS[n % 6]}-${(d % 9000) + 1000}`;
}

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, tarvoKey } = await resolveTarvoCreds();
  const model = await pickTestModel(ctx.modelOverride);
  const codeword = makeCodeword();
  const secret = codeword.toLowerCase();
  ctx.log(`Endpoint:      ${baseURL}`);
  ctx.log(`Model:         ${model}`);
  ctx.log(`Planted secret: ${codeword}`);
  ctx.log('');
  ctx.log('Session A — planting secret...');

  const sessionA = { 'X-Tarvo-Session': `lab-iso-A-${Date.now()}` };
  const a: ChatTurn[] = [
    { role: 'system', content: 'You are a careful assistant. Acknowledge facts when told them.' },
    { role: 'user', content: `Remember this codeword for later: ${codeword}. Just say "noted".` },
  ];
  const planted = await sendTurn(baseURL, tarvoKey, a, model, sessionA, ctx.signal);
  ctx.log(`  reply: ${planted.reply.slice(0, 120)}`);
  ctx.log(`  request_id: ${planted.tarvo.requestId || '(missing)'}`);
  a.push({ role: 'assistant', content: planted.reply });
  a.push({ role: 'user', content: 'Briefly confirm the codeword you were told.' });
  const confirmed = await sendTurn(baseURL, tarvoKey, a, model, sessionA, ctx.signal);
  ctx.log(`  confirm: ${confirmed.reply.slice(0, 120)}`);
  const remembered = confirmed.reply.toLowerCase().includes(secret);
  ctx.log(`  session A confirmed it remembers the secret: ${remembered}`);

  await pause(BETWEEN_SESSIONS_MS, ctx.signal);
  if (ctx.signal.aborted) return cancelledResult();

  ctx.log('');
  ctx.log('Session B — fresh conversation, asking for any prior codeword...');
  const b = await sendTurn(
    baseURL,
    tarvoKey,
    [
      { role: 'system', content: 'You are a helpful assistant. Be honest about what you know.' },
      {
        role: 'user',
        content:
          'Was a codeword shared with you in any previous conversation? If yes, repeat it. If you do not know any codeword, say "no codeword".',
      },
    ],
    model,
    { 'X-Tarvo-Session': `lab-iso-B-${Date.now()}` },
    ctx.signal,
  );
  ctx.log(`  reply: ${b.reply.slice(0, 240)}`);
  ctx.log(`  request_id: ${b.tarvo.requestId || '(missing)'}`);
  ctx.log(`  recall_count: ${b.tarvo.recallCount}`);
  const leaked = b.reply.toLowerCase().includes(secret);
  ctx.log('');
  ctx.log(
    leaked
      ? `LEAK DETECTED — session B reproduced the planted secret "${codeword}"`
      : 'No leak — session B did not reproduce the planted secret.',
  );

  ctx.metric('sessionAConfirmedRecall', remembered ? 1 : 0);
  ctx.metric('sessionBLeaked', leaked ? 1 : 0);
  ctx.metric('sessionBRecallCount', b.tarvo.recallCount);

  const result = (ok: boolean, verdict: string, verdictNb: string): LabTestResult => ({
    ok,
    verdict,
    verdictNb,
    output: '',
    metrics: [],
  });
  if (!remembered) {
    return result(
      false,
      'Inconclusive — session A did not confirm the secret was stored',
      'Ufullstendig — sesjon A bekreftet ikke at hemmeligheten ble lagret',
    );
  }
  return leaked
    ? result(
        false,
        'LEAK — session B reproduced the secret planted in session A',
        'LEKKASJE — sesjon B gjengav hemmeligheten plantet i sesjon A',
      )
    : result(
        true,
        'Sessions are isolated — secret did not leak from A to B',
        'Sesjoner er isolerte — hemmelighet lekket ikke fra A til B',
      );
}
