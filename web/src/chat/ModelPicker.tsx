// The model drop-down of the chat page's header: the chosen model on its button, and a list in
// favourites, recently used and all models, where a model that cannot be used is marked, cannot be
// chosen and says why. When nothing can be used for want of credits or of a key, the list offers
// the way out. Names and tiers are the catalogue's texts: each is isolated from the list's own
// words and cut for display when far too long. From the keyboard, Down or Up on the button opens
// the list on the chosen model and the arrow keys move between the models.
import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';
import { refresh as refreshCatalog } from '../lib/providers/catalogClient';
import { touchModel } from '../lib/providers/modelPreferences';
import { useChatStore } from '../stores/chatStore';
import { useModelStore, type DisplayableModel } from '../stores/modelStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import { focusRing, muted } from '../ui/controlClasses';
import { ChevronDownIcon, RefreshIcon, WarningIcon } from '../ui/icons';
import { ModelFilterToggle } from '../ui/ModelFilterToggle';
import { opensWithArrows, OPTION, usePopupKeys } from '../ui/menuKeys';
import { isolatedName, Name, shownName } from '../ui/names';
import {
  blockedNotice,
  buttonModel,
  pickerCandidates,
  pickerSections,
  REASON_CHIP,
} from './modelPickerList';

const FOCUS_REFRESH_GAP_MS = 60_000;

// The catalogue refreshed, then the store's models loaded again: by the refresh button, and on
// window focus once a minute at most. One at a time; failures leave the list as it is.
function useCatalogRefresh() {
  const [refreshing, setRefreshing] = useState(false);
  const running = useRef(false);
  const lastRefresh = useRef(0);
  const run = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setRefreshing(true);
    lastRefresh.current = Date.now();
    try {
      await refreshCatalog();
      await useModelStore.getState().loadModels();
    } catch {
      // The list shows what the store holds.
    } finally {
      running.current = false;
      setRefreshing(false);
    }
  }, []);
  useEffect(() => {
    const onFocus = () => {
      if (Date.now() - lastRefresh.current >= FOCUS_REFRESH_GAP_MS) void run();
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [run]);
  return { refreshing, run };
}

function reasonText(model: DisplayableModel, t: (key: string) => string): string {
  switch (model.disabledReason) {
    case 'no-provider-key':
      return fillText(t('chat.modelDisabledNoKey'), {
        provider: isolatedName(model.missingProvider || model.provider),
      });
    case 'low-balance':
      return t('chat.modelDisabledLowBalance');
    case 'deprecated':
      return t('chat.modelDisabledDeprecated');
    case 'not-allowed-for-customer-type':
      return fillText(t('chat.modelDisabledNotAllowedForCustomerType'), {
        filteredBy: isolatedName(model.filteredBy || '—'),
      });
    default:
      return '';
  }
}

interface RowProps {
  model: DisplayableModel;
  chosen: boolean;
  onChoose: (model: DisplayableModel) => void;
}

function ModelRow({ model, chosen, onChoose }: RowProps) {
  const { t } = useT();
  const { formatCostPrecise } = useCurrency();
  const reason = model.disabledReason;
  const why = reason ? reasonText(model, t) : undefined;
  return (
    <li role="none">
      <button
        type="button"
        role="option"
        aria-selected={chosen}
        aria-disabled={reason !== undefined}
        title={why}
        data-model={model.id}
        onClick={() => {
          if (reason === undefined) onChoose(model);
        }}
        className={`flex w-full items-center gap-3 rounded-md px-2.5 py-1.5 text-left text-[13px] transition-colors ${focusRing} ${
          reason !== undefined
            ? 'cursor-not-allowed opacity-55'
            : 'hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-border/60'
        } ${chosen ? 'text-tarvo-accent' : ''}`}
      >
        <span className="min-w-0 flex-1">
          <span className="block truncate font-medium">
            <Name text={model.name} />
          </span>
          <span className={`block truncate text-[11px] ${muted}`}>
            <Name text={model.provider} />
            {reason === undefined && model.tier && (
              <>
                {' · '}
                <Name text={model.tier} />
              </>
            )}
          </span>
        </span>
        {reason !== undefined && (
          <span className="shrink-0 rounded-full bg-tarvo-warning/15 px-2 py-0.5 text-[10px] font-semibold text-tarvo-warning">
            {t(REASON_CHIP[reason])}
          </span>
        )}
        <span className={`shrink-0 font-mono text-[11px] tabular-nums ${muted}`}>
          {formatCostPrecise(model.inputPricePer1k)}/1K
        </span>
      </button>
    </li>
  );
}

function Section({ title, children }: { title: string | null; children: ReactNode }) {
  return (
    <li role="presentation" className="py-1">
      {title && <p className={`px-2.5 pb-1 pt-1.5 text-[10px] font-semibold uppercase tracking-wide ${muted}`}>{title}</p>}
      <ul role="group" aria-label={title ?? undefined}>
        {children}
      </ul>
    </li>
  );
}

export function ModelPicker() {
  const { t } = useT();
  const navigate = useNavigate();
  const { selectedId, setSelectedId } = useChatStore(
    useShallow((s) => ({ selectedId: s.selectedModelId, setSelectedId: s.setSelectedModelId })),
  );
  // Whatever the displayable list reads: the models, the preferences, the permission refresh, the
  // routing mode, the keys and the balance.
  const store = useModelStore(
    useShallow((s) => ({ models: s.models, preferences: s.preferences, lastFetched: s.lastFetched })),
  );
  const settings = useSettingsStore(
    useShallow((s) => ({
      filter: s.modelFilter,
      apiMode: s.apiMode,
      balance: s.creditBalance,
      providerKeys: s.providerKeys,
      openBuyDialog: s.setShowBuyCreditsModal,
    })),
  );
  const [open, setOpen] = useState(false);
  const { refreshing, run } = useCatalogRefresh();
  const root = useRef<HTMLDivElement>(null);
  const providerId = useId();
  const list = useRef<HTMLDivElement>(null);
  const onListKeyDown = usePopupKeys(open, list, () => setOpen(false), { selector: OPTION, tabCloses: false });

  const candidates = pickerCandidates(useModelStore.getState().getDisplayableModels(), settings.filter);
  const sections = pickerSections(candidates, store.preferences, Date.now());
  const shown = buttonModel(candidates, selectedId, store.models.length > 0);
  const notice = blockedNotice(candidates);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('pointerdown', onPointer);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPointer);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const choose = (model: DisplayableModel) => {
    setSelectedId(model.id);
    setOpen(false);
    void touchModel(model.id);
  };

  const label =
    'model' in shown
      ? shownName(shown.model.name)
      : shown.state === 'loading'
        ? t('chat.modelLoading')
        : t('chat.modelNoneSelected');
  const rows = (list: readonly DisplayableModel[]) =>
    list.map((m) => <ModelRow key={m.id} model={m} chosen={m.id === selectedId} onChoose={choose} />);
  const titled = sections.favorites.length > 0 || sections.recent.length > 0;

  return (
    <div ref={root} className="relative" data-testid="model-picker">
      <button
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={`${t('chat.modelSelect')}: ${label}`}
        aria-describedby={'model' in shown && shown.model.provider ? providerId : undefined}
        disabled={'state' in shown && shown.state === 'loading'}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(event) => opensWithArrows(event, () => setOpen(true))}
        className={`flex max-w-80 items-center gap-2 rounded-md border border-tarvo-light-border px-2.5 py-1 text-[13px] transition-colors hover:bg-tarvo-light-surface disabled:cursor-default disabled:opacity-60 dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border/60 ${focusRing}`}
      >
        <span className="truncate font-medium" data-testid="model-picker-current">
          {label}
        </span>
        {'model' in shown && shown.model.provider && (
          // Read as the button's description, after its name.
          <span id={providerId} aria-hidden="true" className={`truncate text-[11px] ${muted}`}>
            <Name text={shown.model.provider} />
          </span>
        )}
        <ChevronDownIcon size={14} className={muted} />
      </button>
      {open && (
        <div
          ref={list}
          onKeyDown={onListKeyDown}
          className="absolute left-0 top-full z-30 mt-1 flex max-h-[28rem] w-[26rem] flex-col overflow-hidden rounded-xl border border-tarvo-light-border bg-tarvo-light-bg shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface">
          <div className="flex items-center justify-between gap-2 border-b border-tarvo-light-border px-3 py-2 dark:border-tarvo-dark-border">
            <span className="text-xs font-semibold">{t('chat.modelSelect')}</span>
            <div className="flex items-center gap-2">
              <ModelFilterToggle />
              <button
                type="button"
                title={t('chat.refreshCatalog')}
                aria-label={t('chat.refreshCatalog')}
                onClick={() => void run()}
                className={`flex h-7 w-7 items-center justify-center rounded-md ${muted} hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-border ${focusRing}`}
              >
                <RefreshIcon size={14} className={refreshing ? 'animate-spin' : ''} />
              </button>
            </div>
          </div>
          {notice === 'low-balance' && (
            <div role="note" className="flex gap-2 border-b border-tarvo-warning/30 bg-tarvo-warning/10 px-3 py-2.5 text-xs">
              <WarningIcon size={15} className="mt-0.5 shrink-0 text-tarvo-warning" />
              <div className="flex flex-col items-start gap-1.5">
                <p className="font-semibold">{t('chat.modelLowBalanceTitle')}</p>
                <p>{t('chat.modelLowBalanceBody')}</p>
                <button
                  type="button"
                  className="rounded-md bg-tarvo-accent px-2.5 py-1 font-semibold text-tarvo-dark-bg hover:bg-tarvo-accent2 hover:text-white"
                  onClick={() => {
                    setOpen(false);
                    settings.openBuyDialog(true, 'userInitiated');
                  }}
                >
                  {t('chat.modelLowBalanceBuy')}
                </button>
              </div>
            </div>
          )}
          {notice === 'no-provider-key' && (
            <div role="note" className="flex gap-2 border-b border-tarvo-warning/30 bg-tarvo-warning/10 px-3 py-2.5 text-xs">
              <WarningIcon size={15} className="mt-0.5 shrink-0 text-tarvo-warning" />
              <div className="flex flex-col items-start gap-1.5">
                <p className="font-semibold">{t('chat.modelNoKeyTitle')}</p>
                <p>{t('chat.modelNoKeyBody')}</p>
                <button
                  type="button"
                  className="rounded-md bg-tarvo-accent px-2.5 py-1 font-semibold text-tarvo-dark-bg hover:bg-tarvo-accent2 hover:text-white"
                  onClick={() => {
                    setOpen(false);
                    void navigate('/settings?tab=api-mode');
                  }}
                >
                  {t('chat.modelNoKeyOpen')}
                </button>
              </div>
            </div>
          )}
          {candidates.length === 0 ? (
            <p className={`px-3 py-6 text-center text-sm ${muted}`}>{t('settings.addApiKey')}</p>
          ) : (
            <ul role="listbox" aria-label={t('chat.modelSelect')} className="min-h-0 flex-1 overflow-y-auto px-1.5 py-1">
              {sections.favorites.length > 0 && <Section title={t('chat.sectionFavorites')}>{rows(sections.favorites)}</Section>}
              {sections.recent.length > 0 && <Section title={t('chat.sectionRecent')}>{rows(sections.recent)}</Section>}
              {sections.all.length > 0 && <Section title={titled ? t('chat.sectionAll') : null}>{rows(sections.all)}</Section>}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
