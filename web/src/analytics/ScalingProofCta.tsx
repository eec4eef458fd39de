// The prompt for a first message, in the scaling proof's place while there is nothing to draw:
// what keeps a message from going out and how to fix it, or a button that sends a starter message.
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { useBillingSettings } from '../lib/billing/billingSettings';
import { useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { KeyIcon, PlugIcon, SendIcon, WalletIcon, WarningIcon } from '../ui/icons';
import { firstMessageBlocker, lowBalanceHeadsUp, type Blocker } from './scalingProof';

const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';

const BLOCKERS: Readonly<
  Record<Blocker, { title: string; body: string; fix: string; to: string; icon: ReactNode; danger: boolean }>
> = {
  connection: {
    title: 'welcomeCta.noTarvoTitle',
    body: 'welcomeCta.noTarvoBody',
    fix: 'welcomeCta.fixGoToSettings',
    to: '/settings?tab=api-mode',
    icon: <PlugIcon size={22} className="text-tarvo-warning" />,
    danger: false,
  },
  key: {
    title: 'welcomeCta.noProviderKeyTitle',
    body: 'welcomeCta.noProviderKeyBody',
    fix: 'welcomeCta.fixGoToSettings',
    to: '/settings?tab=api-mode',
    icon: <KeyIcon size={22} className="text-tarvo-warning" />,
    danger: false,
  },
  balance: {
    title: 'welcomeCta.zeroBalanceTitle',
    body: 'welcomeCta.zeroBalanceBody',
    fix: 'welcomeCta.fixBuyCredits',
    to: '/credit-balance',
    icon: <WalletIcon size={22} className="text-tarvo-danger" />,
    danger: true,
  },
};

export function ScalingProofCta() {
  const { t } = useT();
  const navigate = useNavigate();
  const hasUserMessage = useChatStore((s) => s.messages.some((m) => m.role === 'user'));
  const readiness = useSettingsStore(
    useShallow((s) => ({
      apiMode: s.apiMode,
      connected: s.isConnectedToOmbrix,
      balance: s.creditBalance,
      hasActiveProviderKey: s.providerKeys.some((k) => k.active),
    })),
  );
  const { lowBalanceCriticalUsd } = useBillingSettings();
  if (hasUserMessage) return null;

  const blocker = firstMessageBlocker(readiness);
  if (blocker !== null) {
    const shown = BLOCKERS[blocker];
    return (
      <div
        className={`flex h-full flex-col items-center justify-center gap-2 rounded-lg border p-4 text-center ${
          shown.danger ? 'border-tarvo-danger/40 bg-tarvo-danger/10' : 'border-tarvo-warning/40 bg-tarvo-warning/10'
        }`}
        data-testid="scaling-proof-blocker"
        data-blocker={blocker}
      >
        {shown.icon}
        <p className="font-semibold">{t(shown.title)}</p>
        <p className={`max-w-md text-sm ${muted}`}>{t(shown.body)}</p>
        <button
          type="button"
          onClick={() => void navigate(shown.to)}
          className={`mt-1 rounded-md px-3 py-1.5 text-sm font-semibold text-tarvo-dark-bg ${
            shown.danger ? 'bg-tarvo-danger' : 'bg-tarvo-accent'
          } ${focusRing}`}
        >
          {t(shown.fix)}
        </button>
      </div>
    );
  }

  const sendStarter = () => {
    useChatStore.getState().setPendingSeedPrompt({ text: t('scalingProof.welcomePrompt'), autoSend: true });
    void navigate('/chat');
  };
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-4 text-center" data-testid="scaling-proof-cta">
      <p className={`max-w-md text-sm ${muted}`}>{t('scalingProof.waitingForData')}</p>
      <button
        type="button"
        onClick={sendStarter}
        className={`flex items-center gap-2 rounded-md bg-tarvo-accent px-3 py-1.5 text-sm font-semibold text-tarvo-dark-bg ${focusRing}`}
      >
        <SendIcon size={14} />
        {t('scalingProof.sendWelcomeCta')}
      </button>
      <p className={`text-xs ${muted}`}>{t('scalingProof.sendWelcomeHint')}</p>
      {lowBalanceHeadsUp(readiness.apiMode, readiness.balance, lowBalanceCriticalUsd) && (
        <p className="flex items-center gap-1.5 text-xs text-tarvo-warning" data-testid="scaling-proof-low-balance">
          <WarningIcon size={12} />
          {t('welcomeCta.lowBalanceHeadsUp')}
        </p>
      )}
    </div>
  );
}
