// What shows above the chat input once there is something to show: the attachment chips, and the
// status of an answer being saved to a file. A module of its own (see chatModules). File names and
// status texts are shown as text, never as markup.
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
