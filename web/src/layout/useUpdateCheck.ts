// The update check of the main layout: the running version from the shell, then the portal's
// latest version at once, on every focus and every 30 minutes; a newer version that carries a
// digest is downloaded in the background, and "apply now" installs it and ends the process.
import { useCallback, useEffect, useRef, useState } from 'react';
import { fetchLatestVersion, isNewerVersion, type LatestVersionInfo } from '../lib/window/updateCheck';
import { getVersion } from '../shell/app';
import { exit } from '../shell/process';
import { applyPendingUpdateNow, downloadUpdate } from '../shell/updates';
import { useSettingsStore } from '../stores/settingsStore';

export const UPDATE_CHECK_INTERVAL_MS = 1_800_000;

export type DownloadPhase = 'idle' | 'downloading' | 'ready' | 'error';

export interface UpdateCheck {
  currentVersion: string;
  latest: LatestVersionInfo | null;
  showBanner: boolean;
  dismiss(): void;
  skipVersion(): void;
  phase: DownloadPhase;
  applyNow(): Promise<void>;
}

export function useUpdateCheck(): UpdateCheck {
  const [currentVersion, setCurrentVersion] = useState('');
  const [latest, setLatest] = useState<LatestVersionInfo | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [phase, setPhase] = useState<DownloadPhase>('idle');
  const started = useRef<string | null>(null);
  const skipped = useSettingsStore((s) => s.skippedUpdateVersion);
  const setSkipped = useSettingsStore((s) => s.setSkippedUpdateVersion);

  useEffect(() => {
    let alive = true;
    getVersion().then(
      (version) => {
        if (alive) setCurrentVersion(version);
      },
      (error: unknown) => console.error('[updater] version unknown:', error),
    );
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (currentVersion === '') return;
    let alive = true;
    const check = async () => {
      const info = await fetchLatestVersion();
      if (!alive || info === null) return;
      setLatest(isNewerVersion(currentVersion, info.version) ? info : null);
    };
    void check();
    const timer = setInterval(() => void check(), UPDATE_CHECK_INTERVAL_MS);
    const onFocus = () => void check();
    window.addEventListener('focus', onFocus);
    return () => {
      alive = false;
      clearInterval(timer);
      window.removeEventListener('focus', onFocus);
    };
  }, [currentVersion]);

  useEffect(() => {
    if (latest === null || latest.sha256 === undefined || started.current === latest.version) return;
    const version = latest.version;
    started.current = version;
    setPhase('downloading');
    downloadUpdate(latest.downloadUrl, latest.sha256, version).then(
      () => {
        if (started.current === version) setPhase('ready');
      },
      (error: unknown) => {
        console.error('[updater] background download failed:', error);
        if (started.current === version) started.current = null;
        setPhase('error');
      },
    );
  }, [latest]);

  const applyNow = useCallback(async () => {
    if (phase !== 'ready') return;
    try {
      await applyPendingUpdateNow();
      await exit(0);
    } catch (error) {
      console.error('[updater] apply-now failed:', error);
      setPhase('error');
    }
  }, [phase]);

  const dismiss = useCallback(() => setDismissed(true), []);
  const skipVersion = useCallback(() => {
    if (latest === null) return;
    setSkipped(latest.version);
    setDismissed(true);
  }, [latest, setSkipped]);

  return {
    currentVersion,
    latest,
    showBanner: latest !== null && !dismissed && skipped !== latest.version,
    dismiss,
    skipVersion,
    phase,
    applyNow,
  };
}
