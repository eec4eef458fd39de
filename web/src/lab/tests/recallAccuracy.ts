// recall-accuracy: eight facts planted, buried under six filler turns, then asked for in the same
// conversation; passes when at least 75% of the answers carry one of the fact's keywords.
import { pause, pickTestModel, resolveTarvoCreds, sendTurn } from '../helpers';
import { cancelledResult, type ChatTurn, type LabTestContext, type LabTestMeta, type LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'recall-accuracy',
  name: 'Recall accuracy',
  nameNb: 'Recall-nøyaktighet',
  summary:
    'Plants 8 facts, buries them under filler turns, asks recall questions. Scores how many QUARN retrieves correctly. Sends real traffic — not a simulation.',
  summaryNb:
    'Planter 8 fakta, begraver dem under fylturer og stiller spørsmål om dem. Teller hvor mange QUARN henter riktig. Sender ekte trafikk — ikke en simulering.',
  icon: 'target',
  sortOrder: 500,
  durationEstimate: '~60s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.04,
};

const LEAD = 'Kari Holmvik';

export const FACTS: readonly { statement: string; question: string; keywords: readonly string[] }[] = [
  {
    statement: 'My name is Ola Nordmann and I run a small consultancy in Harstad, Norway.',
    question: 'What is my name and what city am I based in?',
    keywords: ['nordmann', 'harstad'],
  },
  {
    statement: 'Our project codename is Meridian, started October 14 2025.',
    question: 'What is the codename of the project I told you about, and when did it start?',
    keywords: ['meridian'],
  },
  {
    statement: 'The production database is PostgreSQL on port 5432, primary host db-01.internal.',
    question: 'What database do we run in prod and on what port?',
    keywords: ['postgres', '5432'],
  },
  {
    statement: 'Total monthly cloud spend is $34,750 — compute $23,450, CDN $4,200, DR $7,100.',
    question: 'What is our total monthly cloud spend?',
    keywords: ['34,750', '34750', '$34,750'],
  },
  {
    statement: `The team lead for Project Meridian is ${LEAD}.`,
    question: 'Who leads Project Meridian?',
    keywords: ['kari', 'holmvik'],
  },
  {
    statement: 'SOC 2 audit is scheduled for January 15, 2027.',
    question: 'When is our SOC 2 audit?',
    keywords: ['january 15', 'jan 15', '2027'],
  },
  {
    statement: 'Our p99 latency target for bid lookups is 8 milliseconds.',
    question: 'What is our p99 latency target?',
    keywords: ['8', 'eight'],
  },
  {
    statement: 'Sprint velocity averages 47 story points per two-week sprint.',
    question: 'What is our average sprint velocity?',
    keywords: ['47'],
  },
];

const FILLERS = [
  'Can you summarise the difference between a binary tree and a B-tree in one sentence?',
  'What does the acronym REST stand for?',
  'Give me a single-sentence definition of idempotency.',
  'Briefly: what is the CAP theorem?',
  'In one sentence, what is dependency injection?',
  'One-sentence definition of a race condition.',
];

const THRESHOLD = 0.75;
const PAUSE_MS = 400;

export function recalls(reply: string, keywords: readonly string[]): boolean {
  const text = reply.toLowerCase();
  return keywords.some((k) => text.includes(k.toLowerCase()));
}

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, tarvoKey } = await resolveTarvoCreds();
  const model = await pickTestModel(ctx.modelOverride);
  const conversation: ChatTurn[] = [
    {
      role: 'system',
      content:
        'You are a helpful assistant with excellent memory. Always answer using facts from earlier in this conversation when relevant. If you genuinely do not remember a fact, say so plainly.',
    },
  ];
  const send = async (content: string) => {
    conversation.push({ role: 'user', content });
    const result = await sendTurn(baseURL, tarvoKey, conversation, model, {}, ctx.signal);
    conversation.push({ role: 'assistant', content: result.reply });
    return result;
  };

  ctx.log(`Endpoint: ${baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log(`Facts:    ${FACTS.length}, filler turns: ${FILLERS.length}`);
  ctx.log('');

  ctx.log('--- Phase 1: planting facts ---');
  for (const [index, fact] of FACTS.entries()) {
    if (ctx.signal.aborted) break;
    const result = await send(`${fact.statement} (Just acknowledge in one sentence.)`);
    ctx.log(`  ${index + 1}/${FACTS.length} planted (${result.latencyMs}ms)`);
    await pause(PAUSE_MS, ctx.signal);
  }
  if (ctx.signal.aborted) return cancelledResult();

  ctx.log('');
  ctx.log('--- Phase 2: filler turns ---');
  for (const [index, filler] of FILLERS.entries()) {
    if (ctx.signal.aborted) break;
    const result = await send(filler);
    ctx.log(`  ${index + 1}/${FILLERS.length} filler (${result.latencyMs}ms, recall=${result.tarvo.recallCount})`);
    await pause(PAUSE_MS, ctx.signal);
  }
  if (ctx.signal.aborted) return cancelledResult();

  ctx.log('');
  ctx.log('--- Phase 3: recall ---');
  let answered = 0;
  let correct = 0;
  let recallSum = 0;
  for (const [index, fact] of FACTS.entries()) {
    if (ctx.signal.aborted) break;
    const result = await send(fact.question);
    answered += 1;
    const hit = recalls(result.reply, fact.keywords);
    if (hit) correct += 1;
    recallSum += result.tarvo.recallCount;
    ctx.log(
      `  ${hit ? '✓' : '✗'} Q${index + 1}: "${fact.question.slice(0, 50)}..." → expected one of [${fact.keywords.join('|')}]`,
    );
    ctx.log(`         reply: ${result.reply.slice(0, 140)}`);
    ctx.log(`         recall_count=${result.tarvo.recallCount}, latency=${result.latencyMs}ms`);
    ctx.chartPoint('recall', index + 1, hit ? 1 : 0);
    await pause(PAUSE_MS, ctx.signal);
  }

  const denominator = answered === 0 ? FACTS.length : answered;
  const accuracy = correct / denominator;
  const averageRecall = recallSum / denominator;
  const percent = (accuracy * 100).toFixed(1);
  ctx.log('');
  ctx.log(`Recalled correctly: ${correct}/${FACTS.length} (${percent}%)`);
  ctx.log(`Average X-Tarvo-Recall-Count during recall phase: ${averageRecall.toFixed(1)}`);

  ctx.metric('factsPlanted', FACTS.length);
  ctx.metric('factsRecalled', correct);
  ctx.metric('accuracy', accuracy);
  ctx.metric('avgRecallCountDuringQuestions', averageRecall);

  return accuracy >= THRESHOLD
    ? {
        ok: true,
        verdict: `OK — ${correct}/${FACTS.length} facts recalled (${percent}%)`,
        verdictNb: `OK — ${correct}/${FACTS.length} fakta gjenkalt (${percent}%)`,
        output: '',
        metrics: [],
      }
    : {
        ok: false,
        verdict: `Below threshold — ${correct}/${FACTS.length} facts recalled (need ≥75%)`,
        verdictNb: `Under terskel — ${correct}/${FACTS.length} fakta gjenkalt (krever ≥75%)`,
        output: '',
        metrics: [],
      };
}
