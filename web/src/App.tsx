// The root component of both windows: the document's theme and language, the start-up chain
// behind the splash, then the routes.
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { AppRoutes } from './app/AppRoutes';
import { firstScreenPages, loadPages, pagesLoaded } from './app/routeModules';
import { applyInstallLocale, runAccountChain, startModelStoreAndOutbox } from './app/startupChain';
import { resetSignedOutWindow } from './auth/performLogout';
import { OfflineBanner } from './layout/OfflineBanner';
import { watchSignOutElsewhere } from './lib/tokenRefresh';
import { bootstrapDesignTokens, installDesignTokensFocusSync } from './lib/designTokens';
import { accountSync } from './lib/seams/accountSync';
import { modelStartup } from './lib/seams/modelStore';
import { session } from './lib/seams/session';
import { windowData } from './lib/seams/windowData';
import { listen } from './shell/event';
import { getCurrentWindow } from './shell/window';
import { useSettingsStore, type Currency, type Language, type Theme } from './stores/settingsStore';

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
const pushTheme = (theme: Theme) => accountSync().pushTheme(theme);
const pushLanguage = (language: Language) => accountSync().pushLanguage(language);
const pushCurrency = (currency: Currency) => accountSync().pushCurrency(currency);

// Whenever the window becomes connected: the conversations, the portal's changes, the knowledge
// documents and the provider keys, none awaited.
function useConnectedLoads() {
  const connected = useSettingsStore((s) => s.isConnectedToOmbrix);
  const loaded = useRef(false);
  useEffect(() => {
    if (!connected) {
      loaded.current = false;
      return;
    }
    if (loaded.current) return;
    loaded.current = true;
    const data = windowData();
    data.loadConversations().catch((error: unknown) => console.warn('[App] chat load failed:', error));
    data
      .pullConversationChanges()
      .then((changed) => (changed ? data.loadConversations() : undefined))
      .catch((error: unknown) => console.warn('[App] aiSync.pullDelta failed:', error));
    data
      .loadKnowledgeDocuments()
      .catch((error: unknown) => console.warn('[App] knowledgeStore load failed:', error));
    void useSettingsStore.getState().syncProviderKeysFromULVIR();
  }, [connected]);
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
        windowData()
          .openConversation(convId)
          .catch((error: unknown) => console.warn('[App] open conversation failed:', error));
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

// The background work that lives as long as the window: focus refreshes and catalogue polling.
function useBackgroundWork() {
  useEffect(() => {
    const removeApiSettingsSync = accountSync().installApiSettingsFocusSync();
    const removeTokensSync = installDesignTokensFocusSync();
    const stopSignOutWatch = watchSignOutElsewhere(resetSignedOutWindow);
    modelStartup().startCatalogVersionPolling();
    return () => {
      removeApiSettingsSync();
      removeTokensSync();
      stopSignOutWatch();
      modelStartup().stopCatalogVersionPolling();
      session().stopSilentRenewTimer();
    };
  }, []);
}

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
  useConnectedLoads();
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
    void applyInstallLocale();
    startModelStoreAndOutbox();
    void bootstrapDesignTokens();
    // The splash ends with the chain, once the page the chain leads to has loaded as well.
    const firstScreen = () => {
      const state = useSettingsStore.getState();
      return pagesLoaded(
        firstScreenPages(window.location.pathname, {
          connected: state.isConnectedToOmbrix,
          welcomeCompleted: state.welcomeCompleted,
        }),
      );
    };
    void runAccountChain()
      .then(firstScreen, firstScreen)
      .finally(() => setReady(true));
  }, []);

  if (!ready) return <Splash />;
  return (
    <div className="h-full bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <OfflineBanner />
      <AppRoutes />
    </div>
  );
}
