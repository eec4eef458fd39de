import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, expect, test } from 'vitest';
import type { Message } from '../lib/chatTypes';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { VrdPanel } from './details/TrustPanels';
import { MessageBubble } from './MessageBubble';
import { MessageDetails } from './MessageDetails';

const base: Message = {
  id: 'a1',
  convId: 'c1',
  role: 'assistant',
  content: 'answer',
  ts: '2026-03-01T10:00:00.000Z',
  modelUsed: 'gpt-4o-mini',
  tokensSaved: 121,
  tokensSavedCustomer: 73,
  tokensSavedOmbrix: 48,
  recallCount: 5,
  recallSources: [
    { snippet: 'first <b>question</b>', turnNumber: 1, score: 0.8 },
    { snippet: 'second question', turnNumber: 2, score: 0.9 },
  ],
  compressionRatio: 0.38,
  originalTokens: 318,
  compressedTokens: 197,
  customerCharge: 0.000118,
  listpriceUsd: 0.000129,
  grossSavings: 0.000018,
  customerSavings: 0.000011,
  ombrixProfit: 0.000007,
  customerType: 'credit',
  balanceAfter: 24.999747,
  tier: 'fast',
  mode: 'normal',
  vrdData: {
    confidence: 91,
    alignment: 'passed',
    sources: [{ type: 'web', url: 'javascript:alert(1)', title: 'A <script> title' }],
    sourcesStatus: 'validated',
  },
};

beforeEach(() => useSettingsStore.setState({ ...DEFAULT_SETTINGS, currency: 'usd' }));
afterEach(cleanup);

test('a credit customer\'s answer: recall, compression, the charge with its breakdown, trust', async () => {
  render(<MessageDetails message={base} />);
  expect(screen.getByTestId('compression-badge').textContent).toBe('318 → 197 tokensvia O(1) indexing38%');
  await userEvent.click(screen.getByRole('button', { name: /^Message cost: 0\.000118 USD$/ }));
  const rows = within(screen.getByTestId('cost-breakdown')).getAllByText(/./).map((n) => n.textContent);
  expect(rows).toEqual(expect.arrayContaining(['List price', 'Tokens saved (you / Ombrix)', '73 / 48', 'New balance', '24.9997 USD']));
  await userEvent.click(screen.getByRole('button', { name: /QUARN recalled 5 memories/ }));
  const recall = screen.getByRole('dialog', { name: /QUARN recalled/ });
  expect(recall.textContent).toContain('3 of 5 memories are internal references without stored text.');
  expect(recall.textContent).toContain('first <b>question</b>');
  await userEvent.click(screen.getByRole('button', { name: /Verified/ }));
  const trust = screen.getByRole('dialog', { name: 'Veridane' });
  expect(trust.textContent).toContain('OpenAI / GPT-4o Mini');
  expect(trust.textContent).toContain('91% — Verified');
  // A source whose address is not http or https is text, never a link.
  expect(within(trust).queryByRole('link')).toBeNull();
  expect(trust.textContent).toContain('A <script> title');
});

test('an own-key customer\'s answer reads its savings and "Paid provider directly"', async () => {
  render(<MessageDetails message={{ ...base, customerType: 'api', customerCharge: 0.000007 }} />);
  await userEvent.click(screen.getByRole('button', { name: /^Your savings \(60%\): 0\.000011 USD$/ }));
  const breakdown = screen.getByTestId('cost-breakdown');
  expect(breakdown.textContent).toContain('Paid provider directly');
  expect(breakdown.textContent).not.toContain('New balance');
});

test('a first turn shows no recall panel and the first-turn badge', () => {
  render(<MessageDetails message={{ ...base, firstTurn: true, mode: 'first-turn' }} />);
  expect(screen.queryByTestId('recall-panel')).toBeNull();
  expect(screen.getByRole('button', { name: 'First turn' })).toBeTruthy();
});

test('each trust source row carries the icon of its type, linked or not', () => {
  render(
    <VrdPanel
      inline
      onClose={() => {}}
      recallCount={null}
      vrdData={{
        confidence: 80,
        sources: [
          { type: 'web', url: 'https://fjord.example/geiranger', title: 'Geirangerfjord' },
          { type: 'recall', turn: 3 },
          { type: 'pinned_fact', category: 'policy', value: 'VAT 25%' },
          { type: 'citation', keywords: ['fjord', 'depth'] },
          { type: 'document' },
          { type: 'web' },
          { type: 'dataset' },
          { type: 'document', url: 'https://docs.example/a.pdf' },
        ],
      }}
    />,
  );
  const rows = within(screen.getByTestId('vrd-sources'))
    .getAllByRole('listitem')
    .map((row) => [row.querySelector('svg')?.getAttribute('class')?.match(/lucide-[a-z-]+/g)?.at(-1), row.textContent]);
  expect(rows).toEqual([
    ['lucide-globe', 'Geirangerfjord'],
    ['lucide-brain', 'Recall from turn 3'],
    ['lucide-pin', 'Pinned fact: policy VAT 25%'],
    ['lucide-book-open', 'Citation (fjord, depth)'],
    ['lucide-file-text', 'Document'],
    ['lucide-globe', 'Web source'],
    ['lucide-link', 'Sources'],
    ['lucide-file-text', 'https://docs.example/a.pdf'],
  ]);
});

test('the details toggle under an answer opens its panels, which load on demand, and closes them', async () => {
  useSettingsStore.setState({ showSavingsBox: true });
  render(<MessageBubble message={{ ...base, id: 'toggled' }} />);
  const toggle = screen.getByRole('button', { name: /Details/ });
  expect(toggle.getAttribute('aria-expanded')).toBe('false');
  await userEvent.click(toggle);
  expect((await screen.findByTestId('message-details')).textContent).toContain('318 → 197 tokens');
  await userEvent.click(toggle);
  expect(screen.queryByTestId('message-details')).toBeNull();
});
