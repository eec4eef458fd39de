import { describe, expect, test } from 'vitest';
import {
  alignmentSummary,
  compressionPercent,
  costComparison,
  costFooter,
  formatModelSource,
  modeCase,
  trustScale,
} from './panelFigures';

test.each([
  [0.42, 42],
  [42, 42],
  [1.5, 2],
  [0.999, 99],
  [1, 99],
  [0, null],
  [-0.3, null],
  [undefined, null],
])('compression ratio %s shows %s %', (ratio, percent) => {
  expect(compressionPercent(ratio)).toBe(percent);
});

describe('cost footer', () => {
  const credit = {
    customerType: 'credit' as const,
    customerCharge: 0.02,
    listpriceUsd: 0.05,
    grossSavings: 0.05,
    customerSavings: 0.03,
    ombrixProfit: 0.02,
    tokensSaved: 100,
    tokensSavedCustomer: 60,
    tokensSavedOmbrix: 40,
    balanceAfter: 4.98,
  };

  test('a credit customer: the charge, every row in order, and the balance after', () => {
    const footer = costFooter(credit);
    expect(footer).toMatchObject({ summaryLabel: 'chat.customerCharge', summaryAmount: 0.02 });
    expect(footer?.rows.map((r) => ('label' in r ? r.label : r.kind))).toEqual([
      'listprice',
      'tokensSplit',
      'chat.grossSavings',
      'chat.yourSavings',
      'chat.ombrixShareAccrued',
      'chat.customerCharge',
      'chat.balanceAfter',
    ]);
  });

  test('a bonus larger than the charge debits 0 from the balance', () => {
    const rows = costFooter({ ...credit, bonusBurn: 0.5 })?.rows ?? [];
    expect(rows).toContainEqual({ kind: 'amount', label: 'chat.bonusCovered', amount: -0.5 });
    expect(rows).toContainEqual({ kind: 'amount', label: 'chat.debitedFromBalance', amount: 0 });
  });

  test('an own-key customer: the savings, "Paid provider directly", the invoice note, no balance', () => {
    const footer = costFooter({ ...credit, customerType: 'api', bonusBurn: 0.5 });
    expect(footer).toMatchObject({ summaryLabel: 'chat.yourSavings', summaryAmount: 0.03 });
    const labels = footer?.rows.map((r) => ('label' in r ? r.label : r.kind));
    expect(labels?.slice(5)).toEqual(['chat.customerCharge', 'chat.apiAccruesToInvoice']);
    expect(footer?.rows[5]).toMatchObject({ kind: 'text', text: 'chat.apiPaidProviderDirect' });
  });

  test.each([
    { what: 'nothing billed, no older cost', fields: { customerCharge: 0, balanceAfter: null }, shown: null },
    { what: 'the older pair with savings', fields: { costWithoutTarvo: 0.3, costWithTarvo: 0.1 }, shown: 'chat.youSaved' },
    { what: 'the older pair without savings', fields: { costWithoutTarvo: 0.1, costWithTarvo: 0.3 }, shown: null },
    { what: 'a list price alone is billed; a missing charge counts 0', fields: { listpriceUsd: 0.01 }, shown: 'chat.customerCharge' },
  ])('$what', ({ fields, shown }) => {
    const footer = costFooter(fields);
    expect(footer?.summaryLabel ?? null).toBe(shown);
    if (shown === 'chat.customerCharge') expect(footer?.summaryAmount).toBe(0);
  });

  test('the enterprise discount is rounded to whole percent', () => {
    expect(costFooter({ listpriceUsd: 1, enterpriseDiscountPctApplied: 12.6 })?.rows[0]).toEqual({
      kind: 'listprice',
      amount: 1,
      discountPct: 13,
    });
  });
});

test.each([
  { what: 'estimated balance wins over first turn', m: { firstTurn: true, balanceEstimated: true }, badge: 'tarvoMode.balanceEstimatedLabel', reason: null },
  { what: 'first turn', m: { firstTurn: true, mode: 'normal' as const }, badge: 'tarvoMode.firstTurnBadge', reason: null },
  { what: 'degraded without a reason', m: { mode: 'degraded' as const, billingDegradedReason: '  ' }, badge: 'tarvoMode.degradedBadge', reason: null },
  { what: 'degraded with a reason', m: { mode: 'degraded' as const, billingDegradedReason: ' ledger down ' }, badge: 'tarvoMode.degradedBadge', reason: 'ledger down' },
  { what: 'normal', m: { mode: 'normal' as const }, badge: null, reason: null },
  { what: 'nothing', m: {}, badge: null, reason: null },
])('mode: $what', ({ m, badge, reason }) => {
  const mode = modeCase(m);
  expect(mode?.badge ?? null).toBe(badge);
  expect(mode?.reason ?? null).toBe(reason);
});

test.each([
  [90, 'vrd.verified'],
  [89, 'vrd.high'],
  [70, 'vrd.high'],
  [69, 'vrd.medium'],
  [40, 'vrd.medium'],
  [39, 'vrd.low'],
])('trust confidence %s is %s', (confidence, label) => {
  expect(trustScale(confidence).label).toBe(label);
});

test.each([
  { vrd: { compliance: 'ok' as const, alignment: 'failed' }, label: 'vrd.complianceOk' },
  { vrd: { alignment: 'failed' }, label: 'vrd.notEvaluated' },
  { vrd: { alignment: 'failed', sources: [{ type: 'web' }] }, label: 'vrd.failed' },
  { vrd: { alignment: 'flagged' }, label: 'vrd.flagged' },
  { vrd: {}, label: 'vrd.passed' },
])('alignment $vrd reads $label', ({ vrd, label }) => {
  expect(alignmentSummary(vrd).label).toBe(label);
});

test.each([
  ['gpt-4o-mini', 'OpenAI / GPT-4o Mini'],
  ['anthropic/claude-3-5-sonnet', 'Anthropic / Claude 3-5 Sonnet'],
  ['mistral/mistral-large', 'Mistral / mistral Large'],
  ['acme/widget-1', 'acme / widget-1'],
  ['widget-1', 'widget-1'],
  ['gemini-1.5-flash', 'Google / Gemini 1.5 Flash'],
])('formatModelSource(%s) is %s', (id, text) => {
  expect(formatModelSource(id)).toBe(text);
});

test.each([
  { what: 'compression lowers only the input', q: 'x'.repeat(400), a: 'y'.repeat(40), ratio: 0.5, out: { without: 0.1 + 0.02, with: 0.05 + 0.02 } },
  { what: 'the ratio stops at 0.99', q: 'x'.repeat(400), a: '', ratio: 5, out: { without: 0.1, with: 0.1 * 0.01 } },
  { what: 'empty texts', q: '', a: '', ratio: 0.5, out: null },
  { what: 'no prices', q: 'abc', a: 'def', ratio: 0.5, inPrice: 0, outPrice: Number.NaN, out: null },
])('cost comparison: $what', ({ q, a, ratio, out, inPrice = 1, outPrice = 2 }) => {
  const result = costComparison(q, a, inPrice, outPrice, ratio);
  if (out === null) expect(result).toBeNull();
  else {
    expect(result?.without).toBeCloseTo(out.without, 10);
    expect(result?.with).toBeCloseTo(out.with, 10);
  }
});
