// The title bar the interface draws for the undecorated main window: brand, Back, the drag
// region, the balance chip, the quick settings and the window buttons. A press in the drag region
// moves the window; a double click there maximizes or restores it.
import { useCallback, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { effectiveCurrency } from '../lib/format/currency';
import { useSyncFrequencyRefetch } from '../lib/window/refresh';
import { balanceTone, useBillingSettings, type BalanceTone } from '../lib/billing/billingSettings';
import { usePageHelpStore } from '../stores/pageHelpStore';
import { useSettingsStore, type Currency } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import { BarButton, useWindowButtonLabels, WindowButtons } from '../ui/barButtons';
import { focusRing, hoverSurface, muted } from '../ui/barClasses';
import { dragRegion } from '../ui/dragRegion';
import {
  ArrowLeftIcon,
  ChevronDownIcon,
  CoinIcon,
  GlobeIcon,
  HelpIcon,
  LogoutIcon,
  MoonIcon,
  RefreshIcon,
  SunIcon,
} from '../ui/icons';
import { refreshBalance } from './balance';
import { useGoBack } from './navigation';
import { useOpenLogoutConfirm } from '../stores/useOpenLogoutConfirm';
import { onWindowBarMouseDown, runWindowOp } from './windowOps';

const TONE_CLASS: Readonly<Record<BalanceTone, string>> = {
  danger: 'text-tarvo-danger',
  warning: 'text-tarvo-warning',
  success: 'text-tarvo-success',
};

function BalanceChip() {
  const { t } = useT();
  const { formatCostPrecise } = useCurrency();
  const location = useLocation();
  const navigate = useNavigate();
  const goBack = useGoBack();
  const { creditBalance, totalAvailableUsd, connected, syncFrequency } = useSettingsStore(
    useShallow((s) => ({
      creditBalance: s.creditBalance,
      totalAvailableUsd: s.totalAvailableUsd,
      connected: s.isConnectedToOmbrix,
      syncFrequency: s.syncFrequency,
    })),
  );
  const { lowBalanceCriticalUsd, lowBalanceWarnUsd } = useBillingSettings();
  const [refreshing, setRefreshing] = useState(false);
  const [failed, setFailed] = useState(false);
  const running = useRef(false);

  const refresh = useCallback(async () => {
    if (running.current || !useSettingsStore.getState().isConnectedToOmbrix) return;
    running.current = true;
    setRefreshing(true);
    try {
      const outcome = await refreshBalance();
      if (outcome !== 'skipped') setFailed(outcome !== 'refreshed');
    } finally {
      running.current = false;
      setRefreshing(false);
    }
  }, []);
  useSyncFrequencyRefetch(syncFrequency, () => void refresh());

  const tone = TONE_CLASS[balanceTone(creditBalance, totalAvailableUsd, lowBalanceCriticalUsd, lowBalanceWarnUsd)];
  const openBalance = () => {
    if (location.pathname === '/credit-balance') goBack();
    else void navigate('/credit-balance');
  };

  return (
    <div
      data-testid="balance-chip"
      className="flex h-7 items-stretch overflow-hidden rounded-md border border-tarvo-light-border bg-tarvo-light-bg text-xs dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg"
    >
      <button
        type="button"
        title={t('titleBar.balanceTooltip')}
        onClick={openBalance}
        className={`flex items-center gap-1.5 px-2.5 transition-colors hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-surface ${focusRing} focus-visible:ring-inset`}
      >
        <CoinIcon size={14} className={tone} />
        <span className={`whitespace-nowrap ${muted}`}>{t('titleBar.balanceLabel')}:</span>
        <span data-testid="balance-amount" className={`whitespace-nowrap font-mono font-semibold tabular-nums ${tone}`}>
          {formatCostPrecise(creditBalance)}
        </span>
        {failed && (
          <span
            role="img"
            aria-label={t('titleBar.balanceRefreshFailed')}
            title={t('titleBar.balanceRefreshFailed')}
            className="font-bold text-tarvo-warning"
          >
            !
          </span>
        )}
      </button>
      <button
        type="button"
        aria-label={t('titleBar.balanceRefresh')}
        title={t('titleBar.balanceRefresh')}
        disabled={refreshing || !connected}
        onClick={() => void refresh()}
        className={`flex w-7 items-center justify-center border-l border-tarvo-light-border transition-colors dark:border-tarvo-dark-border ${muted} ${hoverSurface} disabled:cursor-not-allowed disabled:opacity-50 disabled:hover:bg-transparent ${focusRing} focus-visible:ring-inset`}
      >
        <RefreshIcon size={13} className={refreshing ? 'animate-spin' : ''} />
      </button>
    </div>
  );
}

const CURRENCY_OPTIONS: readonly Exclude<Currency, 'auto'>[] = ['nok', 'usd', 'sek', 'dkk', 'eur'];

function CurrencySelect() {
  const { t, language } = useT();
  const currency = useSettingsStore((s) => s.currency);
  const setCurrency = useSettingsStore((s) => s.setCurrency);
  return (
    <div className="relative flex items-center">
      <select
        aria-label={t('settings.currency')}
        title={t('settings.currency')}
        value={effectiveCurrency(currency, language)}
        onChange={(event) => setCurrency(event.target.value as Currency)}
        className={`h-7 cursor-pointer appearance-none rounded-md border border-tarvo-light-border bg-transparent py-0 pl-2 pr-5 text-[11px] font-semibold uppercase transition-colors dark:border-tarvo-dark-border ${muted} ${hoverSurface} ${focusRing}`}
      >
        {CURRENCY_OPTIONS.map((code) => (
          <option key={code} value={code} className="bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text">
            {code.toUpperCase()}
          </option>
        ))}
      </select>
      <ChevronDownIcon size={11} className={`pointer-events-none absolute right-1.5 ${muted}`} />
    </div>
  );
}

export function TitleBar() {
  const { t, language } = useT();
  const location = useLocation();
  const goBack = useGoBack();
  const openLogoutConfirm = useOpenLogoutConfirm();
  const theme = useSettingsStore((s) => s.theme);
  const toggleTheme = useSettingsStore((s) => s.toggleTheme);
  const setLanguage = useSettingsStore((s) => s.setLanguage);
  const toggleHelp = usePageHelpStore((s) => s.toggleHelp);
  const windowButtonLabels = useWindowButtonLabels();

  return (
    <header
      onMouseDown={onWindowBarMouseDown}
      className="flex h-9 shrink-0 select-none items-center gap-2 border-b border-tarvo-light-border bg-tarvo-light-surface pl-3 text-tarvo-light-text dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text"
    >
      <div className="flex shrink-0 items-center gap-2">
        <span aria-hidden="true" className="flex h-5 w-5 items-center justify-center rounded-[5px] bg-tarvo-accent text-[11px] font-bold leading-none text-white shadow-sm shadow-tarvo-accent/30">
          T
        </span>
        <span className="text-sm font-semibold tracking-tight">{__TVQ_BUILD__.productName}</span>
      </div>
      {location.pathname !== '/chat' && (
        <button
          type="button"
          onClick={goBack}
          className={`ml-1 flex h-7 shrink-0 items-center gap-1 rounded-md px-2 text-xs font-medium transition-colors ${muted} ${hoverSurface} ${focusRing}`}
        >
          <ArrowLeftIcon size={14} />
          {t('common.back')}
        </button>
      )}
      <div {...dragRegion} data-testid="drag-region" className="h-full min-w-6 flex-1 self-stretch" />
      <BalanceChip />
      <span
        {...dragRegion}
        className={`hidden shrink-0 cursor-default whitespace-nowrap px-1 text-[11px] lg:block ${muted}`}
      >
        {t('common.copyright')}
      </span>
      <div className="flex shrink-0 items-center gap-0.5">
        <BarButton label={t('pageHelp.buttonTooltip')} onClick={toggleHelp}>
          <HelpIcon size={15} />
        </BarButton>
        <BarButton label={t('nav.logout')} onClick={openLogoutConfirm}>
          <LogoutIcon size={15} />
        </BarButton>
        <BarButton label={theme === 'dark' ? t('settings.lightMode') : t('settings.darkMode')} onClick={toggleTheme}>
          {theme === 'dark' ? <SunIcon size={15} /> : <MoonIcon size={15} />}
        </BarButton>
        <BarButton
          label={language === 'en' ? t('settings.languageNb') : t('settings.languageEn')}
          onClick={() => setLanguage(language === 'en' ? 'nb' : 'en')}
        >
          <GlobeIcon size={15} />
          {/* The language shown now; the button's name says what a press does. */}
          <span aria-hidden="true" className="text-[11px] font-semibold">
            {language === 'en' ? 'EN' : 'NO'}
          </span>
        </BarButton>
        <CurrencySelect />
      </div>
      <WindowButtons className="ml-1" labels={windowButtonLabels} run={(op) => void runWindowOp(op)} />
    </header>
  );
}
