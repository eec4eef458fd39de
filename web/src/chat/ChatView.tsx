// The chat page: the conversation list on the left; on the right a column with, top to bottom,
// the direct-mode notice, the low-balance banner, two header bars (balance chip and the open
// conversation's savings; model picker and the account's climate figures), the messages, the
// engine's memory graph, the input and the budget slider. The whole column takes dropped files,
// which become attachments of the next message.
import { useCallback, useRef, useState, type DragEvent } from 'react';
import { useT } from '../i18n/useT';
import type { Attachment } from '../lib/chatTypes';
import { useChatStore } from '../stores/chatStore';
import { AnswerAnnouncer } from './AnswerAnnouncer';
import { BalanceChip } from './BalanceChip';
import { BudgetSlider } from './BudgetSlider';
import { loadAttachmentReading, MemoryGraph } from './chatModules';
import { DirectModeNotice, LowBalanceBanner } from './ChatBanners';
import { useFencedBlocksReady } from './fencedBlocks';
import { DropIcon } from '../ui/icons';
import { InputBar } from './InputBar';
import { MessageList } from './MessageList';
import { ModelPicker } from './ModelPicker';
import { EnvironmentSavingsBox, ProxySavingsBox } from './SavingsBoxes';
import { ChatSidebar } from './sidebar/ChatSidebar';

export { preloadChatModules } from './chatModules';

const BAR =
  'flex min-h-10 shrink-0 items-center justify-between gap-4 border-b border-tarvo-light-border bg-tarvo-light-surface/60 px-4 py-1.5 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface/60';

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

// The page's attachment list and its drop zone. Leaving the page drops both.
function useAttachments() {
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [overlay, setOverlay] = useState(false);
  const depth = useRef(0);
  // Read in the order the files arrived, even when a later batch is read faster.
  const queue = useRef<Promise<void>>(Promise.resolve());

  const addFiles = useCallback((files: ArrayLike<File>) => {
    const batch = Array.from(files);
    if (batch.length === 0) return;
    queue.current = queue.current.then(async () => {
      try {
        const { readAttachments } = await loadAttachmentReading();
        const read = await readAttachments(batch);
        if (read.length > 0) setAttachments((list) => [...list, ...read]);
      } catch (error) {
        // The files were not attached; a later drop loads the reading again.
        console.error('[ChatView] attaching files failed:', error);
      }
    });
  }, []);

  const appendAttachments = useCallback((ready: readonly Attachment[]) => {
    if (ready.length > 0) setAttachments((list) => [...list, ...ready]);
  }, []);
  const removeAttachment = useCallback(
    (index: number) => setAttachments((list) => list.filter((_, i) => i !== index)),
    [],
  );
  const clearAttachments = useCallback(() => setAttachments([]), []);

  const endDrag = () => {
    depth.current = 0;
    setOverlay(false);
  };

  const dropZone = {
    onDragEnter: (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
      depth.current += 1;
      if (carriesFiles(event)) setOverlay(true);
    },
    onDragOver: (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
    },
    onDragLeave: (event: DragEvent) => {
      event.preventDefault();
      event.stopPropagation();
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setOverlay(false);
    },
    onDrop: (event: DragEvent) => {
      // The input row takes its own drops (and prevents their default); the page then only ends
      // the overlay.
      const handledByInput = event.defaultPrevented;
      event.preventDefault();
      event.stopPropagation();
      endDrag();
      if (!handledByInput) addFiles(event.dataTransfer.files);
    },
  };

  return {
    attachments,
    overlay,
    dropZone,
    addFiles,
    appendAttachments,
    removeAttachment,
    clearAttachments,
  };
}

function DropOverlay() {
  const { t } = useT();
  return (
    <div
      data-testid="drop-overlay"
      className="pointer-events-none absolute inset-3 z-20 flex flex-col items-center justify-center gap-3 rounded-xl border-2 border-dashed border-tarvo-accent bg-tarvo-light-bg/85 text-tarvo-accent backdrop-blur-sm dark:bg-tarvo-dark-bg/85"
    >
      <DropIcon size={44} />
      <p className="text-sm font-semibold">{t('chat.dropFilesHere')}</p>
    </div>
  );
}

function KeyHint(props: { keys: string; text: string }) {
  return (
    <li className="flex items-center justify-between gap-6">
      <span>{props.text}</span>
      <kbd className="rounded border border-tarvo-light-border bg-tarvo-light-surface px-1.5 py-0.5 font-mono text-[11px] text-tarvo-light-text dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text">
        {props.keys}
      </kbd>
    </li>
  );
}

// Shown instead of the message list while the open conversation (or none) has no messages.
function EmptyConversation() {
  const { t } = useT();
  return (
    <div data-testid="chat-empty" className="flex min-h-0 flex-1 items-center justify-center overflow-y-auto p-8">
      <div className="flex w-full max-w-sm flex-col items-center gap-5 text-center">
        <span aria-hidden="true" className="flex h-11 w-11 items-center justify-center rounded-xl bg-tarvo-accent text-lg font-bold text-white shadow-lg shadow-tarvo-accent/25">
          T
        </span>
        <p className="text-base font-semibold tracking-tight">{t('sidebar.newChat')}</p>
        <ul className="flex w-full flex-col gap-2 text-left text-[13px] text-tarvo-light-muted dark:text-tarvo-dark-muted">
          <KeyHint keys="Enter" text={t('help.shortcutEnter')} />
          <KeyHint keys="Shift+Enter" text={t('help.shortcutShiftEnter')} />
          <KeyHint keys="Alt+T" text={t('help.shortcutAltL')} />
        </ul>
      </div>
    </div>
  );
}

// The messages, or the empty conversation's notice. Their own subscription: an answer growing
// renders the list alone, not the bars, the input and the sidebar around it. A conversation with a
// code block or a tool card shows once their modules are here, as it shows once its messages are.
function ConversationMessages() {
  const messages = useChatStore((s) => s.messages);
  const shows = useFencedBlocksReady(messages);
  return messages.length > 0 && shows ? <MessageList messages={messages} /> : <EmptyConversation />;
}

export function ChatView() {
  const { t } = useT();
  const page = useAttachments();

  return (
    <div className="flex h-full min-h-0 bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <ChatSidebar />
      <section
        aria-labelledby="chat-page-title"
        data-testid="chat-column"
        className="relative flex min-h-0 min-w-0 flex-1 flex-col"
        {...page.dropZone}
      >
        <h1 id="chat-page-title" className="sr-only">
          {t('menu.viewChat')}
        </h1>
        {page.overlay && <DropOverlay />}
        <DirectModeNotice />
        <LowBalanceBanner />
        <div className={BAR} data-testid="chat-bar-balance">
          <div className="flex min-w-0 items-center">
            <BalanceChip />
          </div>
          <ProxySavingsBox />
        </div>
        <div className={BAR} data-testid="chat-bar-model">
          <div className="flex min-w-0 items-center">
            <ModelPicker />
          </div>
          <EnvironmentSavingsBox />
        </div>
        <ConversationMessages />
        <AnswerAnnouncer />
        {/* Drawn from the second memory point on, which only answers bring: not on the first frame. */}
        <MemoryGraph.Part />
        <InputBar
          attachedFiles={page.attachments}
          onClearAttachedFiles={page.clearAttachments}
          onRemoveAttachedFile={page.removeAttachment}
          onAttachFiles={page.addFiles}
          onAttachContent={page.appendAttachments}
        />
        <BudgetSlider />
      </section>
    </div>
  );
}
