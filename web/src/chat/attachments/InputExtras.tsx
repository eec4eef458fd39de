// What sits around the chat input besides the text: the attachment chips, the attach button with
// the system's file picker, and the status of an answer being saved to a file. File names and
// status texts are shown as text, never as markup.
import { useRef } from 'react';
import { useT } from '../../i18n/useT';
import type { Attachment } from '../../lib/chatTypes';
import { CheckCircleIcon, CloseIcon, PaperclipIcon, WarningIcon } from '../../ui/icons';
import { useSaveStatus, type SaveState } from './saveStatus';

export function AttachmentChips(props: {
  attachments: readonly Attachment[];
  onRemove?: (index: number) => void;
}) {
  const { t } = useT();
  if (props.attachments.length === 0) return null;
  return (
    <ul aria-label={t('chat.attachFile')} className="mb-2 flex flex-wrap gap-1.5">
      {props.attachments.map((attachment, index) => (
        <li
          key={`${index}-${attachment.name}`}
          data-testid="attachment-chip"
          className="flex max-w-64 items-center gap-1.5 rounded-lg border border-tarvo-light-border bg-tarvo-light-surface py-1 pl-2 pr-1 text-xs text-tarvo-light-text dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text"
        >
          <PaperclipIcon size={12} className="shrink-0 text-tarvo-accent" />
          <span className="truncate" title={attachment.name}>
            {attachment.name}
          </span>
          <button
            type="button"
            aria-label={`${t('common.close')}: ${attachment.name}`}
            onClick={() => props.onRemove?.(index)}
            className="flex h-5 w-5 shrink-0 items-center justify-center rounded text-tarvo-light-muted hover:bg-tarvo-danger/15 hover:text-tarvo-danger dark:text-tarvo-dark-muted"
          >
            <CloseIcon size={12} />
          </button>
        </li>
      ))}
    </ul>
  );
}

// Opens the system's file picker (several files at once); the picker is emptied after each choice
// so that the same file can be chosen again.
export function AttachButton(props: { disabled: boolean; onFiles?: (files: ArrayLike<File>) => void }) {
  const { t } = useT();
  const picker = useRef<HTMLInputElement>(null);
  return (
    <>
      <input
        ref={picker}
        type="file"
        multiple
        hidden
        data-testid="attach-picker"
        onChange={(event) => {
          const files = event.target.files;
          if (files && files.length > 0) props.onFiles?.(Array.from(files));
          event.target.value = '';
        }}
      />
      <button
        type="button"
        title={t('chat.attachFile')}
        aria-label={t('chat.attachFile')}
        disabled={props.disabled}
        onClick={() => picker.current?.click()}
        className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl text-tarvo-light-muted transition-colors hover:bg-tarvo-accent/10 hover:text-tarvo-accent focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-tarvo-accent disabled:cursor-not-allowed disabled:opacity-40 dark:text-tarvo-dark-muted"
      >
        <PaperclipIcon size={18} />
      </button>
    </>
  );
}

const TINT: Record<SaveState, string> = {
  ok: 'border-tarvo-success/40 bg-tarvo-success/10 text-tarvo-success',
  err: 'border-tarvo-danger/40 bg-tarvo-danger/10 text-tarvo-danger',
  pending: 'border-tarvo-accent/40 bg-tarvo-accent/10 text-tarvo-accent',
};

export function SaveStatusBox() {
  const status = useSaveStatus((s) => s.status);
  const dismiss = useSaveStatus((s) => s.dismiss);
  if (status === null) return null;
  return (
    <div
      role="status"
      data-testid="save-status"
      data-state={status.state}
      className={`mb-2 flex items-start gap-2 rounded-lg border px-3 py-2 text-xs ${TINT[status.state]}`}
    >
      <span className="mt-px shrink-0">
        {status.state === 'ok' ? <CheckCircleIcon size={14} /> : <WarningIcon size={14} />}
      </span>
      <span className="min-w-0 flex-1 break-all">{status.text}</span>
      <button
        type="button"
        aria-label="dismiss"
        onClick={dismiss}
        className="flex h-5 w-5 shrink-0 items-center justify-center rounded opacity-70 hover:opacity-100"
      >
        <CloseIcon size={12} />
      </button>
    </div>
  );
}
