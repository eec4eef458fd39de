// The root component of both windows: the document's theme and language, the start-up chain
// behind the splash, then the routes.
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { afterFirstPaintComponent } from './app/afterFirstPaintComponent';
import { AppRoutes } from './app/AppRoutes';
import { firstScreenPages, loadPages, pagesLoaded } from './app/routeModules';
import { applyInstallLocale, runAccountChain, startModelStoreAndOutbox } from './app/startupChain';
import { loadCurrentLanguage } from './i18n/language';
import { loadConversationSync } from './lib/sync/syncGate';
import { pushCurrency, pushLanguage, pushTheme } from './lib/account/apiSettingsSync';
import { loadOnce } from './lib/loadOnce';
import { whenIdle } from './lib/whenIdle';
import { bootstrapDesignTokens, installDesignTokensFocusSync } from './lib/window/designTokens';
import { stopSilentRenewTimer, watchSignOutElsewhere } from './lib/auth/tokenRefresh';
import { listen } from './shell/event';
import { getCurrentWindow } from './shell/window';
import { installApiSettingsFocusSync } from './stores/accountActions';
import { openConversation } from './stores/chatActions';
import { useChatStore } from './stores/chatStore';
import { loadModelStore } from './stores/modelStoreLoad';
import { useSettingsStore } from './stores/settingsStore';

function useDocumentTheme() {
  const theme = useSettingsStore((s) => s.theme);
  const language = useSettingsStore((s) => s.language);
  useEffect(() => {
    document.documentElement.classList.toggle('dark', theme === 'dark');
  }, [theme]);
  useEffect(() => {
    document.documentElement.lang = language === 'nb' ? 'no' : 'en';
  }, [language]);
}

// While connected, a change of a preference after the first value seen goes to the portal.
function usePreferencePush<T>(value: T, connected: boolean, push: (value: T) => Promise<void>) {
  const seen = useRef<{ value: T } | null>(null);
  useEffect(() => {
    if (!connected) {
      seen.current = null;
      return;
    }
    if (seen.current === null) {
      seen.current = { value };
      return;
    }
    if (Object.is(seen.current.value, value)) return;
    seen.current = { value };
    push(value).catch((error: unknown) => console.warn('[App] preference push failed:', error));
  }, [value, connected, push]);
}

function usePreferencePushes() {
  const connected = useSettingsStore((s) => s.isConnectedToOmbrix);
  usePreferencePush(useSettingsStore((s) => s.theme), connected, pushTheme);
  usePreferencePush(useSettingsStore((s) => s.language), connected, pushLanguage);
  usePreferencePush(useSettingsStore((s) => s.currency), connected, pushCurrency);
}

// The knowledge documents load once the first screen shows; the sign-out of another window is
// followed here with the same reset as a sign-out in this one. Both modules load when needed.
const loadKnowledgeStore = loadOnce(() => import('./stores/knowledgeStore'));
const loadSignOut = loadOnce(() => import('./auth/performLogout'));

function resetSignedOutWindow(): void {
  loadSignOut().then(
    (signOut) => signOut.resetSignedOutWindow(),
    (error: unknown) => console.error('[App] the sign-out failed to load:', error),
  );
}

// Whenever the window becomes connected: the conversations, the portal's changes, the knowledge
// documents and the provider keys, none awaited. The conversations load at once (the chat shows
// them); the portal's changes and the knowledge documents once the first screen shows, so their
// requests and database calls do not queue in front of the start-up chain's.
function useConnectedLoads(ready: boolean) {
  const connected = useSettingsStore((s) => s.isConnectedToOmbrix);
  const loaded = useRef(false);
  const synced = useRef(false);
  const loadConversations = () => useChatStore.getState().loadFromDb();
  useEffect(() => {
    if (!connected) {
      loaded.current = false;
      return;
    }
    if (loaded.current) return;
    loaded.current = true;
    loadConversations().catch((error: unknown) => console.warn('[App] chat load failed:', error));
    void useSettingsStore.getState().syncProviderKeysFromULVIR();
  }, [connected]);
  useEffect(() => {
    if (!connected) {
      synced.current = false;
      return;
    }
    if (!ready || synced.current) return;
    synced.current = true;
    whenIdle(() => {
      loadConversationSync()
        .then((sync) => sync.pullDelta())
        .then((changed) => (changed ? loadConversations() : undefined))
        .catch((error: unknown) => console.warn('[App] aiSync.pullDelta failed:', error));
      loadKnowledgeStore()
        .then(({ useKnowledgeStore }) => useKnowledgeStore.getState().loadDocuments())
        .catch((error: unknown) => console.warn('[App] knowledgeStore load failed:', error));
    });
  }, [connected, ready]);
}

// The main window opens the conversation the quick-chat window hands over.
function useOpenInMain() {
  const navigate = useNavigate();
  useEffect(() => {
    if (getCurrentWindow().label !== 'main') return;
    let stop: (() => void) | null = null;
    let gone = false;
    listen<{ convId?: string | null } | null>('quickchat:open-in-main', (event) => {
      const convId = event.payload?.convId ?? null;
      if (convId !== null) {
        openConversation(convId).catch((error: unknown) =>
          console.warn('[App] open conversation failed:', error),
        );
      }
      void navigate('/chat');
    })
      .then((unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      })
      .catch((error: unknown) => console.error('[App] quickchat event listener failed:', error));
    return () => {
      gone = true;
      stop?.();
    };
  }, [navigate]);
}

const loadCatalogPoller = loadOnce(() => import('./lib/providers/catalogVersionPoller'));

// The catalogue polling, from once the first screen shows (its first check is a background
// request): answers its stop.
function startCatalogPolling(): () => void {
  let stopped = false;
  let stop = () => {};
  const cancel = whenIdle(() => {
    Promise.all([loadCatalogPoller(), loadModelStore()]).then(
      ([poller, models]) => {
        if (stopped) return;
        poller.setCatalogReloads(models.modelCatalogReloads);
        poller.startCatalogVersionPolling();
        stop = poller.stopCatalogVersionPolling;
      },
      (error: unknown) => console.warn('[catalog] the catalogue poller failed to load:', error),
    );
  });
  return () => {
    stopped = true;
    cancel();
    stop();
  };
}

// The background work that lives as long as the window: focus refreshes and catalogue polling.
function useBackgroundWork() {
  useEffect(() => {
    const removeApiSettingsSync = installApiSettingsFocusSync();
    const removeTokensSync = installDesignTokensFocusSync();
    const stopSignOutWatch = watchSignOutElsewhere(resetSignedOutWindow);
    const stopCatalogPolling = startCatalogPolling();
    return () => {
      removeApiSettingsSync();
      removeTokensSync();
      stopSignOutWatch();
      stopCatalogPolling();
      stopSilentRenewTimer();
    };
  }, []);
}

// A window that starts offline shows the connection banner on its first screen: its splash waits
// for the banner's module as well.
const OfflineBanner = afterFirstPaintComponent(
  () => import('./layout/OfflineBanner').then((m) => m.OfflineBanner),
  'the connection banner',
);

const LowBalanceToasts = afterFirstPaintComponent(
  () => import('./app/LowBalanceToasts').then((m) => m.LowBalanceToasts),
  'the low-balance notifications',
);

function Splash() {
  return (
    <div
      className="flex h-full flex-col items-center justify-center gap-3 bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text"
      data-testid="splash"
    >
      <div className="flex h-8 w-8 animate-pulse items-center justify-center rounded-lg bg-tarvo-accent font-bold text-white">
        T
      </div>
      <p className="text-sm text-tarvo-light-muted dark:text-tarvo-dark-muted">Loading...</p>
    </div>
  );
}

export function App() {
  const [ready, setReady] = useState(false);
  const started = useRef(false);
  useDocumentTheme();
  usePreferencePushes();
  useConnectedLoads(ready);
  useOpenInMain();
  useBackgroundWork();

  useEffect(() => {
    // Once per page load, also under strict mode's second mount of the same component.
    if (started.current) return;
    started.current = true;
    // The page the chain will most likely end on loads beside it.
    const { isConnectedToOmbrix, welcomeCompleted } = useSettingsStore.getState();
    loadPages(
      firstScreenPages(window.location.pathname, {
        connected: isConnectedToOmbrix,
        welcomeCompleted,
      }),
    );
    // The texts of the window's language load as soon as the install locale has chosen it.
    void applyInstallLocale()
      .then(loadCurrentLanguage)
      .catch((error: unknown) => console.warn('[App] interface texts failed to load:', error));
    startModelStoreAndOutbox();
    void bootstrapDesignTokens();
    // The splash ends with the chain, once the page the chain leads to and the texts of the
    // language it settled on have loaded as well (and, offline, the connection banner).
    const firstScreen = () => {
      const state = useSettingsStore.getState();
      return Promise.allSettled([
        pagesLoaded(
          firstScreenPages(window.location.pathname, {
            connected: state.isConnectedToOmbrix,
            welcomeCompleted: state.welcomeCompleted,
          }),
        ),
        loadCurrentLanguage(),
        navigator.onLine ? null : OfflineBanner.load(),
      ]);
    };
    void runAccountChain()
      .then(firstScreen, firstScreen)
      .finally(() => setReady(true));
  }, []);

  if (!ready) return <Splash />;
  return (
    <div className="h-full bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <OfflineBanner />
      <LowBalanceToasts />
      <AppRoutes />
    </div>
  );
}
