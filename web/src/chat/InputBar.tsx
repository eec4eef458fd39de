// The chat input: a text area that grows with its text up to 120 px, Enter sends and Shift+Enter
// breaks the line, and beside it the send button, replaced by the stop button while an answer is
// produced. The send itself (conversation, prompt, route, stream, stored answer) is the sender's.
//
// The attachment list belongs to the chat page: it comes in with `attachedFiles` and is cleared
// through `onClearAttachedFiles` once a message has taken it. The attachment chips, the attach
// button, pasted file paths, the drop ring and the prompt shortcut menu hook in here:
// `onAttachFiles`, `onAttachContent`, `onRemoveAttachedFile` and `readingPastedFiles`.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useT } from '../i18n/useT';
import type { Attachment } from '../lib/seams/chatAttachments';
import { useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { createChatSender, type ChatSender } from './send/chatSender';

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

export function InputBar(props: InputBarProps) {
  const { attachedFiles, onClearAttachedFiles } = props;
  const { t } = useT();
  const isLoading = useChatStore((s) => s.isLoading);
  const pendingSeedPrompt = useChatStore((s) => s.pendingSeedPrompt);
  const buyDialogOpen = useSettingsStore((s) => s.showBuyCreditsModal);
  const [text, setText] = useState('');
  // Set while pasted file paths are read; the input is disabled meanwhile.
  const [readingPastedFiles] = useState(false);
  const [sender] = useState<ChatSender>(() => createChatSender());
  const box = useRef<HTMLTextAreaElement>(null);
  const autoSendText = useRef<string | null>(null);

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
        onAccepted: () => {
          setText('');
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

  return (
    <div className="shrink-0 border-t border-tarvo-light-border bg-tarvo-light-bg px-4 py-3 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg">
      <div className="flex items-end gap-2 rounded-2xl border border-tarvo-light-border bg-tarvo-light-surface px-3 py-2 focus-within:border-tarvo-accent dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface">
        <textarea
          ref={box}
          rows={1}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
          disabled={isLoading || readingPastedFiles}
          placeholder={t(readingPastedFiles ? 'chat.pastePathReading' : 'chat.placeholder')}
          style={{ maxHeight: INPUT_MAX_HEIGHT_PX }}
          className="min-h-10 flex-1 resize-none bg-transparent py-2 text-[15px] leading-6 text-tarvo-light-text outline-none placeholder:text-tarvo-light-muted disabled:opacity-60 dark:text-tarvo-dark-text dark:placeholder:text-tarvo-dark-muted"
        />
        {isLoading ? (
          <button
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
    </div>
  );
}
