// The chat input: a text area that grows with its text up to 120 px, Enter sends and Shift+Enter
// breaks the line, and beside it the send button, replaced by the stop button while an answer is
// produced. The send itself (conversation, prompt, route, stream, stored answer) is the sender's.
//
// The attachment list belongs to the chat page: it comes in with `attachedFiles` and is cleared
// through `onClearAttachedFiles` once a message has taken it. Above the text sit the save status
// and the attachment chips; beside it the prompt shortcut menu and the attach button. Files
// dropped on the row go to `onAttachFiles` (the page then only ends its overlay), and a pasted
// text that names readable files attaches them through `onAttachContent`.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type KeyboardEvent,
} from 'react';
import { useT } from '../i18n/useT';
import type { Attachment } from '../lib/chatTypes';
import { useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { AttachButton } from './attachments/InputExtras';
import { pastedPaths, readPastedFiles } from './attachments/pastedPaths';
import { PromptShortcutMenu } from './attachments/PromptShortcutMenu';
import { AttachmentChips, loadSendPath, SaveStatusBox } from './chatModules';
import { createLateSender } from './send/lateSender';

export type { Attachment };

export const INPUT_MAX_HEIGHT_PX = 120;

export interface InputBarProps {
  attachedFiles?: readonly Attachment[];
  onClearAttachedFiles?: () => void;
  onRemoveAttachedFile?: (index: number) => void;
  onAttachFiles?: (files: ArrayLike<File>) => void;
  onAttachContent?: (ready: readonly Attachment[]) => void;
}

function SendIcon() {
  return (
    <svg
      width="18"
      height="18"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d="m22 2-7 20-4-9-9-4Z" />
      <path d="M22 2 11 13" />
    </svg>
  );
}

function StopIcon() {
  return (
    <svg
      width="16"
      height="16"
      viewBox="0 0 24 24"
      fill="currentColor"
      aria-hidden="true"
      focusable="false"
    >
      <rect x="5" y="5" width="14" height="14" rx="2" />
    </svg>
  );
}

const BUTTON =
  'flex h-10 w-10 shrink-0 items-center justify-center rounded-xl transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-tarvo-accent disabled:cursor-not-allowed disabled:opacity-40';

const carriesFiles = (event: DragEvent) =>
  Array.from(event.dataTransfer?.types ?? []).includes('Files');

export function InputBar(props: InputBarProps) {
  const { attachedFiles, onClearAttachedFiles, onAttachFiles, onAttachContent } = props;
  const { t } = useT();
  const isLoading = useChatStore((s) => s.isLoading);
  const pendingSeedPrompt = useChatStore((s) => s.pendingSeedPrompt);
  const buyDialogOpen = useSettingsStore((s) => s.showBuyCreditsModal);
  const [text, setText] = useState('');
  // A send was refused while the buy-credits dialog is open; the note goes with the dialog.
  const [refusedWhileBuying, setRefusedWhileBuying] = useState(false);
  if (refusedWhileBuying && !buyDialogOpen) setRefusedWhileBuying(false);
  // The send path's module did not arrive: the message stays in the box, the next send tries again.
  const [sendUnavailable, setSendUnavailable] = useState(false);
  // Set while pasted file paths are read; the input is disabled meanwhile.
  const [readingPastedFiles, setReadingPastedFiles] = useState(false);
  const [dropRing, setDropRing] = useState(false);
  const [sender] = useState(() => createLateSender(loadSendPath));
  const box = useRef<HTMLTextAreaElement>(null);
  const stopButton = useRef<HTMLButtonElement>(null);
  const autoSendText = useRef<string | null>(null);

  // An answer on its way disables the box and swaps the send button for the stop button: a focus
  // that was lost with them goes to the stop button, and back to the box once the answer ended.
  const wasLoading = useRef(isLoading);
  useEffect(() => {
    if (wasLoading.current === isLoading) return;
    wasLoading.current = isLoading;
    const at = document.activeElement;
    if (at !== null && at !== document.body && at !== box.current) return;
    (isLoading ? stopButton.current : box.current)?.focus();
  }, [isLoading]);

  const fitHeight = useCallback(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, INPUT_MAX_HEIGHT_PX)}px`;
  }, []);

  const send = useCallback(
    (value: string) =>
      sender.sendMessage({
        text: value,
        attachments: attachedFiles ?? [],
        onRefusedWhileBuying: () => setRefusedWhileBuying(true),
        onUnavailable: () => setSendUnavailable(true),
        onAccepted: () => {
          setSendUnavailable(false);
          // What was typed after the send, while it waited for the send path, stays.
          setText((current) => (current.startsWith(value) ? current.slice(value.length) : current));
          onClearAttachedFiles?.();
          if (box.current) box.current.style.height = 'auto';
        },
      }),
    [sender, attachedFiles, onClearAttachedFiles],
  );

  // A prompt handed over by another page replaces the text, and may send itself.
  useEffect(() => {
    if (!pendingSeedPrompt) return;
    setText(pendingSeedPrompt.text);
    if (pendingSeedPrompt.autoSend === true) autoSendText.current = pendingSeedPrompt.text;
    useChatStore.getState().setPendingSeedPrompt(null);
  }, [pendingSeedPrompt]);

  useEffect(() => {
    if (autoSendText.current === null || text !== autoSendText.current) return;
    autoSendText.current = null;
    void send(text);
  }, [text, send]);

  useEffect(fitHeight, [text, fitHeight]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void send(text);
  };

  // A chosen prefix goes in front of what is typed, and the text box takes the focus.
  const addPrefix = (prefix: string) => {
    setText((current) => prefix + current);
    box.current?.focus();
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const pasted = event.clipboardData.getData('text/plain');
    const paths = pastedPaths(pasted);
    if (paths.length === 0) return;
    event.preventDefault();
    const el = event.currentTarget;
    const [start, end] = [el.selectionStart, el.selectionEnd];
    setReadingPastedFiles(true);
    // The files read show as chips: their module comes with the reading.
    const chips = AttachmentChips.load().catch((error: unknown) =>
      console.error('[InputBar] the attachment chips failed to load:', error),
    );
    void Promise.all([readPastedFiles(pasted, paths), chips])
      .then(([{ attachments, rest }]) => {
        if (rest !== '') setText((current) => current.slice(0, start) + rest + current.slice(end));
        if (attachments.length > 0) onAttachContent?.(attachments);
      })
      .finally(() => setReadingPastedFiles(false));
  };

  const dropTarget = {
    onDragEnter: (event: DragEvent<HTMLDivElement>) => {
      if (carriesFiles(event)) setDropRing(true);
    },
    onDragOver: (event: DragEvent<HTMLDivElement>) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
      setDropRing(true);
    },
    onDragLeave: (event: DragEvent<HTMLDivElement>) => {
      if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDropRing(false);
    },
    // Not stopped: the page sees the drop as taken and only ends its overlay.
    onDrop: (event: DragEvent<HTMLDivElement>) => {
      setDropRing(false);
      if (event.dataTransfer.files.length === 0) return;
      event.preventDefault();
      onAttachFiles?.(Array.from(event.dataTransfer.files));
    },
  };

  return (
    <div className="shrink-0 border-t border-tarvo-light-border bg-tarvo-light-bg px-4 py-3 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg">
      <SaveStatusBox.Part />
      <AttachmentChips.Part attachments={attachedFiles ?? []} onRemove={props.onRemoveAttachedFile} />
      <div
        data-testid="input-row"
        data-drop-ring={dropRing}
        {...dropTarget}
        className={`flex items-end gap-2 rounded-2xl border bg-tarvo-light-surface px-3 py-2 focus-within:border-tarvo-accent dark:bg-tarvo-dark-surface ${dropRing ? 'border-tarvo-accent ring-2 ring-tarvo-accent/50' : 'border-tarvo-light-border dark:border-tarvo-dark-border'}`}
      >
        <PromptShortcutMenu onSelect={addPrefix} />
        <AttachButton disabled={isLoading} onFiles={onAttachFiles} />
        <textarea
          ref={box}
          rows={1}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          disabled={isLoading || readingPastedFiles}
          placeholder={t(readingPastedFiles ? 'chat.pastePathReading' : 'chat.placeholder')}
          aria-label={t('chat.placeholder')}
          style={{ maxHeight: INPUT_MAX_HEIGHT_PX }}
          className="min-h-10 flex-1 resize-none rounded-md bg-transparent px-1 py-2 text-[15px] leading-6 text-tarvo-light-text outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 placeholder:text-tarvo-light-muted disabled:opacity-60 dark:text-tarvo-dark-text dark:placeholder:text-tarvo-dark-muted"
        />
        {isLoading ? (
          <button
            key="stop"
            ref={stopButton}
            type="button"
            title={t('chat.stopGeneration')}
            aria-label={t('chat.stopGeneration')}
            onClick={() => sender.stopGeneration()}
            className={`${BUTTON} bg-tarvo-danger/15 text-tarvo-danger hover:bg-tarvo-danger/25`}
          >
            <StopIcon />
          </button>
        ) : (
          <button
            key="send"
            type="button"
            title={t('chat.send')}
            aria-label={t('chat.send')}
            disabled={text.trim() === '' || buyDialogOpen}
            onClick={() => void send(text)}
            className={`${BUTTON} bg-tarvo-accent text-tarvo-dark-bg hover:bg-tarvo-accent2 hover:text-white`}
          >
            <SendIcon />
          </button>
        )}
      </div>
      {sendUnavailable && (
        <p role="alert" className="mt-1.5 px-1 text-xs font-medium text-tarvo-danger">
          {t('menu.errorTitle')}
        </p>
      )}
      {refusedWhileBuying && (
        <p role="status" className="mt-1.5 px-1 text-xs font-medium text-tarvo-warning">
          {t('chat.sendBlockedBuyDialog')}
        </p>
      )}
    </div>
  );
}
