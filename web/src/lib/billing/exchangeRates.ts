// The portal's USD exchange rates ("/api/exchange-rates", no authorization). The answer is the
// rates it gave, by upper-cased currency code; what goes into the settings store is the store's
// business.
import { hostHttpRequest } from '../../shell/http';
import { getPortalOrigin } from '../portalAddress';

// Rate per USD of each entry from "USD" with a text `to` and a rate above 0.
export function readUsdRates(reply: unknown): Record<string, number> {
  const rates: Record<string, number> = {};
  if (typeof reply !== 'object' || reply === null) return rates;
  const list = (reply as { rates?: unknown }).rates;
  if (!Array.isArray(list)) return rates;
  for (const entry of list) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { from, to, rate } = entry as { from?: unknown; to?: unknown; rate?: unknown };
    if (from !== 'USD' || typeof to !== 'string' || to === '') continue;
    if (typeof rate !== 'number' || !Number.isFinite(rate) || rate <= 0) continue;
    rates[to.toUpperCase()] = rate;
  }
  return rates;
}

// The rates the portal gives, or null when it gives none (any status but 200, a body that is not
// JSON, a refused request). Never throws.
export async function requestUsdRates(): Promise<Record<string, number> | null> {
  try {
    const reply = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/exchange-rates`,
      method: 'GET',
      headers: { Accept: 'application/json' },
      body: null,
    });
    if (reply.status !== 200) return null;
    const rates = readUsdRates(JSON.parse(reply.body) as unknown);
    return Object.keys(rates).length > 0 ? rates : null;
  } catch {
    return null;
  }
}
