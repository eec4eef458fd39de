// The sign-in page: sign in through the system browser, or with a handoff code that arrives as a
// deep link; then on to the get-started step or the chat.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { appendSignInTrace } from '../lib/auth/auth';
import { OMBRIX_PATHS } from '../lib/browser/portalLinks';
import { openPortalLink } from '../stores/accountActions';
import { layoutSlot } from '../lib/seams/layoutSlots';
import { useSettingsStore } from '../stores/settingsStore';
import { HandoffConfirmDialog } from './HandoffConfirmDialog';
import { TopStrip } from './TopStrip';
import { useDeepLinkHandoff } from './useDeepLinkHandoff';
import { useSignInFlow } from './useSignInFlow';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';

function Spinner() {
  return (
    <span
      aria-hidden="true"
      className="h-4 w-4 animate-spin rounded-full border-2 border-white/40 border-t-white"
    />
  );
}

function TracePanel(props: { lines: string[]; onClear: () => void }) {
  const [open, setOpen] = useState(false);
  const copy = () => {
    void navigator.clipboard?.writeText(props.lines.join('\n')).catch(() => undefined);
  };
  return (
    <div className="mx-auto mt-3 flex w-full max-w-2xl flex-col items-center px-6">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
        className={`text-[11px] underline-offset-2 hover:underline ${muted}`}
      >
        {`${open ? 'skjul' : 'vis'} signin-trace (${props.lines.length})`}
      </button>
      {open && (
        <div className="mt-2 w-full rounded-lg border border-tarvo-light-border bg-tarvo-light-surface p-3 text-left dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface">
          <ol className="max-h-48 overflow-auto font-mono text-[11px] leading-relaxed">
            {props.lines.map((line, at) => (
              <li key={at} className="whitespace-pre-wrap break-all">
                {line}
              </li>
            ))}
          </ol>
          <div className="mt-2 flex gap-2">
            <button
              type="button"
              onClick={copy}
              className="rounded border border-tarvo-light-border px-2 py-0.5 text-[11px] hover:bg-tarvo-light-bg dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-bg"
            >
              Kopier
            </button>
            <button
              type="button"
              onClick={props.onClear}
              className="rounded border border-tarvo-light-border px-2 py-0.5 text-[11px] hover:bg-tarvo-light-bg dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-bg"
            >
              Tøm
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

export function OnboardingView() {
  const { t } = useT();
  const navigate = useNavigate();
  const { connected, welcomeCompleted } = useSettingsStore(
    useShallow((s) => ({ connected: s.isConnectedToOmbrix, welcomeCompleted: s.welcomeCompleted })),
  );
  const flow = useSignInFlow();
  const { addTrace, handleSignIn } = flow;
  const UpdateBanner = layoutSlot('UpdateBanner');

  useEffect(() => {
    addTrace(
      `OnboardingView mounted (isConnectedToOmbrix=${String(useSettingsStore.getState().isConnectedToOmbrix)})`,
    );
    return () => void appendSignInTrace('OnboardingView unmounting');
  }, [addTrace]);

  useEffect(() => {
    if (!connected) return;
    const target = welcomeCompleted ? '/chat' : '/welcome';
    addTrace(
      `useEffect navigate ${target} (isConnectedToOmbrix=true, welcomeCompleted=${String(welcomeCompleted)})`,
    );
    void navigate(target, { replace: true });
  }, [addTrace, connected, navigate, welcomeCompleted]);

  useDeepLinkHandoff((code) => void handleSignIn(code));

  const busy = flow.phase === 'opening' || flow.phase === 'awaiting';
  const label =
    flow.phase === 'opening'
      ? t('onboarding.signingIn')
      : flow.phase === 'awaiting'
        ? t('onboarding.awaitingCallback')
        : t('onboarding.cta');

  return (
    <div className="flex h-full flex-col bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <TopStrip />
      <UpdateBanner />
      <main className="flex min-h-0 flex-1 flex-col items-center justify-center overflow-auto px-6 py-10">
        <div className="flex w-full max-w-sm flex-col items-center text-center">
          <div
            aria-hidden="true"
            className="mb-6 flex h-16 w-16 items-center justify-center rounded-2xl bg-tarvo-accent/15 text-3xl font-bold text-tarvo-accent ring-1 ring-tarvo-accent/30"
          >
            T
          </div>
          <h1 className="text-2xl font-semibold tracking-tight">{t('onboarding.title')}</h1>
          <p className={`mt-2 text-sm leading-relaxed ${muted}`}>{t('onboarding.subtitle')}</p>

          <button
            type="button"
            disabled={busy}
            onClick={() => void handleSignIn()}
            className="mt-8 flex w-full items-center justify-center gap-2 rounded-lg bg-tarvo-accent px-4 py-2.5 text-sm font-semibold text-tarvo-dark-bg shadow-sm transition-colors hover:bg-tarvo-accent2 hover:text-white focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 focus-visible:ring-offset-2 disabled:cursor-default disabled:opacity-75 disabled:hover:bg-tarvo-accent dark:focus-visible:ring-offset-tarvo-dark-bg"
          >
            {busy && <Spinner />}
            {label}
          </button>

          {flow.phase === 'awaiting' && flow.via === 'browser' && (
            <p className={`mt-4 text-xs leading-relaxed ${muted}`}>{t('onboarding.browserHint')}</p>
          )}
          {busy && (
            <button
              type="button"
              onClick={flow.cancel}
              className={`mt-3 text-xs underline underline-offset-2 hover:text-tarvo-light-text dark:hover:text-tarvo-dark-text ${muted}`}
            >
              {t('onboarding.cancel')}
            </button>
          )}
          {flow.errorKey !== '' && (
            <p role="alert" className="mt-4 text-sm text-tarvo-danger">
              {t(flow.errorKey)}
            </p>
          )}

          <p className={`mt-10 text-sm ${muted}`}>
            {t('onboarding.noAccount')}{' '}
            <button
              type="button"
              onClick={() => void openPortalLink(OMBRIX_PATHS.register)}
              className="font-medium text-tarvo-accent underline-offset-2 hover:underline"
            >
              {t('onboarding.createAccount')}
            </button>
          </p>
        </div>
      </main>
      <footer className="shrink-0 pb-4 text-center">
        <p className={`text-xs ${muted}`}>{t('common.copyright')}</p>
        {flow.trace.length > 0 && <TracePanel lines={flow.trace} onClear={flow.clearTrace} />}
      </footer>
      {flow.pendingAccount !== null && (
        <HandoffConfirmDialog account={flow.pendingAccount} onAnswer={flow.answerAccount} />
      )}
    </div>
  );
}
