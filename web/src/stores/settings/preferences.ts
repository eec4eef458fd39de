// The actions on the user's preferences; a change of the routing mode or the proxy use is pushed
// to the portal.
import { pushApiSettings } from '../../lib/account/apiSettingsSync';
import { runInBackground, type PreferenceActions, type SetSettings } from './types';

export function preferenceActions(set: SetSettings): PreferenceActions {
  return {
    toggleTheme: () => set((s) => ({ theme: s.theme === 'dark' ? 'light' : 'dark' })),
    setLanguage: (language) => set({ language }),
    setCurrency: (currency) => set({ currency }),
    setWelcomeCompleted: (welcomeCompleted) => set({ welcomeCompleted }),
    setSyncFrequency: (syncFrequency) => set({ syncFrequency }),
    setApiMode: (apiMode) => {
      set({ apiMode });
      runInBackground(pushApiSettings({ apiMode }), 'pushApiSettings');
    },
    setUseProxy: (useProxy) => {
      set({ useProxy });
      runInBackground(pushApiSettings({ useProxy }), 'pushApiSettings');
    },
    setSkippedUpdateVersion: (skippedUpdateVersion) => set({ skippedUpdateVersion }),
    setDemoMode: (demoMode) => set({ demoMode }),
    setShowSavingsBox: (showSavingsBox) => set({ showSavingsBox }),
    setModelFilter: (modelFilter) => set({ modelFilter }),
    setTarvoEndpoint: (tarvoEndpoint) => set({ tarvoEndpoint }),
    setAuthUrl: (authUrl) => set({ authUrl }),
  };
}
