// The model picker's open list: its header with the model filter and the catalogue's refresh, the
// notice when nothing can be used for want of credits or of a key, and the models in favourites,
// recently used and all models. It takes the focus on the chosen model when it opens, and gives it
// back when it closes; the arrow keys move between the models.
import { useRef, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';
import type { DisplayableModel } from '../stores/modelStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import { focusRing, muted } from '../ui/controlClasses';
import { RefreshIcon, WarningIcon } from '../ui/icons';
import { ModelFilterToggle } from '../ui/ModelFilterToggle';
import { OPTION, usePopupKeys } from '../ui/menuKeys';
import { isolatedName, Name } from '../ui/names';
import { blockedNotice, pickerSections, REASON_CHIP } from './modelPickerList';
import type { ModelPreference } from '../lib/providers/modelPreferences';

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

export interface ModelPickerPanelProps {
  candidates: readonly DisplayableModel[];
  preferences: readonly ModelPreference[];
  selectedId: string;
  refreshing: boolean;
  onRefresh: () => void;
  onChoose: (model: DisplayableModel) => void;
  onClose: () => void;
}

export function ModelPickerPanel(props: ModelPickerPanelProps) {
  const { t } = useT();
  const navigate = useNavigate();
  const openBuyDialog = useSettingsStore((s) => s.setShowBuyCreditsModal);
  const list = useRef<HTMLDivElement>(null);
  const onListKeyDown = usePopupKeys(true, list, props.onClose, { selector: OPTION, tabCloses: false });
  const { candidates, selectedId } = props;
  const sections = pickerSections(candidates, props.preferences, Date.now());
  const notice = blockedNotice(candidates);
  const rows = (models: readonly DisplayableModel[]) =>
    models.map((m) => <ModelRow key={m.id} model={m} chosen={m.id === selectedId} onChoose={props.onChoose} />);
  const titled = sections.favorites.length > 0 || sections.recent.length > 0;

  return (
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
            onClick={props.onRefresh}
            className={`flex h-7 w-7 items-center justify-center rounded-md ${muted} hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-border ${focusRing}`}
          >
            <RefreshIcon size={14} className={props.refreshing ? 'animate-spin' : ''} />
          </button>
        </div>
      </div>
      {notice === 'low-balance' && (
        <PickerNotice
          title={t('chat.modelLowBalanceTitle')}
          body={t('chat.modelLowBalanceBody')}
          action={t('chat.modelLowBalanceBuy')}
          onAction={() => {
            props.onClose();
            openBuyDialog(true, 'userInitiated');
          }}
        />
      )}
      {notice === 'no-provider-key' && (
        <PickerNotice
          title={t('chat.modelNoKeyTitle')}
          body={t('chat.modelNoKeyBody')}
          action={t('chat.modelNoKeyOpen')}
          onAction={() => {
            props.onClose();
            void navigate('/settings?tab=api-mode');
          }}
        />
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
  );
}

// Why the list's models cannot be used now, with the one thing to do about it.
function PickerNotice(props: { title: string; body: string; action: string; onAction: () => void }) {
  return (
    <div role="note" className="flex gap-2 border-b border-tarvo-warning/30 bg-tarvo-warning/10 px-3 py-2.5 text-xs">
      <WarningIcon size={15} className="mt-0.5 shrink-0 text-tarvo-warning" />
      <div className="flex flex-col items-start gap-1.5">
        <p className="font-semibold">{props.title}</p>
        <p>{props.body}</p>
        <button
          type="button"
          className="rounded-md bg-tarvo-accent px-2.5 py-1 font-semibold text-tarvo-dark-bg hover:bg-tarvo-accent2 hover:text-white"
          onClick={props.onAction}
        >
          {props.action}
        </button>
      </div>
    </div>
  );
}
