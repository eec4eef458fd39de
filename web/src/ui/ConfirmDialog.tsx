// The frame of a yes-or-no question over the page: a title, a body, Cancel and the confirming
// button. Cancel has the focus when the dialog opens, Tab stays inside it, Escape cancels, and the
// focus goes back to what opened it.
import { useEffect, useRef, type MouseEvent, type ReactNode } from 'react';
import { LabelledButton } from './barButtons';
import { useFocusTrap } from './focusTrap';

const CONFIRM_CLASS = {
  danger:
    'rounded-lg bg-tarvo-danger px-4 py-2 text-sm font-semibold text-tarvo-dark-bg transition-opacity hover:opacity-90 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-danger/60 focus-visible:ring-offset-2 disabled:opacity-60 dark:focus-visible:ring-offset-tarvo-dark-surface',
  accent:
    'rounded-lg bg-tarvo-accent px-4 py-2 text-sm font-semibold text-tarvo-dark-bg transition-colors hover:bg-tarvo-accent2 hover:text-white focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 focus-visible:ring-offset-2',
} as const;

export interface ConfirmDialogProps {
  role: 'dialog' | 'alertdialog';
  // The title's and the body's element ids are this with "-title" and "-body".
  idPrefix: string;
  title: ReactNode;
  body: ReactNode;
  cancelLabel: string;
  confirmLabel: string;
  onCancel: () => void;
  onConfirm: () => void;
  tone: keyof typeof CONFIRM_CLASS;
  confirmDisabled?: boolean;
  // Given, a close button with this label sits in the corner, and a click on the backdrop
  // cancels too.
  closeLabel?: string;
  backdropTestId?: string;
  // Added to the panel's and the title's classes.
  className?: string;
  titleClassName?: string;
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  const { onCancel, closeLabel } = props;
  const cancelRef = useRef<HTMLButtonElement>(null);
  const panel = useFocusTrap<HTMLDivElement>(true, cancelRef);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onCancel]);

  const onBackdrop =
    closeLabel === undefined
      ? undefined
      : (event: MouseEvent) => {
          if (event.target === event.currentTarget) onCancel();
        };
  const titleId = `${props.idPrefix}-title`;
  const bodyId = `${props.idPrefix}-body`;

  return (
    <div
      data-testid={props.backdropTestId}
      onClick={onBackdrop}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-6"
    >
      <div
        ref={panel}
        role={props.role}
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={bodyId}
        className={`${closeLabel === undefined ? '' : 'relative '}w-full max-w-sm rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-6 shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface ${props.className ?? ''}`}
      >
        {closeLabel !== undefined && (
          <LabelledButton
            label={closeLabel}
            onClick={onCancel}
            className="absolute right-3 top-3 rounded-md p-1 text-tarvo-light-muted transition-colors hover:bg-tarvo-light-surface hover:text-tarvo-light-text focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:text-tarvo-dark-muted dark:hover:bg-tarvo-dark-border dark:hover:text-tarvo-dark-text"
          >
            <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" stroke="currentColor" strokeWidth={2} strokeLinecap="round" fill="none">
              <path d="M6 6l12 12M18 6 6 18" />
            </svg>
          </LabelledButton>
        )}
        <h2
          id={titleId}
          className={`${closeLabel === undefined ? '' : 'pr-8 '}text-lg font-semibold ${props.titleClassName ?? ''}`}
        >
          {props.title}
        </h2>
        <p id={bodyId} className="mt-2 text-sm leading-relaxed text-tarvo-light-muted dark:text-tarvo-dark-muted">
          {props.body}
        </p>
        <div className="mt-6 flex justify-end gap-2">
          <button
            ref={cancelRef}
            type="button"
            onClick={onCancel}
            className="rounded-lg border border-tarvo-light-border px-4 py-2 text-sm font-medium transition-colors hover:bg-tarvo-light-surface focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border"
          >
            {props.cancelLabel}
          </button>
          <button
            type="button"
            disabled={props.confirmDisabled}
            onClick={props.onConfirm}
            className={CONFIRM_CLASS[props.tone]}
          >
            {props.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
