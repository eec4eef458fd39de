// The token analytics page: what the proxy saved for the user over a chosen period, from the
// portal's usage history, or from the open conversation's messages while there is none; it opens
// with the scaling proof.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { getBillingHistory, utcDate, utcDaysBack, type BillingHistory } from '../lib/usage/dashboardSnapshot';
import { useChatStore } from '../stores/chatStore';
import { useCurrency } from '../stores/useCurrency';
import { WarningIcon } from '../ui/icons';
import {
  analyticsFigures,
  analyticsWarnings,
  compressionSeries,
  fallbackMessages,
  HISTORY_DAYS,
  integrityProblems,
  PERIOD_LABEL_KEYS,
  PERIODS,
  topConversations,
  type AnalyticsPeriod,
} from './analyticsFigures';
import { CompressionChart, TopConversationsChart } from './AnalyticsCharts';
import { ScalingProofPanel } from './ScalingProofPanel';
import { PageFrame } from '../ui/PageFrame';

const HISTORY_LIMIT = 500;

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-4 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';

interface HistoryState {
  history: BillingHistory | null;
  readAtMs: number | null;
  syncing: boolean;
  failed: boolean;
}

// The portal's history for the period, read again whenever the period changes; an answer for a
// period no longer chosen is dropped.
function useUsageHistory(period: AnalyticsPeriod): HistoryState {
  const [state, setState] = useState<HistoryState>({ history: null, readAtMs: null, syncing: true, failed: false });
  const latest = useRef(0);
  useEffect(() => {
    const request = ++latest.current;
    setState((s) => ({ ...s, syncing: true }));
    const now = new Date();
    void getBillingHistory(utcDaysBack(now, HISTORY_DAYS[period]), utcDate(now), HISTORY_LIMIT).then(
      (history) => {
        if (latest.current !== request) return;
        setState(
          history === null
            ? { history: null, readAtMs: null, syncing: false, failed: true }
            : { history, readAtMs: Date.now(), syncing: false, failed: false },
        );
      },
    );
    return () => {
      latest.current += 1;
    };
  }, [period]);
  return state;
}

function Figure(props: { label: string; value: string; note?: string; testId: string; large?: boolean }) {
  return (
    <div className={card} data-testid={props.testId}>
      <div className={`text-xs ${muted}`}>{props.label}</div>
      <div className={`mt-1 font-mono font-semibold tabular-nums ${props.large ? 'text-2xl' : 'text-lg'}`}>{props.value}</div>
      {props.note !== undefined && <div className={`mt-1 text-xs ${muted}`}>{props.note}</div>}
    </div>
  );
}

export function AnalyticsView() {
  const { t, language } = useT();
  const { formatCostPrecise } = useCurrency();
  const [period, setPeriod] = useState<AnalyticsPeriod>('all');
  const { history, readAtMs, syncing, failed } = useUsageHistory(period);
  const { messages, conversations, memoryPoints } = useChatStore(
    useShallow((s) => ({ messages: s.messages, conversations: s.conversations, memoryPoints: s.memoryPoints })),
  );

  const local = useMemo(() => fallbackMessages(messages, period, Date.now()), [messages, period]);
  const figures = useMemo(() => analyticsFigures(history, local), [history, local]);
  const compression = useMemo(() => compressionSeries(local, period, memoryPoints), [local, period, memoryPoints]);
  const top = useMemo(() => topConversations(conversations, local), [conversations, local]);
  const warnings = useMemo(() => analyticsWarnings(history, local, figures), [history, local, figures]);
  const warningText = warnings.join('\n');
  useEffect(() => {
    if (warningText !== '') for (const line of warningText.split('\n')) console.warn(line);
  }, [warningText]);

  const locale = language === 'nb' ? 'nb-NO' : 'en-US';
  const problems = integrityProblems(history?.summary.integrity);

  return (
    <PageFrame
      testId="analytics"
      title={t('analytics.title')}
      actions={
        <div className={`flex items-center gap-2 text-xs ${muted}`} data-testid="analytics-sync">
          {syncing ? (
            <>
              <span className="h-2 w-2 animate-pulse rounded-full bg-tarvo-accent" aria-hidden="true" />
              {t('analytics.syncing')}
            </>
          ) : (
            readAtMs !== null && `${t('profile.lastSynced')}: ${new Date(readAtMs).toLocaleTimeString(locale)}`
          )}
        </div>
      }
    >

        {problems !== null && (
          <p role="alert" className="text-sm text-tarvo-warning" data-testid="analytics-integrity">
            <strong>{`⚠ ${t('analytics.integrityWarning')}`}</strong>
            {problems.sum && ` ${t('analytics.integritySumDrift')}`}
            {problems.tokens && ` · ${t('analytics.integrityTokenDrift')}`}
          </p>
        )}

        {failed && history === null && (
          <div
            role="alert"
            className="flex items-center gap-2 rounded-lg border border-tarvo-warning/40 bg-tarvo-warning/10 px-3 py-2 text-sm"
            data-testid="analytics-fetch-error"
          >
            <WarningIcon size={16} className="shrink-0 text-tarvo-warning" />
            {t('analytics.fetchError')}
          </div>
        )}

        <div className="flex gap-2" role="group">
          {PERIODS.map((p) => (
            <button
              key={p}
              type="button"
              aria-pressed={p === period}
              onClick={() => setPeriod(p)}
              className={`rounded-md border px-3 py-1.5 text-sm ${focusRing} ${
                p === period
                  ? 'border-tarvo-accent bg-tarvo-accent font-semibold text-tarvo-dark-bg'
                  : 'border-tarvo-light-border hover:bg-tarvo-light-surface dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-surface'
              }`}
            >
              {t(PERIOD_LABEL_KEYS[p])}
            </button>
          ))}
        </div>

        <ScalingProofPanel />

        <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
          <Figure
            testId="analytics-total-spent"
            large
            label={t('analytics.totalSpent')}
            value={formatCostPrecise(figures.totalSpentUsd)}
            note={t('analytics.totalSpentNote')}
          />
          <Figure
            testId="analytics-your-savings"
            large
            label={t('analytics.yourSavingsTitle')}
            value={formatCostPrecise(figures.yourSavingsUsd)}
            note={t('analytics.yourSavingsNote')}
          />
          <Figure
            testId="analytics-ombrix-share"
            large
            label={t('analytics.ombrixShareTitle')}
            value={formatCostPrecise(figures.makerShareUsd)}
            note={t('analytics.ombrixShareNote')}
          />
        </div>

        <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
          <Figure testId="analytics-tokens-saved" label={t('analytics.totalTokensSaved')} value={figures.tokensSaved.toLocaleString(locale)} />
          <Figure
            testId="analytics-gross-savings"
            label={t('analytics.grossSavings')}
            value={formatCostPrecise(figures.grossSavingsUsd)}
            note={t('analytics.grossSavingsNote')}
          />
          <Figure testId="analytics-avg-recall" label={t('analytics.avgRecallPerTurn')} value={figures.avgRecallPerTurn} />
        </div>

        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <CompressionChart rows={compression} />
          <TopConversationsChart rows={top} />
        </div>
    </PageFrame>
  );
}
