// Announces each rise of the low-balance level since the balance was last "ok" once, as an
// operating-system notification; the last announced level persists with the settings, so a
// restart at the same level stays silent. Runs for the window's life.
import { useEffect } from 'react';
import { useT } from '../i18n/useT';
import { LOW_BALANCE_TOAST_KEYS, lowBalanceStep, showLowBalanceToast } from '../lib/billing/lowBalanceToast';
import { useSettingsStore } from '../stores/settingsStore';

export function useLowBalanceToasts(): void {
  const { t } = useT();
  const level = useSettingsStore((s) => s.lowBalanceLevel);
  const lastToasted = useSettingsStore((s) => s.lastToastedLowBalanceLevel);
  useEffect(() => {
    const step = lowBalanceStep(level, lastToasted);
    if (step.lastToasted !== undefined) {
      useSettingsStore.getState().setLastToastedLowBalanceLevel(step.lastToasted);
    }
    if (step.announce === null) return;
    const keys = LOW_BALANCE_TOAST_KEYS[step.announce];
    void showLowBalanceToast(t(keys.title), t(keys.body));
    // The texts are read when a level is announced; a change of language alone announces nothing.
  }, [level, lastToasted]);
}
