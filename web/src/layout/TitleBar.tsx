// The title bar the interface draws for the undecorated main window: a drag region and the window
// buttons. A press on the bar itself (not on a control in it) moves the window; a double click
// maximizes or restores it.
import type { MouseEvent, ReactNode } from 'react';
import { useT } from '../i18n/useT';
import { getCurrentWindow } from '../shell/window';

const logFailure = (what: string) => (error: unknown) =>
  console.error(`[TitleBar] ${what} failed:`, error);

function isControl(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('button, a, input, select, textarea') !== null;
}

function WindowButton(props: { label: string; onClick: () => void; danger?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={props.label}
      title={props.label}
      onClick={props.onClick}
      className={`flex h-full w-11 items-center justify-center text-tarvo-light-muted transition-colors dark:text-tarvo-dark-muted ${
        props.danger
          ? 'hover:bg-tarvo-danger hover:text-white'
          : 'hover:bg-tarvo-light-border dark:hover:bg-tarvo-dark-border'
      }`}
    >
      <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" stroke="currentColor" fill="none">
        {props.children}
      </svg>
    </button>
  );
}

export function TitleBar() {
  const { t } = useT();
  const current = getCurrentWindow();

  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || isControl(event.target)) return;
    if (event.detail >= 2) current.toggleMaximize().catch(logFailure('maximize'));
    else current.startDragging().catch(logFailure('drag'));
  };
  const close = () =>
    current.close().catch((error: unknown) => {
      logFailure('close')(error);
      window.close();
    });

  return (
    <header
      data-tvq-drag-region
      onMouseDown={onMouseDown}
      className="flex h-10 shrink-0 select-none items-center border-b border-tarvo-light-border bg-tarvo-light-surface dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface"
    >
      <div className="flex items-center gap-2 px-3">
        <span className="flex h-5 w-5 items-center justify-center rounded bg-tarvo-accent text-[11px] font-bold text-white">
          T
        </span>
        <span className="text-sm font-semibold">{__TVQ_BUILD__.productName}</span>
      </div>
      <div className="flex-1" />
      <div className="flex h-full">
        <WindowButton label={t('titleBar.minimize')} onClick={() => void current.minimize().catch(logFailure('minimize'))}>
          <path d="M1 5.5h8" />
        </WindowButton>
        <WindowButton label={t('titleBar.maximize')} onClick={() => void current.toggleMaximize().catch(logFailure('maximize'))}>
          <rect x="1.5" y="1.5" width="7" height="7" />
        </WindowButton>
        <WindowButton label={t('titleBar.closeWindow')} onClick={() => void close()} danger>
          <path d="M1.5 1.5l7 7M8.5 1.5l-7 7" />
        </WindowButton>
      </div>
    </header>
  );
}
