// The dashboard: balance, API keys and savings, the last 30 days of usage, the savings, the cost
// comparison, the environmental figures, the spend overview and the recent transactions, all from
// the portal's snapshot.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Bar, BarChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { useBillingSettings } from '../lib/billing/billingSettings';
import { formatUsdAmount } from '../lib/format/currency';
import {
  getBillingHistory,
  localMonthStart,
  utcDate,
  type BillingHistory,
  type DashboardSnapshot,
} from '../lib/usage/dashboardSnapshot';
import { formatCompact, scaleUnit, type BaseUnit } from '../lib/format/figureFormat';
import { useManualRefresh, useSyncFrequencyRefetch } from '../lib/window/refresh';
import { fetchExchangeRates } from '../stores/billingActions';
import { getDashboardSnapshot } from '../stores/dashboardActions';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import {
  CoinIcon,
  EnergyIcon,
  KeyIcon,
  LeafIcon,
  ChipIcon,
  Spinner,
  WalletIcon,
  WarningIcon,
  WaterIcon,
  ScaleIcon,
} from '../ui/icons';
import { ScopeNote } from '../ui/ScopeNote';
import { useNextFrameWidth } from '../ui/useNextFrameWidth';
import {
  balanceAlert,
  costBarWidths,
  headerLine,
  transactionCompression,
  transactionTime,
} from './dashboardFigures';
import { PageFrame } from '../ui/PageFrame';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-4 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
const heading = 'mb-3 text-sm font-semibold';
const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';

function Card(props: { label: string; value: ReactNode; icon?: ReactNode; children?: ReactNode; testId?: string }) {
  return (
    <div className={card} data-testid={props.testId}>
      <div className={`flex items-center gap-1.5 text-xs ${muted}`}>
        {props.icon}
        {props.label}
      </div>
      <div className="mt-1 font-mono text-xl font-semibold tabular-nums">{props.value}</div>
      {props.children}
    </div>
  );
}

function usdDetail(usd: number): string {
  return formatUsdAmount(usd);
}

function nokDetail(usd: number, rate: number): string {
  const nok = usd * rate;
  return `${nok.toFixed(Math.abs(nok) >= 1 ? 4 : 6)} NOK`;
}

// The chart is drawn right after the figures' frame, at its place's width (useNextFrameWidth): the
// first paint after the data shows every figure at once, the chart's place keeps its height so
// nothing moves, and the chart is drawn once rather than at a guessed width and again at its own.
const chartMargin = { top: 4, right: 8, bottom: 0, left: 8 };
const chartTick = { fontSize: 11, fill: 'currentColor' };
const chartTooltip = { fontSize: 12 };
const usdTick = (value: number) => value.toExponential(0);
const usdTooltip = (value: unknown): [string, string] => [`${Number(value).toFixed(8)} USD`, ''];

function UsageChart({ rows, empty, title }: { rows: DashboardSnapshot['billing']['daily30']; empty: string; title: string }) {
  const [place, width] = useNextFrameWidth<HTMLDivElement>(800);
  const data = useMemo(() => rows.map((row) => ({ day: row.date.slice(5, 10), usd: row.customerChargeUsd })), [rows]);
  return (
    <section className={card} aria-label={title}>
      <h2 className={heading}>{title}</h2>
      {data.length === 0 ? (
        <p className={`text-sm ${muted}`}>{empty}</p>
      ) : (
        <div ref={place} style={{ height: 180 }} data-testid="usage-chart">
          {width !== null && (
            <ResponsiveContainer width="100%" height={180} initialDimension={{ width, height: 180 }}>
              <BarChart data={data} margin={chartMargin}>
                <CartesianGrid strokeDasharray="3 3" stroke="currentColor" strokeOpacity={0.12} vertical={false} />
                <XAxis dataKey="day" tick={chartTick} stroke="currentColor" strokeOpacity={0.3} />
                <YAxis tick={chartTick} stroke="currentColor" strokeOpacity={0.3} tickFormatter={usdTick} width={48} />
                <Tooltip formatter={usdTooltip} contentStyle={chartTooltip} isAnimationActive={false} />
                <Bar dataKey="usd" fill="#3fb950" radius={[4, 4, 0, 0]} isAnimationActive={false} />
              </BarChart>
            </ResponsiveContainer>
          )}
        </div>
      )}
    </section>
  );
}

export type TransactionsState = { kind: 'loading' } | { kind: 'failed' } | { kind: 'read'; history: BillingHistory };

async function readTransactions(): Promise<TransactionsState> {
  const now = new Date();
  const history = await getBillingHistory(localMonthStart(now), utcDate(now), 10);
  return history === null ? { kind: 'failed' } : { kind: 'read', history };
}

export function DashboardView() {
  const syncFrequency = useSettingsStore((s) => s.syncFrequency);
  const [snapshot, setSnapshot] = useState<DashboardSnapshot | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [transactions, setTransactions] = useState<TransactionsState>({ kind: 'loading' });
  const alive = useRef(true);

  const readSnapshot = useCallback(async () => {
    try {
      const next = await getDashboardSnapshot();
      if (!alive.current) return;
      setSnapshot(next);
      setError(null);
    } catch (failure) {
      if (alive.current) setError(failure instanceof Error ? failure.message : String(failure));
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    void fetchExchangeRates();
    void readSnapshot();
    void readTransactions().then((state) => {
      if (alive.current) setTransactions(state);
    });
    return () => {
      alive.current = false;
    };
  }, [readSnapshot]);
  useSyncFrequencyRefetch(syncFrequency, () => void readSnapshot());
  useManualRefresh(() => void readSnapshot());

  if (snapshot === null && error === null) {
    return (
      <div className="flex h-full items-center justify-center" data-testid="dashboard-loading">
        <Spinner size={24} className="text-tarvo-accent" />
      </div>
    );
  }
  return <DashboardBody snapshot={snapshot} error={error} transactions={transactions} />;
}

// The page once the first snapshot (or its failure) is there.
export function DashboardBody({
  snapshot,
  error,
  transactions,
}: {
  snapshot: DashboardSnapshot | null;
  error: string | null;
  transactions: TransactionsState;
}) {
  const { t, language } = useT();
  const { formatCostPrecise, code } = useCurrency();
  const settings = useSettingsStore(
    useShallow((s) => ({
      userName: s.userName,
      balance: s.creditBalance,
      usdToNokRate: s.usdToNokRate,
      firstPurchaseAt: s.firstPurchaseAt,
      apiMode: s.apiMode,
      useProxy: s.useProxy,
      openBuyDialog: s.setShowBuyCreditsModal,
    })),
  );
  const { lowBalanceCriticalUsd } = useBillingSettings();

  const billing = snapshot?.billing;
  const today = billing?.today;
  const month = billing?.month;
  const total = billing?.total;
  const alert = balanceAlert(settings.apiMode, settings.useProxy, lowBalanceCriticalUsd, settings.balance);
  const balanceDetail =
    code === 'USD'
      ? language === 'nb'
        ? nokDetail(settings.balance, settings.usdToNokRate)
        : null
      : usdDetail(settings.balance);
  const monthCharge = month?.customerChargeUsd ?? 0;
  const monthWithout = monthCharge + (month?.grossSavingsUsd ?? 0);
  const [withoutWidth, withWidth] = costBarWidths(monthWithout, monthCharge);
  const monthPct = month?.savingsPct ?? 0;
  const todayPct = today?.savingsPct ?? 0;
  const environment = snapshot?.environment;
  const tiles: { key: string; label: string; value: number; unit: BaseUnit; icon: ReactNode }[] = [
    { key: 'energy', label: t('dashboard.energySaved'), value: environment?.energyKwh ?? 0, unit: 'kWh', icon: <EnergyIcon size={14} className="text-tarvo-warning" /> },
    { key: 'co2', label: t('dashboard.co2Avoided'), value: environment?.co2Kg ?? 0, unit: 'kg', icon: <LeafIcon size={14} className="text-tarvo-success" /> },
    { key: 'water', label: t('dashboard.waterSaved'), value: environment?.waterLiters ?? 0, unit: 'L', icon: <WaterIcon size={14} className="text-tarvo-accent" /> },
    { key: 'gpu', label: t('dashboard.gpuHoursSaved'), value: environment?.gpuHours ?? 0, unit: 'h', icon: <ChipIcon size={14} className={muted} /> },
    { key: 'area', label: t('dashboard.datacenterArea'), value: environment?.datacenterAreaM2 ?? 0, unit: 'm²', icon: <ScaleIcon size={14} className={muted} /> },
  ];
  const perMonth = `/${t('dashboard.perMonthShort')}`;

  return (
    <PageFrame
      testId="dashboard"
      title={t('dashboard.title')}
      subtitle={
        <span data-testid="dashboard-account">
          {headerLine(settings.userName, snapshot?.plan ?? null, {
            one: t('dashboard.employeeOne'),
            many: t('dashboard.employeeMany'),
          })}
        </span>
      }
    >

        {error !== null && (
          <div role="alert" className="flex items-center gap-2 rounded-lg border border-tarvo-warning/40 bg-tarvo-warning/10 px-3 py-2 text-sm">
            <WarningIcon size={16} className="text-tarvo-warning" />
            {`${t('dashboard.fetchError')} ${error}`}
          </div>
        )}

        {alert !== null && (
          <div
            role="alert"
            data-testid="dashboard-balance-alert"
            data-level={alert}
            className={`flex items-center gap-3 rounded-lg border px-3 py-2 text-sm ${
              alert === 'empty' ? 'border-tarvo-danger/40 bg-tarvo-danger/10' : 'border-tarvo-warning/40 bg-tarvo-warning/10'
            }`}
          >
            <WarningIcon size={16} className={alert === 'empty' ? 'text-tarvo-danger' : 'text-tarvo-warning'} />
            <div className="min-w-0 flex-1">
              <p className="font-semibold">
                {t(alert === 'empty' ? 'creditBalancePage.emptyAlertTitle' : 'creditBalancePage.criticalAlertTitle')}
              </p>
              <p>{t(alert === 'empty' ? 'creditBalancePage.emptyAlertBody' : 'creditBalancePage.criticalAlertBody')}</p>
            </div>
            <button
              type="button"
              onClick={() => settings.openBuyDialog(true, 'lowBalance')}
              className={`rounded-md px-3 py-1.5 text-xs font-semibold text-tarvo-dark-bg ${alert === 'empty' ? 'bg-tarvo-danger' : 'bg-tarvo-warning'} ${focusRing}`}
            >
              {t('creditBalancePage.buyNowCta')}
            </button>
          </div>
        )}

        <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
          <Card label={t('dashboard.balance')} value={formatCostPrecise(settings.balance)} icon={<WalletIcon size={14} />} testId="card-balance">
            {balanceDetail !== null && <p className={`mt-1 font-mono text-xs ${muted}`}>{balanceDetail}</p>}
            {!settings.firstPurchaseAt && settings.balance > 0 && (
              <p className={`mt-1 text-xs ${muted}`}>{t('dashboard.balanceFreeBonus')}</p>
            )}
          </Card>
          <Card
            label={t('dashboard.apiKeys')}
            value={snapshot?.apiKeyCount ?? '—'}
            icon={<KeyIcon size={14} />}
            testId="card-api-keys"
          >
            {(snapshot?.apiKeyCount ?? null) === null && <p className={`mt-1 text-xs ${muted}`}>{t('dashboard.apiKeysHidden')}</p>}
          </Card>
          <Card label={t('dashboard.savings')} value={`${monthPct}%`} icon={<CoinIcon size={14} />} testId="card-savings">
            <p className={`mt-1 text-xs ${muted}`}>{t('dashboard.savingsThisMonth')}</p>
          </Card>
        </div>

        <div>
          <button
            type="button"
            onClick={() => settings.openBuyDialog(true)}
            className={`text-sm font-medium text-tarvo-accent underline-offset-2 hover:underline ${focusRing}`}
          >
            {t('dashboard.buyCredits')}
          </button>
        </div>

        <UsageChart rows={billing?.daily30 ?? []} empty={t('dashboard.noUsageYet')} title={t('dashboard.usageLast30Days')} />

        <section aria-label={t('dashboard.yourSavingsSection')}>
          <h2 className={heading}>{t('dashboard.yourSavingsSection')}</h2>
          <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
            <Card label={t('dashboard.savedToday')} value={formatCostPrecise(today?.customerSavingsUsd ?? 0)} testId="saved-today">
              {todayPct !== 0 && (
                <p className={`mt-1 text-xs font-semibold ${todayPct > 0 ? 'text-tarvo-success' : 'text-tarvo-danger'}`}>
                  {`${todayPct > 0 ? '↑' : '↓'} ${Math.round(Math.abs(todayPct))}%`}
                </p>
              )}
            </Card>
            <Card label={t('dashboard.savedThisMonth')} value={formatCostPrecise(month?.customerSavingsUsd ?? 0)} testId="saved-month" />
            <Card label={t('dashboard.savedTotal')} value={formatCostPrecise(total?.customerSavingsUsd ?? 0)} testId="saved-total" />
            <Card label={t('dashboard.tokensThisMonth')} value={formatCompact(month?.tokensUsed ?? 0)} testId="tokens-month" />
          </div>
        </section>

        <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
          <section className={card} aria-label={t('dashboard.costComparison')}>
            <h2 className={heading}>{t('dashboard.costComparison')}</h2>
            <div className="flex flex-col gap-3 text-sm">
              <div>
                <div className="mb-1 flex justify-between">
                  <span>{t('dashboard.withoutOmbrix')}</span>
                  <span className="font-mono tabular-nums">{`${formatCostPrecise(monthWithout)}${perMonth}`}</span>
                </div>
                <div className="h-2 rounded bg-black/5 dark:bg-white/10">
                  <div className="h-2 rounded bg-tarvo-danger/70" style={{ width: `${withoutWidth}%` }} />
                </div>
              </div>
              <div>
                <div className="mb-1 flex justify-between">
                  <span>{t('dashboard.withOmbrix')}</span>
                  <span className="font-mono tabular-nums">
                    {`${formatCostPrecise(monthCharge)}${perMonth}`}
                    {monthPct > 0 && <span className="ml-2 text-tarvo-success">{`-${monthPct.toFixed(0)}%`}</span>}
                  </span>
                </div>
                <div className="h-2 rounded bg-black/5 dark:bg-white/10">
                  <div className="h-2 rounded bg-tarvo-success" style={{ width: `${withWidth}%` }} />
                </div>
              </div>
            </div>
          </section>

          <section className={card} aria-label={t('dashboard.spendOverview')}>
            <h2 className={heading}>{t('dashboard.spendOverview')}</h2>
            <dl className="flex flex-col gap-2 text-sm">
              <div className="flex justify-between gap-2">
                <dt>{t('dashboard.tokensToday')}</dt>
                <dd className="text-right font-mono tabular-nums">
                  {`${formatCompact(today?.tokensUsed ?? 0)} tokens`}
                  <span className={`block text-xs ${muted}`}>{formatCostPrecise(today?.customerSavingsUsd ?? 0)}</span>
                </dd>
              </div>
              <div className="flex justify-between gap-2">
                <dt>{t('dashboard.thisMonth')}</dt>
                <dd className="text-right font-mono tabular-nums">
                  {`${formatCompact(month?.tokensUsed ?? 0)} tokens · ${monthPct}% ${t('dashboard.savedSuffix')}`}
                  <span className={`block text-xs ${muted}`}>
                    {`${formatCostPrecise(month?.customerSavingsUsd ?? 0)} ${t('dashboard.savedSuffix')}`}
                  </span>
                </dd>
              </div>
            </dl>
          </section>
        </div>

        <section className={card} aria-label={t('dashboard.environmentImpact')}>
          <h2 className={heading}>{t('dashboard.environmentImpact')}</h2>
          <ScopeNote scope="account" className={`-mt-2 mb-3 ${muted}`} />
          <div className="grid grid-cols-2 gap-3 md:grid-cols-5">
            {tiles.map((tile) => {
              const scaled = scaleUnit(tile.value, tile.unit);
              return (
                <div key={tile.key} data-testid={`env-${tile.key}`} className="rounded-lg bg-black/[0.03] p-3 dark:bg-white/5">
                  <div className={`flex items-center gap-1 text-xs ${muted}`}>
                    {tile.icon}
                    {tile.label}
                  </div>
                  <div className="mt-1 font-mono text-lg font-semibold tabular-nums">
                    {scaled.value} <span className={`text-xs font-normal ${muted}`}>{scaled.unit}</span>
                  </div>
                </div>
              );
            })}
          </div>
        </section>

        <section className={card} aria-label={t('dashboard.recentTransactions')}>
          <h2 className={heading}>{t('dashboard.recentTransactions')}</h2>
          <Transactions state={transactions} format={formatCostPrecise} />
        </section>
    </PageFrame>
  );
}

function Transactions(props: { state: TransactionsState; format: (usd: number) => string }) {
  const { t } = useT();
  if (props.state.kind === 'loading') return <Spinner size={16} className="text-tarvo-accent" />;
  if (props.state.kind === 'failed') return <p className={`text-sm ${muted}`}>{t('dashboard.transactionsFetchError')}</p>;
  const entries = props.state.history.entries;
  if (entries.length === 0) return <p className={`text-sm ${muted}`}>{t('dashboard.noTransactions')}</p>;
  const th = `px-2 py-1.5 text-left text-xs font-medium ${muted}`;
  return (
    <table className="w-full text-sm" data-testid="transactions">
      <thead>
        <tr>
          <th className={th}>{t('dashboard.txTime')}</th>
          <th className={th}>{t('dashboard.txApp')}</th>
          <th className={th}>{t('dashboard.txModel')}</th>
          <th className={`${th} text-right`}>{t('dashboard.txTokens')}</th>
          <th className={`${th} text-right`}>{t('dashboard.txCompr')}</th>
          <th className={`${th} text-right`}>{t('dashboard.txCharge')}</th>
        </tr>
      </thead>
      <tbody>
        {entries.map((entry, i) => (
          <tr key={`${entry.timestamp}-${i}`} className="border-t border-tarvo-light-border dark:border-tarvo-dark-border">
            <td className="px-2 py-1.5 font-mono tabular-nums">{transactionTime(entry.timestamp)}</td>
            <td className="px-2 py-1.5">tvq</td>
            <td className="px-2 py-1.5">{entry.model}</td>
            <td className="px-2 py-1.5 text-right font-mono tabular-nums">
              {formatCompact(entry.tokens_input_sent + entry.tokens_output)}
            </td>
            <td className="px-2 py-1.5 text-right font-mono tabular-nums">{`${transactionCompression(entry)}%`}</td>
            <td className="px-2 py-1.5 text-right font-mono tabular-nums">{props.format(entry.customer_charge_usd)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
