// The model drop-down of the chat page's header: the chosen model on its button, and a list in
// favourites, recently used and all models, where a model that cannot be used is marked, cannot be
// chosen and says why. When nothing can be used for want of credits or of a key, the list offers
// the way out. Names and tiers are the catalogue's texts: each is isolated from the list's own
// words and cut for display when far too long. From the keyboard, Down or Up on the button opens
// the list on the chosen model and the arrow keys move between the models.
import { Suspense, useCallback, useEffect, useId, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { refresh as refreshCatalog } from '../lib/providers/catalogClient';
import { touchModel } from '../lib/providers/modelPreferences';
import { useChatStore } from '../stores/chatStore';
import { useModelStore, type DisplayableModel } from '../stores/modelStore';
import { useSettingsStore } from '../stores/settingsStore';
import { focusRing, muted } from '../ui/controlClasses';
import { ChevronDownIcon } from '../ui/icons';
import { opensWithArrows } from '../ui/menuKeys';
import { Name, shownName } from '../ui/names';
import { ModelPickerPanel } from './chatModules';
import { buttonModel, pickerCandidates } from './modelPickerList';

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

export function ModelPicker() {
  const { t } = useT();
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
    })),
  );
  const [open, setOpen] = useState(false);
  const { refreshing, run } = useCatalogRefresh();
  const root = useRef<HTMLDivElement>(null);
  const providerId = useId();

  const candidates = pickerCandidates(useModelStore.getState().getDisplayableModels(), settings.filter);
  const shown = buttonModel(candidates, selectedId, store.models.length > 0);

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

  const close = useCallback(() => setOpen(false), []);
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
      {/* The open list is not on the first frame: its module comes after it, or when it first opens. */}
      {open && (
        <Suspense fallback={null}>
          <ModelPickerPanel
            candidates={candidates}
            preferences={store.preferences}
            selectedId={selectedId}
            refreshing={refreshing}
            onRefresh={() => void run()}
            onChoose={choose}
            onClose={close}
          />
        </Suspense>
      )}
    </div>
  );
}
