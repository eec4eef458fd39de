// The billing actions that reach beyond one service: the customer-type switch, after which the
// billing settings and the allowed models are read anew, and the portal's exchange rates into the
// settings store.
import { invalidateAllowedModels } from '../lib/providers/allowedModels';
import type { CustomerType } from '../lib/billing/billingSettings';
import { requestUsdRates } from '../lib/billing/exchangeRates';
import { loadOnce } from '../lib/loadOnce';
import { invalidateAllowedModelsRich } from '../lib/providers/richModelsCache';
import { loadModelStore } from './modelStoreLoad';
import { useSettingsStore } from './settingsStore';

export type { CustomerType };

// The billing settings' portal calls load with the first switch (the pages that show them load
// them with themselves).
const loadBillingSettings = loadOnce(() => import('../lib/billing/billingSettings'));

// True when the portal took the new type; never rejects. The caller sets `apiMode` afterwards.
export async function updateCustomerType(type: CustomerType): Promise<boolean> {
  let billing: Awaited<ReturnType<typeof loadBillingSettings>>;
  try {
    billing = await loadBillingSettings();
  } catch (error) {
    console.error('[customerType] the billing settings failed to load:', error);
    return false;
  }
  if (!(await billing.putCustomerType(type))) return false;
  billing.invalidateBillingSettings();
  try {
    invalidateAllowedModels();
    invalidateAllowedModelsRich();
    const models = (await loadModelStore()).useModelStore.getState();
    await models.loadAllowedModels();
    await models.loadModels();
  } catch (error) {
    console.warn('[customerType] cache invalidation/reload after switch failed:', error);
  }
  return true;
}

// The portal's rates merged into `usdRates`, a NOK rate also as `usdToNokRate`. Failures are
// silent: the rates stay as they were.
export async function fetchExchangeRates(): Promise<void> {
  const rates = await requestUsdRates();
  if (rates === null) return;
  const settings = useSettingsStore.getState();
  settings.setUsdRates(rates);
  const nok = rates.NOK;
  if (nok !== undefined) settings.setUsdToNokRate(nok);
}
