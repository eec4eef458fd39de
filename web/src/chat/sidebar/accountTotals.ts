// The account's totals under the conversation list: the portal's tokens and customer savings of
// the last 365 days, read as the chat page's other portal figures are. A read whose total did not
// arrive keeps the figures shown.
import { useCurrency } from '../../stores/useCurrency';
import { loadUsageReads } from '../chatModules';
import { usePortalFigures } from '../portalFigures';

async function readTotals(): Promise<{ tokens: number; usd: number } | null> {
  const { loadBillingOverview } = await loadUsageReads();
  const overview = await loadBillingOverview();
  if (!overview.totalRead) return null;
  return { tokens: overview.total.tokensUsed, usd: overview.total.customerSavingsUsd };
}

export function useAccountTotals(): { tokens: number; money: string } {
  const { formatCostPrecise } = useCurrency();
  const figures = usePortalFigures(readTotals, { onManualRefresh: false }) ?? { tokens: 0, usd: 0 };
  return { tokens: figures.tokens, money: formatCostPrecise(figures.usd) };
}
