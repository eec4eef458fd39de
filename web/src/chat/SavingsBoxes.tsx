// The two figures of the chat page's header bars: what the open conversation saved through the
// proxy, and the account's climate figures from the portal.
import { useMemo, type ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import type { EnvironmentFigures } from '../lib/usage/dashboardSnapshot';
import { useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import { ChipIcon, EnergyIcon, LeafIcon, WarningIcon, WaterIcon } from '../ui/icons';
import { conversationSavings, isProxyMode } from './chatFigures';
import { loadDashboardReads } from './chatModules';
import { usePortalFigures } from './portalFigures';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const focusRing =
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 focus-visible:ring-offset-0';

function Divider() {
  return (
    <span aria-hidden="true" className="text-tarvo-light-border dark:text-tarvo-dark-border">
      |
    </span>
  );
}

export function ProxySavingsBox() {
  const { t, language } = useT();
  const { formatCostPrecise } = useCurrency();
  const { apiMode, useProxy, setApiMode } = useSettingsStore(
    useShallow((s) => ({ apiMode: s.apiMode, useProxy: s.useProxy, setApiMode: s.setApiMode })),
  );
  const { messages, activeId } = useChatStore(
    useShallow((s) => ({ messages: s.messages, activeId: s.activeConversationId })),
  );
  const savings = useMemo(
    () =>
      conversationSavings(activeId === null ? messages : messages.filter((m) => m.convId === activeId)),
    [messages, activeId],
  );

  if (!isProxyMode(apiMode, useProxy)) {
    return (
      <div data-testid="proxy-savings" className="flex min-w-0 items-center gap-2 text-xs">
        <WarningIcon size={14} className="shrink-0 text-tarvo-warning" />
        <span className={`whitespace-nowrap ${muted}`}>{t('chat.proxyDisabled')}</span>
        <button
          type="button"
          onClick={() => setApiMode('tarvo-credits')}
          className={`whitespace-nowrap rounded font-medium text-tarvo-accent underline-offset-2 hover:underline ${focusRing}`}
        >
          {t('chat.enableProxy')}
        </button>
      </div>
    );
  }

  const tokens = new Intl.NumberFormat(language === 'nb' ? 'nb-NO' : 'en-US').format(savings.tokens);
  return (
    <div
      data-testid="proxy-savings"
      className="flex min-w-0 items-center gap-1.5 overflow-hidden whitespace-nowrap text-xs"
    >
      <span className={muted}>{`${t('chat.convSavedLabel')}:`}</span>
      <span className="font-mono font-semibold tabular-nums text-tarvo-success">+{tokens}</span>
      <span className={muted}>{t('chat.savingsInConv')}</span>
      <Divider />
      <span className="font-mono font-semibold tabular-nums text-tarvo-success">
        {formatCostPrecise(savings.money)}
      </span>
      <span className={muted}>{t('chat.costInConv')}</span>
      {savings.multiplier !== null && (
        <>
          <Divider />
          <span className="flex items-center gap-1" title={t('chat.multiplierTooltip')}>
            <span className={muted}>{t('chat.multiplierLabel')}</span>
            <span className="font-mono font-semibold tabular-nums text-tarvo-accent">
              {savings.multiplier.toFixed(2)}×
            </span>
            <span className={muted}>{t('chat.multiplierLonger')}</span>
          </span>
        </>
      )}
    </div>
  );
}

interface ClimateFigures {
  environment: EnvironmentFigures;
  tokensUsed: boolean;
}

// A snapshot without tokens used (also what a failed read gives) keeps the figures shown.
async function readClimateFigures(): Promise<ClimateFigures | null> {
  const { getDashboardSnapshot } = await loadDashboardReads();
  const snapshot = await getDashboardSnapshot();
  if (snapshot.billing.total.tokensUsed <= 0) return null;
  return { environment: { ...snapshot.environment }, tokensUsed: true };
}

function fixed(value: number | undefined, digits: number): string | null {
  return typeof value === 'number' && Number.isFinite(value) ? value.toFixed(digits) : null;
}

function Figure(props: { icon: ReactNode; value: string; unit: string; tooltip: string }) {
  return (
    <span className="flex items-center gap-1" title={props.tooltip} aria-label={props.tooltip} role="img">
      <span aria-hidden="true" className="flex items-center gap-1">
        {props.icon}
        <span className="font-mono tabular-nums text-tarvo-light-text dark:text-tarvo-dark-text">
          {props.value}
        </span>
        <span className={muted}>{props.unit}</span>
      </span>
    </span>
  );
}

export function EnvironmentSavingsBox() {
  const { t } = useT();
  const figures = usePortalFigures(readClimateFigures, { onManualRefresh: true });
  const env = figures?.tokensUsed ? figures.environment : null;
  const dash = '—';
  const saved = `${t('chat.envSaved')} (${t('chat.totalSavedShort').toLowerCase()})`;
  const rows = [
    {
      key: 'energy',
      icon: <EnergyIcon size={13} className="text-tarvo-warning" />,
      label: t('chat.envEnergy'),
      value: fixed(env?.energyKwh, 3),
      unit: t('chat.envKwh'),
    },
    {
      key: 'water',
      icon: <WaterIcon size={13} className="text-tarvo-accent" />,
      label: t('chat.envWater'),
      value: fixed(env?.waterLiters, 3),
      unit: t('chat.envLiters'),
    },
    {
      key: 'co2',
      icon: <LeafIcon size={13} className="text-tarvo-success" />,
      label: t('chat.envCo2'),
      value: fixed(env === null ? undefined : env.co2Kg * 1000, 1),
      unit: t('chat.envGrams'),
    },
    {
      key: 'cpu',
      icon: <ChipIcon size={13} className={muted} />,
      label: t('chat.envCpu'),
      value: fixed(env === null ? undefined : env.gpuHours * 3600, 1),
      unit: t('chat.envSeconds'),
    },
  ];
  return (
    <div data-testid="environment-savings" className="flex min-w-0 items-center gap-3 whitespace-nowrap text-xs">
      <span className={muted}>{t('chat.totalSavedShort')}:</span>
      {rows.map((row) => {
        const value = row.value ?? dash;
        return (
          <Figure
            key={row.key}
            icon={row.icon}
            value={value}
            unit={row.unit}
            tooltip={`${row.label}: ${value} ${row.unit} ${saved}`}
          />
        );
      })}
    </div>
  );
}
