// The error screen: a failure while rendering anything below it replaces the tree with a notice
// offering to render again or to reload the page, under a bar that moves and closes the frameless
// window. Its texts are the dictionary's, in the language the window shows (they are among the
// first screens' texts). A failure before any texts have arrived shows the few built-in English
// words below instead.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { translate } from '../i18n/dictionary';
import { getLanguage } from '../i18n/language';
import { onWindowBarMouseDown, runWindowOp } from '../layout/windowOps';
import { WindowButtons, type WindowButtonLabels } from '../ui/barButtons';
import { dragRegion } from '../ui/dragRegion';

interface Props {
  children: ReactNode;
}

interface State {
  hasError: boolean;
  error: unknown;
}

// The English of the dictionary's "menu.error*" and window button texts, for a failure before
// any texts arrived.
const BEFORE_TEXTS = {
  'menu.errorTitle': 'Something went wrong',
  'menu.errorBody':
    'An unexpected error occurred. The app has recovered but some features may be unavailable.',
  'menu.errorTryAgain': 'Try again',
  'menu.errorReload': 'Reload app',
  'titleBar.minimize': 'Minimize',
  'titleBar.maximize': 'Maximize',
  'titleBar.closeWindow': 'Close',
} as const;

type TextKey = keyof typeof BEFORE_TEXTS;

function text(key: TextKey): string {
  const found = translate(getLanguage(), key);
  return found === key ? BEFORE_TEXTS[key] : found;
}

function windowButtonLabels(): WindowButtonLabels {
  return {
    minimize: text('titleBar.minimize'),
    maximize: text('titleBar.maximize'),
    closeWindow: text('titleBar.closeWindow'),
  };
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return error === null || error === undefined ? '' : String(error);
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { hasError: false, error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { hasError: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary]', error, info.componentStack);
  }

  render() {
    if (!this.state.hasError) return this.props.children;
    const message = messageOf(this.state.error);
    return (
      <div
        role="alert"
        className="flex h-full flex-col bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text"
      >
        <header
          {...dragRegion}
          data-testid="drag-region"
          onMouseDown={onWindowBarMouseDown}
          className="flex h-10 shrink-0 select-none justify-end"
        >
          <WindowButtons labels={windowButtonLabels()} run={(op) => void runWindowOp(op)} softHover />
        </header>
        <div className="flex min-h-0 flex-1 items-center justify-center overflow-auto p-8">
          <div className="flex max-w-lg flex-col items-center gap-4 text-center">
            <div className="text-6xl" aria-hidden="true">
              ⚠️
            </div>
            <h1 className="text-xl font-semibold">{text('menu.errorTitle')}</h1>
            <p className="text-sm text-tarvo-light-muted dark:text-tarvo-dark-muted">{text('menu.errorBody')}</p>
            {message !== '' && (
              <pre className="max-h-40 w-full overflow-auto rounded-md border border-tarvo-light-border bg-tarvo-light-surface p-3 text-left font-mono text-xs dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface">
                {message}
              </pre>
            )}
            <div className="flex gap-3">
              <button
                type="button"
                className="rounded-md bg-tarvo-accent px-4 py-2 text-sm font-medium text-tarvo-dark-bg hover:bg-tarvo-accent2 hover:text-white"
                onClick={() => this.setState({ hasError: false, error: null })}
              >
                {text('menu.errorTryAgain')}
              </button>
              <button
                type="button"
                className="rounded-md border border-tarvo-light-border px-4 py-2 text-sm font-medium hover:bg-tarvo-light-surface dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-surface"
                onClick={() => window.location.reload()}
              >
                {text('menu.errorReload')}
              </button>
            </div>
          </div>
        </div>
      </div>
    );
  }
}
