// The attach button beside the chat input, with the system's file picker. The attachment chips
// and the status of an answer being saved to a file, which only show once there is something to
// show, are InputNotes'.
import { useRef } from 'react';
import { useT } from '../../i18n/useT';
import { PaperclipIcon } from '../../ui/icons';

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
