// The administrators' debug panel of the profile page: the two account probes, the mirror dump of
// what the portal holds, the sync diagnostics over every read-only account path (copied or saved
// as Markdown) and the wipe of this user's local data. Each action has its own busy flag and
// shows its own failure; none of them changes anything else on the page.
import { useRef, useState, type ReactNode } from 'react';
import { useT } from '../i18n/useT';
import { fillText } from '../i18n/fillText';
import { fetchProfile } from '../lib/account/account';
import { probeProfileEndpoint, probeTarvoKeyEndpoint, type ProfileProbe, type TarvoKeyProbe } from '../lib/account/accountProbes';
import { logAuditEvent } from '../lib/reports/auditService';
import { getAccessToken } from '../lib/auth/auth';
import { getBillingHistory, getDashboardSnapshot, localDate, localMonthStart } from '../lib/usage/dashboardSnapshot';
import { formatMirrorDump } from '../lib/account/mirrorDump';
import { wipeAllUserData } from '../lib/persistence/wipe';
import { probeCopyText, profileProbeLines, tarvoKeyProbeLines } from '../lib/account/probeReport';
import {
  formatSyncDiagnosticsReport,
  runSyncDiagnostics,
  SYNC_DIAGNOSTICS_REF,
  syncDiagnosticsSummaryLine,
  syncDiagnosticsTitle,
  type DiagnosticsResult,
} from '../lib/account/syncDiagnostics';
import { confirm, save } from '../shell/dialog';
import { writeTextFile } from '../shell/fileSystem';
import { useChatStore } from '../stores/chatStore';
import { useKnowledgeStore } from '../stores/knowledgeStore';
import { useSettingsStore } from '../stores/settingsStore';
import { muted, secondaryButton } from '../ui/controlClasses';

const block =
  'max-h-80 overflow-auto whitespace-pre-wrap break-words rounded-lg border border-tarvo-light-border bg-tarvo-light-surface p-3 font-mono text-xs dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg';

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

function copy(text: string, tag: string): void {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (!clipboard) {
    console.warn(`[${tag}] copy failed: no clipboard`);
    return;
  }
  clipboard.writeText(text).catch((error: unknown) => console.warn(`[${tag}] copy failed:`, messageOf(error)));
}

function Step({ children }: { children: ReactNode }) {
  return <div className="flex flex-col gap-2 border-t border-tarvo-light-border pt-4 first:border-t-0 first:pt-0 dark:border-tarvo-dark-border">{children}</div>;
}

function ProbeBox({ title, lines, testId }: { title: string; lines: string[]; testId: string }) {
  return (
    <div className="flex flex-col gap-1">
      <h4 className="text-xs font-semibold">{title}</h4>
      <pre data-testid={testId} className={block}>
        {lines.join('\n')}
      </pre>
    </div>
  );
}

function useProbes() {
  const [busy, setBusy] = useState(false);
  const [key, setKey] = useState<TarvoKeyProbe | null>(null);
  const [profile, setProfile] = useState<ProfileProbe | null>(null);
  const run = async () => {
    setBusy(true);
    try {
      const [keyProbe, profileProbe] = await Promise.all([probeTarvoKeyEndpoint(), probeProfileEndpoint()]);
      setKey(keyProbe);
      setProfile(profileProbe);
    } catch (error) {
      console.warn('[debug] probe failed:', messageOf(error));
    } finally {
      setBusy(false);
    }
  };
  return { busy, key, profile, run };
}

function useMirrorDump() {
  const [busy, setBusy] = useState(false);
  const [text, setText] = useState('');
  const run = async () => {
    setBusy(true);
    try {
      const now = new Date();
      const from = localMonthStart(now);
      const to = localDate(now);
      const proxyKeyHeld = useSettingsStore.getState().tarvoApiKey !== '';
      const [profile, history, snapshot] = await Promise.all([
        fetchProfile(),
        getBillingHistory(from, to, 500, 'day'),
        getDashboardSnapshot({ proxyKeyHeld }),
      ]);
      setText(formatMirrorDump({ generatedAt: now, from, to, profile, history, snapshot }));
    } catch (error) {
      setText(`Feil: ${messageOf(error)}`);
    } finally {
      setBusy(false);
    }
  };
  return { busy, text, run };
}

function useSyncDiagnostics() {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<DiagnosticsResult | null>(null);
  const [report, setReport] = useState('');
  const [error, setError] = useState('');
  const run = async () => {
    setBusy(true);
    setError('');
    try {
      const outcome = await runSyncDiagnostics();
      const secrets = [(await getAccessToken()) ?? '', useSettingsStore.getState().tarvoApiKey];
      setResult(outcome);
      setReport(formatSyncDiagnosticsReport(outcome, secrets));
    } catch (failure) {
      setError(`Diagnose feilet: ${messageOf(failure)}`);
    } finally {
      setBusy(false);
    }
  };
  const saveReport = async () => {
    if (result === null) return;
    try {
      const path = await save({
        defaultPath: `${syncDiagnosticsTitle(result.generatedAt)}.md`,
        filters: [{ name: 'Markdown', extensions: ['md'] }],
      });
      if (path === null) return;
      await writeTextFile(path, report);
      void logAuditEvent('export', 'export.md.sync-diagnostics', `endpoints=${result.summary.total}`);
    } catch (failure) {
      console.warn('[syncDiag] save failed:', messageOf(failure));
    }
  };
  return { busy, result, report, error, run, saveReport };
}

function useLocalWipe() {
  const { t } = useT();
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('');
  const run = async () => {
    if (running.current) return;
    running.current = true;
    try {
      if (!(await confirm(t('profile.wipe.confirmBody'), { kind: 'warning' }))) return;
      setBusy(true);
      setStatus(t('profile.wipe.statusDeleting'));
      try {
        const counts = await wipeAllUserData();
        useChatStore.getState().resetForLogout();
        useKnowledgeStore.getState().resetForLogout();
        try {
          const profile = await fetchProfile();
          if (profile) useSettingsStore.getState().setCreditBalance(profile.creditBalance);
        } catch {
          // The balance is read again with the next profile.
        }
        setStatus(fillText(t('profile.wipe.statusDone'), { ...counts }));
      } catch (failure) {
        setStatus(`${t('profile.wipe.statusErrorPrefix')}: ${messageOf(failure)}`);
      }
    } catch (failure) {
      console.warn('[profile] wipe confirmation failed:', messageOf(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return { busy, status, run };
}

export function ProfileDebugPanel() {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const probes = useProbes();
  const mirror = useMirrorDump();
  const diagnostics = useSyncDiagnostics();
  const wipe = useLocalWipe();

  return (
    <section data-testid="profile-debug" aria-labelledby="profile-debug-title" className="flex flex-col gap-4">
      <button
        type="button"
        id="profile-debug-title"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="self-start text-sm font-semibold"
      >
        {t('profile.debugTitle')} ({open ? t('profile.debugHide') : t('profile.debugShow')})
      </button>
      {open && (
        <div className="flex flex-col gap-4">
          <Step>
            <div className="flex flex-wrap gap-2">
              <button type="button" disabled={probes.busy} onClick={() => void probes.run()} className={secondaryButton}>
                {probes.busy ? t('profile.debugRunning') : t('profile.debugRunProbe')}
              </button>
              {(probes.key !== null || probes.profile !== null) && (
                <button
                  type="button"
                  onClick={() => copy(probeCopyText(probes.key, probes.profile), 'debug')}
                  className={secondaryButton}
                >
                  {t('profile.debugCopyResult')}
                </button>
              )}
            </div>
            {probes.key !== null && (
              <ProbeBox title="TARVO-key endpoint" lines={tarvoKeyProbeLines(probes.key)} testId="probe-key" />
            )}
            {probes.profile !== null && (
              <ProbeBox title="/api/me endpoint" lines={profileProbeLines(probes.profile)} testId="probe-profile" />
            )}
          </Step>
          <Step>
            <div className="flex flex-wrap gap-2">
              <button type="button" disabled={mirror.busy} onClick={() => void mirror.run()} className={secondaryButton}>
                {mirror.busy ? t('profile.mirrorDebug.fetching') : t('profile.mirrorDebug.run')}
              </button>
              {mirror.text !== '' && (
                <button type="button" onClick={() => copy(mirror.text, 'mirror')} className={secondaryButton}>
                  Kopier
                </button>
              )}
            </div>
            {mirror.text !== '' && (
              <pre data-testid="mirror-dump" className={block}>
                {mirror.text}
              </pre>
            )}
          </Step>
          <Step>
            <div className="flex flex-wrap items-center gap-2">
              <button
                type="button"
                disabled={diagnostics.busy}
                onClick={() => void diagnostics.run()}
                className={secondaryButton}
              >
                {diagnostics.busy ? 'Prober…' : `Synk-diagnostikk (${SYNC_DIAGNOSTICS_REF})`}
              </button>
              {diagnostics.result !== null && (
                <>
                  <button type="button" onClick={() => copy(diagnostics.report, 'syncDiag')} className={secondaryButton}>
                    Kopier
                  </button>
                  <button type="button" onClick={() => void diagnostics.saveReport()} className={secondaryButton}>
                    Lagre som .md
                  </button>
                </>
              )}
            </div>
            <p className={`text-xs ${muted}`}>Probe alle ULVIR-endepunkter med nåværende Bearer-token.</p>
            {diagnostics.error !== '' && (
              <p role="alert" className="text-sm text-tarvo-danger">
                {diagnostics.error}
              </p>
            )}
            {diagnostics.result !== null && (
              <>
                <p data-testid="sync-diagnostics-summary" className="font-mono text-xs">
                  {syncDiagnosticsSummaryLine(diagnostics.result)}
                </p>
                <pre data-testid="sync-diagnostics-report" className={block}>
                  {diagnostics.report}
                </pre>
              </>
            )}
          </Step>
          <Step>
            <div>
              <button type="button" disabled={wipe.busy} onClick={() => void wipe.run()} className={secondaryButton}>
                {wipe.busy ? t('profile.wipe.statusDeleting') : t('profile.wipe.buttonLabel')}
              </button>
            </div>
            <p className={`text-xs ${muted}`}>{t('profile.wipe.helperText')}</p>
            {wipe.status !== '' && (
              <p role="status" data-testid="wipe-status" className="text-sm">
                {wipe.status}
              </p>
            )}
          </Step>
        </div>
      )}
    </section>
  );
}
