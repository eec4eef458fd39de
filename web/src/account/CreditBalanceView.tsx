// "/credit-balance": the balance with its level and bar, the calls to buy credits, the refund, the
// auto top-up, the savings split and a usage summary from the portal's billing history, falling
// back to local figures when the history cannot be read. A failed profile read keeps the last
// known balance.
import { useCallback, useEffect, useRef, useState } from 'react';
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';
import { fetchProfile, type UserProfile } from '../lib/account/account';
import { useBillingSettings } from '../lib/billing/billingSettings';
import { getBillingHistory, type BillingHistory } from '../lib/usage/dashboardSnapshot';
import { loadTotalTokensUsed } from '../lib/persistence/totals';
import { OMBRIX_PATHS } from '../lib/browser/portalLinks';
import { useSyncFrequencyRefetch } from '../lib/window/refresh';
import { openOmbrixUserLink } from '../stores/accountActions';
import { useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import { CheckCircleIcon, ExternalIcon, RefreshIcon, WalletIcon, WarningIcon } from '../ui/icons';
import { SavingsSplitCard } from '../ui/SavingsSplitCard';
import { BarScaleNote } from '../ui/ScopeNote';
import { AutoTopupSettings } from './AutoTopupSettings';
import { balanceBarPercent, balanceBarScale, balanceLevel, balanceStatusKey, type BalanceLevel } from './balanceRules';
import { CARD_CLASS, MUTED_TEXT_CLASS, PRIMARY_BUTTON_CLASS, SECONDARY_BUTTON_CLASS } from './cardClasses';
import { RefundCard } from './RefundCard';
import { PageFrame } from '../ui/PageFrame';

const HISTORY_FROM = '2020-01-01';
const HISTORY_LIMIT = 1000;

const LEVEL_TONE: Readonly<Record<BalanceLevel, { text: string; bar: string; name: string }>> = {
  critical: { text: 'text-tarvo-danger', bar: 'bg-tarvo-danger', name: 'danger' },
  low: { text: 'text-tarvo-warning', bar: 'bg-tarvo-warning', name: 'warning' },
  ok: { text: 'text-tarvo-success', bar: 'bg-tarvo-success', name: 'success' },
};

function todayLocal(now = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

// The profile's balance figures into the settings store.
function adoptProfile(profile: UserProfile): void {
  const s = useSettingsStore.getState();
  s.setCreditBalance(profile.creditBalance);
  s.setBonusAndTotalAvailable(profile.bonusRemainingUsd, profile.totalAvailableUsd);
  s.setFirstPurchaseAt(profile.firstPurchaseAt);
  if (profile.usdToNokRate !== undefined) s.setUsdToNokRate(profile.usdToNokRate);
}

type HistoryState = 'loading' | 'loaded' | 'failed';

function useBillingHistory() {
  const [history, setHistory] = useState<BillingHistory | null>(null);
  const [state, setState] = useState<HistoryState>('loading');
  const [syncedAt, setSyncedAt] = useState<number | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    setState('loading');
    let read: BillingHistory | null = null;
    try {
      read = await getBillingHistory(HISTORY_FROM, todayLocal(), HISTORY_LIMIT);
    } catch (error) {
      console.warn('[CreditBalance] billing history fetch failed:', error);
    }
    if (!alive.current) return;
    if (read === null) {
      setState('failed');
      return;
    }
    setHistory(read);
    setSyncedAt(Date.now());
    setState('loaded');
  }, []);
  return { history, state, syncedAt, load };
}

function BalanceCard() {
  const { t } = useT();
  const { formatCostPrecise } = useCurrency();
  const balance = useSettingsStore((s) => s.creditBalance);
  const firstPurchaseAt = useSettingsStore((s) => s.firstPurchaseAt);
  const setShowBuyCreditsModal = useSettingsStore((s) => s.setShowBuyCreditsModal);
  const billing = useBillingSettings();
  const level = balanceLevel(balance, billing);
  const tone = LEVEL_TONE[level];
  const buy = () => setShowBuyCreditsModal(true, 'userInitiated');

  useEffect(() => {
    if (balance < 0) {
      console.warn(
        `[CreditBalanceView] negative balance ${balance} — ULVIR/DRENOX reconciliation may have lagged`,
      );
    }
  }, [balance]);

  const empty = balance <= 0;
  return (
    <>
      <section className={CARD_CLASS} aria-labelledby="current-balance-label" data-testid="balance-card" data-level={level}>
        <div className="flex items-start gap-4">
          <span className={`flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-current/10 ${tone.text}`}>
            {level === 'ok' ? <CheckCircleIcon size={22} /> : <WarningIcon size={22} />}
          </span>
          <div className="min-w-0 flex-1">
            <p id="current-balance-label" className={`text-xs font-semibold uppercase tracking-wide ${MUTED_TEXT_CLASS}`}>
              {t('creditBalancePage.currentBalance')}
            </p>
            <p className={`mt-1 font-mono text-3xl font-semibold tabular-nums ${tone.text}`} data-testid="credit-balance-amount">
              {formatCostPrecise(balance)}
            </p>
            <p className={`mt-1 text-sm ${tone.text}`}>{t(balanceStatusKey(balance, level))}</p>
          </div>
        </div>
        <div
          className="mt-4 h-2.5 w-full overflow-hidden rounded-full bg-tarvo-light-border dark:bg-tarvo-dark-border"
          role="presentation"
        >
          <div
            data-testid="balance-bar"
            data-tone={tone.name}
            className={`h-full rounded-full ${tone.bar}`}
            style={{ width: `${balanceBarPercent(balance)}%` }}
          />
        </div>
        <BarScaleNote amount={formatCostPrecise(balanceBarScale(balance))} />
        <div className="mt-4 flex flex-wrap gap-2">
          <button type="button" onClick={buy} className={PRIMARY_BUTTON_CLASS}>
            {t('creditBalancePage.buyCredits')}
          </button>
          <button
            type="button"
            onClick={() => void openOmbrixUserLink(OMBRIX_PATHS.dashboard)}
            className={`flex items-center gap-1.5 ${SECONDARY_BUTTON_CLASS}`}
          >
            <ExternalIcon size={13} />
            {t('creditBalancePage.openDashboard')}
          </button>
        </div>
      </section>

      {level === 'critical' && (
        <div
          role="alert"
          data-testid="balance-alert"
          data-tone={empty ? 'danger' : 'warning'}
          className={`flex flex-wrap items-center gap-3 rounded-xl border p-4 ${
            empty ? 'border-tarvo-danger/50 bg-tarvo-danger/10' : 'border-tarvo-warning/50 bg-tarvo-warning/10'
          }`}
        >
          <WarningIcon size={18} className={`shrink-0 ${empty ? 'text-tarvo-danger' : 'text-tarvo-warning'}`} />
          <div className="min-w-0 flex-1">
            <p className="text-sm font-semibold">
              {t(empty ? 'creditBalancePage.emptyAlertTitle' : 'creditBalancePage.criticalAlertTitle')}
            </p>
            <p className="text-sm">{t(empty ? 'creditBalancePage.emptyAlertBody' : 'creditBalancePage.criticalAlertBody')}</p>
          </div>
          <button type="button" onClick={buy} className={PRIMARY_BUTTON_CLASS}>
            {t('creditBalancePage.buyNowCta')}
          </button>
        </div>
      )}

      {firstPurchaseAt === null && balance > 0 && (
        <p className="rounded-xl border border-tarvo-warning/40 bg-tarvo-warning/10 px-4 py-3 text-sm">
          {fillText(t('buyCredits.loseBonusWarning'), { amount: formatCostPrecise(balance) })}
        </p>
      )}
    </>
  );
}

interface UsageSummaryProps {
  history: BillingHistory | null;
  state: HistoryState;
  syncedAt: number | null;
  localTokens: number;
}

// The tokens of the history (its total, else the sum over its entries), else the local total.
function tokensUsed(history: BillingHistory | null, localTokens: number): number {
  if (history) {
    if (history.summary.totalTokensUsed > 0) return history.summary.totalTokensUsed;
    const sum = history.entries.reduce((total, e) => total + e.tokens_input_sent + e.tokens_output, 0);
    if (sum > 0) return sum;
  }
  return localTokens;
}

function UsageSummary({ history, state, syncedAt, localTokens }: UsageSummaryProps) {
  const { t, language } = useT();
  const { formatCostPrecise } = useCurrency();
  const conversations = useChatStore((s) => s.conversations.length);
  const locale = language === 'nb' ? 'nb-NO' : 'en-US';
  const count = history ? history.summary.totalRequests : conversations;
  const tokens = tokensUsed(history, localTokens);
  const failedWithout = state === 'failed' && history === null;

  let beside: string | null = null;
  if (failedWithout) beside = t('creditBalancePage.localCache');
  else if (state === 'loading' && history === null) beside = t('creditBalancePage.loadingUsage');
  else if (syncedAt !== null) beside = `${t('profile.lastSynced')}: ${new Date(syncedAt).toLocaleTimeString(locale)}`;

  const figures: { label: string; value: string; testId: string }[] = [
    {
      label: t('creditBalancePage.totalSpent'),
      value: history ? formatCostPrecise(history.summary.totalSpentUsd) : '—',
      testId: 'usage-total-spent',
    },
    {
      label: t('creditBalancePage.totalTokensUsed'),
      value: tokens > 0 ? tokens.toLocaleString(locale) : '—',
      testId: 'usage-tokens',
    },
    {
      label: t('creditBalancePage.avgCostPerChat'),
      value:
        history && history.summary.totalRequests > 0
          ? formatCostPrecise(history.summary.totalSpentUsd / history.summary.totalRequests)
          : '—',
      testId: 'usage-average',
    },
  ];

  return (
    <section className={CARD_CLASS} aria-labelledby="usage-summary-title" data-testid="usage-summary">
      <div className="flex flex-wrap items-baseline justify-between gap-2">
        <h2 id="usage-summary-title" className="text-base font-semibold">
          {t('creditBalancePage.usageSummary')}
        </h2>
        {beside && (
          <span className={`text-xs ${MUTED_TEXT_CLASS}`} data-testid="usage-state">
            {beside}
          </span>
        )}
      </div>
      {failedWithout && <p className="mt-1 text-sm text-tarvo-warning">{t('creditBalancePage.usageError')}</p>}
      {count > 0 ? (
        <dl className="mt-3 grid grid-cols-1 gap-3 sm:grid-cols-3">
          {figures.map((figure) => (
            <div key={figure.testId} className="rounded-lg border border-tarvo-light-border p-3 dark:border-tarvo-dark-border">
              <dt className={`text-xs ${MUTED_TEXT_CLASS}`}>{figure.label}</dt>
              <dd className="mt-1 font-mono text-lg font-semibold tabular-nums" data-testid={figure.testId}>
                {figure.value}
              </dd>
            </div>
          ))}
        </dl>
      ) : (
        <p className={`mt-3 text-sm ${MUTED_TEXT_CLASS}`}>{t('creditBalancePage.noUsageData')}</p>
      )}
    </section>
  );
}

export function CreditBalanceView() {
  const { t } = useT();
  const syncFrequency = useSettingsStore((s) => s.syncFrequency);
  const { history, state, syncedAt, load: loadHistory } = useBillingHistory();
  const [localTokens, setLocalTokens] = useState(0);
  const [refreshing, setRefreshing] = useState(false);
  const [profileError, setProfileError] = useState(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    void loadHistory();
    loadTotalTokensUsed()
      .then((total) => {
        if (alive.current) setLocalTokens(total);
      })
      .catch(() => undefined);
    fetchProfile()
      .then((profile) => {
        if (profile && alive.current) adoptProfile(profile);
      })
      .catch(() => undefined);
    return () => {
      alive.current = false;
    };
  }, [loadHistory]);

  useSyncFrequencyRefetch(syncFrequency, () => void loadHistory());

  const refresh = async () => {
    if (refreshing) return;
    setRefreshing(true);
    setProfileError(false);
    const profileRead = fetchProfile().then(
      (profile) => {
        if (!alive.current) return;
        if (profile) adoptProfile(profile);
        else setProfileError(true);
      },
      (error: unknown) => {
        console.warn('[CreditBalance] profile refresh failed:', error);
        if (alive.current) setProfileError(true);
      },
    );
    await Promise.all([profileRead, loadHistory()]);
    if (alive.current) setRefreshing(false);
  };

  return (
    <PageFrame
      testId="credit-balance-page"
      title={t('creditBalancePage.title')}
      icon={<WalletIcon size={20} />}
      actions={
        <button
          type="button"
          disabled={refreshing}
          onClick={() => void refresh()}
          className={`flex items-center gap-1.5 ${SECONDARY_BUTTON_CLASS} py-1.5`}
        >
          <RefreshIcon size={14} className={refreshing ? 'animate-spin' : ''} />
          {t('creditBalancePage.refreshBalance')}
        </button>
      }
    >

        {profileError && (
          <p role="alert" className="rounded-xl border border-tarvo-warning/50 bg-tarvo-warning/10 px-4 py-3 text-sm">
            {t('creditBalancePage.profileError')}
          </p>
        )}

        <BalanceCard />
        <RefundCard />
        <AutoTopupSettings />
        <SavingsSplitCard variant="compact" />
        <UsageSummary history={history} state={state} syncedAt={syncedAt} localTokens={localTokens} />

        <footer className={`flex flex-col gap-1 text-xs ${MUTED_TEXT_CLASS}`}>
          <p>{t('creditBalancePage.creditsExplain')}</p>
          <p>{t('creditBalancePage.syncStatus')}</p>
        </footer>
    </PageFrame>
  );
}
