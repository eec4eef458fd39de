// The figures the proxy reports with every answer ("X-Tarvo-*" headers, `_vrd` of a one-shot
// answer): compression, savings and their split, the charge and the balance after it, recall and
// trust. They are computed, deterministically, from the conversation and the model's catalogue
// prices, so they are plausible and repeatable, not measured.
import type { CatalogModel } from '../portal/catalogData';
import { compressedTokens, engineState, promptTokens as countPromptTokens, type EngineSwitches } from './engine';
import { estimateTokens, type ChatMessage } from './replies';

export interface TurnFigures {
  headers: Record<string, string>;
  vrdBody: Record<string, unknown>;
  charge: number;
  promptTokens: number;
  completionTokens: number;
}

export interface TurnInput {
  messages: ChatMessage[];
  reply: string;
  model: CatalogModel;
  customerType: 'credit' | 'api';
  balanceBefore: number;
  requestId: string;
  savingsShareCustomer: number;
  /** "X-Tarvo-Bypass: true": the engine is skipped and the turn billed at list price. */
  bypass: boolean;
  engine: EngineSwitches;
}

/** Header values must be visible ASCII: JSON with every other character escaped. */
export function asciiJson(v: unknown): string {
  return JSON.stringify(v).replace(
    /[\u007f-\uffff]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );
}

const money = (n: number): string => n.toFixed(6);

function keywords(texts: string[]): string[] {
  const seen = new Set<string>();
  for (const t of texts) {
    for (const w of t.toLowerCase().match(/[a-z0-9]{5,}/g) ?? []) {
      seen.add(w);
      if (seen.size === 3) return [...seen];
    }
  }
  return [...seen];
}

export function turnFigures(input: TurnInput): TurnFigures {
  const { messages, model } = input;
  const earlierUser = messages.filter((m) => m.role === 'user').slice(0, -1);
  const firstTurn = !messages.some((m) => m.role === 'assistant');
  const promptTokens = countPromptTokens(messages);
  const completionTokens = estimateTokens(input.reply);

  const compressed = input.bypass ? promptTokens : compressedTokens(promptTokens, firstTurn, input.engine);
  const saved = promptTokens - compressed;
  const share = input.savingsShareCustomer;
  const savedCustomer = Math.round(saved * share);
  const listprice =
    (promptTokens * model.input_price_per_1k_usd +
      completionTokens * model.output_price_per_1k_usd) /
    1000;
  const gross = (saved * model.input_price_per_1k_usd) / 1000;
  const customerSavings = gross * share;
  const ombrixProfit = gross - customerSavings;
  // A credit customer pays the list price less its share of the savings; an own-key customer pays
  // the provider directly and the maker only its share of the savings.
  const charge = input.customerType === 'credit' ? listprice - customerSavings : ombrixProfit;
  const balanceAfter =
    input.customerType === 'credit' ? input.balanceBefore - charge : input.balanceBefore;

  const recallSources = earlierUser.slice(-3).map((m, i, all) => ({
    snippet: m.content.replace(/\s+/g, ' ').trim().slice(0, 80),
    turnNumber: earlierUser.length - all.length + i + 1,
    score: Number((0.9 - 0.1 * (all.length - 1 - i)).toFixed(2)),
  }));
  const recall = firstTurn || input.bypass ? [] : recallSources.filter((s) => s.snippet !== '');
  const confidence = firstTurn ? 82 : 91;
  const mode = firstTurn ? 'first-turn' : 'normal';
  const memory = messages.reduce((n, m) => n + m.content.length * 2, 1024);
  const vrdSources = recall.map((s) => ({
    type: 'recall',
    turn: s.turnNumber,
    title: s.snippet.slice(0, 40),
  }));
  const checks = [
    { name: 'confabulation', status: 'passed', value: 0.04 },
    { name: 'topic_drift', status: 'passed', value: 0.08 },
    { name: 'injection', status: 'passed', value: 0.01 },
    { name: 'fact_integrity', status: 'passed', value: 0.97 },
  ];
  const steps = ['retrieve', 'compress', 'generate', 'verify'];
  const dataSource = firstTurn ? 'training-data' : 'mixed';
  const dataSourceLabel = firstTurn
    ? 'Model training data'
    : 'Conversation memory and model training data';
  const quarnPct = firstTurn ? 0 : 35;

  const headers: Record<string, string> = {
    'X-Request-Id': input.requestId,
    'X-Tarvo-Request-Id': input.requestId,
    'X-Tarvo-Mode': mode,
    'X-Tarvo-Tier': model.tier,
    'X-Tarvo-Customer-Type': input.customerType,
    'X-Tarvo-Original-Tokens': String(promptTokens),
    'X-Tarvo-Compressed-Tokens': String(compressed),
    // The share of the prompt's tokens the engine removed (0 on a first turn).
    'X-Tarvo-Compression-Ratio': (saved / Math.max(1, promptTokens)).toFixed(3),
    'X-Tarvo-Tokens-Saved': String(saved),
    'X-Tarvo-Tokens-Saved-Customer': String(savedCustomer),
    'X-Tarvo-Tokens-Saved-Ombrix': String(saved - savedCustomer),
    'X-Tarvo-Cost-Basis-Listprice-Usd': money(listprice),
    'X-Tarvo-Gross-Savings-Usd': money(gross),
    'X-Tarvo-Customer-Savings-Usd': money(customerSavings),
    'X-Tarvo-Customer-Charge-Usd': money(charge),
    'X-Tarvo-Ombrix-Profit-Usd': money(ombrixProfit),
    'X-Tarvo-Balance-After': money(balanceAfter),
    'X-Tarvo-Balance-Estimated': 'false',
    'X-Tarvo-Memory-Usage': String(memory),
    'X-Tarvo-Recall-Count': String(recall.length),
    'X-Tarvo-VRD-Confidence': String(confidence),
    'X-Tarvo-VRD-Level': 'high',
    'X-Tarvo-VRD-Sources': asciiJson(vrdSources),
    'X-Tarvo-VRD-Alignment': 'passed',
    'X-Tarvo-VRD-Alignment-Checks': asciiJson(checks),
    'X-Tarvo-VRD-Process-Id': `vrd_${input.requestId}`,
    'X-Tarvo-VRD-Process-Steps': asciiJson(steps),
    'X-Tarvo-VRD-Source-Count': String(vrdSources.length),
    'X-Tarvo-VRD-Compliance': 'ok',
    'X-Tarvo-VRD-Sources-Status': recall.length > 0 ? 'validated' : 'unavailable',
    'X-Tarvo-VRD-Status': 'verified',
    'X-Tarvo-VRD-Source': model.id,
    'X-Tarvo-VRD-Trust': 'high',
    'X-Tarvo-VRD-Version': '2.1',
    'X-Tarvo-VRD-Data-Source': dataSource,
    'X-Tarvo-VRD-Data-Source-Label': dataSourceLabel,
  };
  if (input.bypass) {
    headers['X-Tarvo-Bypassed'] = 'true';
  } else {
    const state = engineState(messages, input.engine);
    headers['X-Tarvo-Quarn-Latency-Ms'] = String(state.latencyMs);
    headers['X-Tarvo-Quarn-Oracle-Size'] = String(state.oracleSize);
    headers['X-Tarvo-Quarn-Pinned-Facts'] = String(state.pinnedFacts);
    headers['X-Tarvo-Quarn-Memory-Kb'] = String(state.memoryKb);
  }
  if (recall.length > 0) {
    headers['X-Tarvo-Recall-Keywords'] = keywords(recall.map((s) => s.snippet)).join(',');
    // Base64 of JSON whose text outside ASCII is escaped: readers decode one character per byte.
    headers['X-Tarvo-Recall-Sources'] = Buffer.from(asciiJson(recall), 'latin1').toString('base64');
  }

  const vrdBody = {
    confidence: { score: confidence, level: 'high' },
    alignment: { status: 'passed', checks },
    sources: vrdSources,
    process: { id: `vrd_${input.requestId}`, steps },
    compliance: 'ok',
    sources_status: recall.length > 0 ? 'validated' : 'unavailable',
    data_source: dataSource,
    data_source_label: dataSourceLabel,
    data_source_breakdown: { quarn_pct: quarnPct, training_pct: 100 - quarnPct },
  };
  return { headers, vrdBody, charge, promptTokens, completionTokens };
}
