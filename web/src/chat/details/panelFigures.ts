// What the panels under an answer show, worked out from the answer's fields: the compression
// percent, the cost breakdown for credit and own-key customers, the billing-mode badge, the trust
// scale and the display name of a model.
import type { Message, VrdData } from '../../lib/chatTypes';

const positive = (value: number | null | undefined): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0;

// --- compression ----------------------------------------------------------------------------

// The percent saved, 0 to 99; null when there is no ratio above 0. A ratio above 1 is a percent.
export function compressionPercent(ratio: number | undefined): number | null {
  if (!positive(ratio)) return null;
  const percent = ratio > 1 ? ratio : ratio * 100;
  return Math.min(99, Math.max(0, Math.round(percent)));
}

export function compressionTone(percent: number): 'success' | 'warning' | 'accent' {
  if (percent >= 50) return 'success';
  if (percent >= 25) return 'warning';
  return 'accent';
}

// --- cost -------------------------------------------------------------------------------------

export type CostRow =
  | { kind: 'listprice'; amount: number; discountPct: number | null }
  | { kind: 'tokensSplit'; customer: number; ombrix: number }
  | { kind: 'amount'; label: string; amount: number; tone?: 'success' | 'accent'; divider?: boolean }
  | { kind: 'text'; label: string; text: string; divider?: boolean }
  | { kind: 'note'; label: string };

export interface CostFooter {
  summaryLabel: string;
  summaryAmount: number;
  tier: string | null;
  rows: CostRow[];
}

type CostFields = Partial<Pick<
  Message,
  | 'costWithTarvo'
  | 'costWithoutTarvo'
  | 'customerCharge'
  | 'bonusBurn'
  | 'grossSavings'
  | 'customerSavings'
  | 'ombrixProfit'
  | 'customerType'
  | 'balanceAfter'
  | 'tokensSaved'
  | 'tokensSavedCustomer'
  | 'tokensSavedOmbrix'
  | 'listpriceUsd'
  | 'tier'
  | 'enterpriseDiscountPctApplied'
>>;

// The cost footer of an answer, or null when it has nothing to show.
export function costFooter(m: CostFields): CostFooter | null {
  const billed =
    positive(m.customerCharge) || positive(m.grossSavings) || positive(m.ombrixProfit) || positive(m.listpriceUsd);
  if (billed) {
    const api = m.customerType === 'api';
    const charge = m.customerCharge ?? 0;
    const rows: CostRow[] = [];
    if (positive(m.listpriceUsd)) {
      rows.push({
        kind: 'listprice',
        amount: m.listpriceUsd,
        discountPct: positive(m.enterpriseDiscountPctApplied) ? Math.round(m.enterpriseDiscountPctApplied) : null,
      });
    }
    if (positive(m.tokensSaved) && positive(m.tokensSavedCustomer)) {
      rows.push({ kind: 'tokensSplit', customer: m.tokensSavedCustomer, ombrix: m.tokensSavedOmbrix ?? 0 });
    }
    if (positive(m.grossSavings)) rows.push({ kind: 'amount', label: 'chat.grossSavings', amount: m.grossSavings, tone: 'success' });
    if (positive(m.customerSavings)) {
      rows.push({ kind: 'amount', label: 'chat.yourSavings', amount: m.customerSavings, tone: 'success' });
    }
    if (positive(m.ombrixProfit)) {
      rows.push({ kind: 'amount', label: 'chat.ombrixShareAccrued', amount: m.ombrixProfit, tone: 'accent' });
    }
    rows.push(
      api
        ? { kind: 'text', label: 'chat.customerCharge', text: 'chat.apiPaidProviderDirect', divider: true }
        : { kind: 'amount', label: 'chat.customerCharge', amount: charge, divider: true },
    );
    if (!api && positive(m.bonusBurn)) {
      rows.push({ kind: 'amount', label: 'chat.bonusCovered', amount: -m.bonusBurn });
      rows.push({ kind: 'amount', label: 'chat.debitedFromBalance', amount: Math.max(0, charge - m.bonusBurn) });
    }
    if (api && positive(m.ombrixProfit)) rows.push({ kind: 'note', label: 'chat.apiAccruesToInvoice' });
    if (!api && typeof m.balanceAfter === 'number' && Number.isFinite(m.balanceAfter)) {
      rows.push({ kind: 'amount', label: 'chat.balanceAfter', amount: m.balanceAfter, divider: true });
    }
    return {
      summaryLabel: api ? 'chat.yourSavings' : 'chat.customerCharge',
      summaryAmount: api ? (m.customerSavings ?? 0) : charge,
      tier: m.tier !== undefined && m.tier !== '' ? m.tier : null,
      rows,
    };
  }
  if (m.costWithTarvo === undefined && m.costWithoutTarvo === undefined) return null;
  const without = m.costWithoutTarvo ?? 0;
  const withTarvo = m.costWithTarvo ?? 0;
  const saved = Math.max(0, without - withTarvo);
  if (!positive(saved)) return null;
  return {
    summaryLabel: 'chat.youSaved',
    summaryAmount: saved,
    tier: null,
    rows: [
      { kind: 'amount', label: 'chat.costWithoutTarvo', amount: without },
      { kind: 'amount', label: 'chat.costWithTarvo', amount: withTarvo },
      { kind: 'amount', label: 'chat.grossSavings', amount: saved, tone: 'success', divider: true },
    ],
  };
}

export const TIER_TONE: Readonly<Record<string, string>> = {
  premium: 'warning',
  standard: 'accent',
  fast: 'success',
  budget: 'muted',
  reasoning: 'accent2',
};

// --- cost comparison in direct mode ---------------------------------------------------------

const tokensOf = (text: string) => Math.ceil(text.length / 4);
const counted = (value: number) => (Number.isFinite(value) && value > 0 ? value : 0);

// What the turn would cost without and with the proxy, from estimated token counts; null when
// there is nothing to compare.
export function costComparison(
  question: string,
  answer: string,
  inputPricePer1k: number,
  outputPricePer1k: number,
  ratio: number,
): { without: number; with: number } | null {
  const input = tokensOf(question);
  const output = tokensOf(answer);
  if (input === 0 && output === 0) return null;
  const inPrice = counted(inputPricePer1k);
  const outPrice = counted(outputPricePer1k);
  const kept = 1 - Math.min(0.99, counted(ratio));
  const without = (input * inPrice) / 1000 + (output * outPrice) / 1000;
  const withProxy = (input * kept * inPrice) / 1000 + (output * outPrice) / 1000;
  if (!positive(without) && !positive(withProxy)) return null;
  return { without, with: withProxy };
}

// --- billing mode -------------------------------------------------------------------------------

export interface ModeCase {
  tone: 'warning' | 'accent' | 'success' | 'muted';
  badge: string;
  body: string | null;
  reason: string | null;
}

export function modeCase(m: Pick<Message, 'mode' | 'firstTurn' | 'balanceEstimated' | 'billingDegradedReason'>): ModeCase | null {
  if (m.balanceEstimated === true) {
    return { tone: 'warning', badge: 'tarvoMode.balanceEstimatedLabel', body: null, reason: null };
  }
  const state = m.firstTurn === true ? 'first-turn' : (m.mode ?? 'normal');
  switch (state) {
    case 'first-turn':
      return { tone: 'accent', badge: 'tarvoMode.firstTurnBadge', body: 'tarvoMode.firstTurnBody', reason: null };
    case 'passive':
      return { tone: 'success', badge: 'tarvoMode.passiveBadge', body: 'tarvoMode.passiveBody', reason: null };
    case 'passthrough':
      return { tone: 'muted', badge: 'tarvoMode.passthroughBadge', body: 'tarvoMode.passthroughBody', reason: null };
    case 'degraded': {
      const reason = m.billingDegradedReason?.trim() ?? '';
      return { tone: 'warning', badge: 'tarvoMode.degradedBadge', body: 'tarvoMode.degradedBody', reason: reason === '' ? null : reason };
    }
    default:
      return null;
  }
}

// --- trust ------------------------------------------------------------------------------------

export interface TrustScale {
  colour: string;
  label: string;
}

export function trustScale(confidence: number): TrustScale {
  if (confidence >= 90) return { colour: '#3fb950', label: 'vrd.verified' };
  if (confidence >= 70) return { colour: '#00b4d8', label: 'vrd.high' };
  if (confidence >= 40) return { colour: '#d29922', label: 'vrd.medium' };
  return { colour: '#f85149', label: 'vrd.low' };
}

export type AlignmentState = 'passed' | 'flagged' | 'failed' | 'notApplicable';

export function alignmentSummary(vrd: VrdData): { label: string; state: AlignmentState } {
  const sources = vrd.sources ?? [];
  if (vrd.compliance === 'ok') return { label: 'vrd.complianceOk', state: 'passed' };
  if (vrd.compliance === 'failed') return { label: 'vrd.complianceFailed', state: 'failed' };
  if (vrd.compliance === 'not_applicable') return { label: 'vrd.complianceNotApplicable', state: 'notApplicable' };
  if (vrd.alignment === 'failed' && sources.length === 0) return { label: 'vrd.notEvaluated', state: 'notApplicable' };
  if (vrd.alignment === 'flagged') return { label: 'vrd.flagged', state: 'flagged' };
  if (vrd.alignment === 'failed') return { label: 'vrd.failed', state: 'failed' };
  return { label: 'vrd.passed', state: 'passed' };
}

export const CHECK_LABELS: Readonly<Record<string, string>> = {
  confabulation: 'vrd.confabulation',
  topic_drift: 'vrd.topicDrift',
  injection: 'vrd.injection',
  fact_integrity: 'vrd.factIntegrity',
};

// --- model names ----------------------------------------------------------------------------

const PROVIDER_NAMES: Readonly<Record<string, string>> = {
  anthropic: 'Anthropic',
  openai: 'OpenAI',
  google: 'Google',
  mistral: 'Mistral',
  xai: 'xAI',
  deepseek: 'DeepSeek',
  meta: 'Meta',
};

function guessProvider(id: string): string | null {
  const lower = id.toLowerCase();
  if (lower.startsWith('claude-')) return 'anthropic';
  if (lower.startsWith('gpt-') || lower.startsWith('o1') || lower.startsWith('o3')) return 'openai';
  if (lower.startsWith('gemini-')) return 'google';
  if (lower.startsWith('mistral-') || lower.startsWith('mixtral-')) return 'mistral';
  if (lower.startsWith('grok-')) return 'xai';
  if (lower.startsWith('deepseek-')) return 'deepseek';
  if (lower.includes('llama')) return 'meta';
  return null;
}

const WORDS = /-(opus|sonnet|haiku|flash|pro|nano|turbo|mini|large|small)/gi;

// "gpt-4o-mini" → "OpenAI / GPT-4o Mini"; "anthropic/claude-3-haiku" → "Anthropic / Claude 3 Haiku".
export function formatModelSource(id: string): string {
  const slash = id.indexOf('/');
  const provider = slash >= 0 ? id.slice(0, slash) : guessProvider(id);
  let model = slash >= 0 ? id.slice(slash + 1) : id;
  model = model
    .replace(/^claude-/i, 'Claude ')
    .replace(/^gpt-/i, 'GPT-')
    .replace(/^gemini-/i, 'Gemini ')
    .replace(WORDS, (_whole, word: string) => ` ${word.charAt(0).toUpperCase()}${word.slice(1).toLowerCase()}`);
  const name = provider === null || provider === '' ? '' : (PROVIDER_NAMES[provider.toLowerCase()] ?? provider);
  if (name !== '' && model !== '') return `${name} / ${model}`;
  return name !== '' ? name : model;
}
