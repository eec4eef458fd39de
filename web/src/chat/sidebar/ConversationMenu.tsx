// The conversation list's context menu (rename, export, delete) and the rename field it opens: a
// module of their own, which the chat page loads once it has shown and the window is idle, and at
// once when a menu is opened before then (see ChatSidebar).
import { useEffect, useRef, useState } from 'react';
import { useT } from '../../i18n/useT';
import { loadMessages } from '../../lib/persistence/messages';
import { exportConversationFile } from '../../lib/reports/conversationExport';
import { useChatStore } from '../../stores/chatStore';
import { DownloadIcon, PencilIcon, TrashIcon } from '../../ui/icons';
import { usePopupKeys } from '../../ui/menuKeys';
import { shownName } from '../../ui/names';

const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';

export interface OpenMenu {
  x: number;
  y: number;
  id: string;
  title: string;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The open conversation's messages are those in memory (an answer still being written included);
// any other conversation's come from the database.
async function exportConversation(id: string, errorPrefix: string): Promise<void> {
  try {
    const { conversations, messages } = useChatStore.getState();
    const conversation = conversations.find((c) => c.id === id);
    if (!conversation) return;
    const held = messages.filter((m) => m.convId === id);
    await exportConversationFile(conversation, held.length > 0 ? held : await loadMessages(id));
  } catch (error) {
    console.warn('[ChatSidebar] export failed:', error);
    window.alert(`${errorPrefix}${messageOf(error)}`);
  }
}

export function RenameField(props: { title: string; onDone: (title: string | null) => void }) {
  const [text, setText] = useState(props.title);
  const done = useRef(false);
  const finish = (title: string | null) => {
    if (done.current) return;
    done.current = true;
    props.onDone(title);
  };
  return (
    <input
      autoFocus
      aria-label={shownName(props.title)}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => finish(text)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') finish(text);
        else if (event.key === 'Escape') finish(null);
      }}
      className="w-full rounded-md border border-tarvo-accent bg-tarvo-light-bg px-2 py-1.5 text-[13px] outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:bg-tarvo-dark-bg"
    />
  );
}

export function ContextMenu(props: {
  menu: OpenMenu;
  onClose: () => void;
  onRename: () => void;
  onDelete: () => void;
}) {
  const { t } = useT();
  const ref = useRef<HTMLDivElement>(null);
  const { onClose } = props;
  useEffect(() => {
    const outside = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onClose();
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [onClose]);
  const onKeyDown = usePopupKeys(true, ref, onClose);
  const item = (label: string, icon: React.ReactNode, action: () => void, danger = false) => (
    <button
      type="button"
      role="menuitem"
      onClick={() => {
        onClose();
        action();
      }}
      className={`flex w-full items-center gap-2 px-3 py-1.5 text-left text-[13px] hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-bg ${danger ? 'text-tarvo-danger' : ''} ${focusRing}`}
    >
      {icon}
      {label}
    </button>
  );
  return (
    <div
      ref={ref}
      role="menu"
      aria-label={props.menu.title}
      onKeyDown={onKeyDown}
      style={{ left: props.menu.x, top: props.menu.y }}
      className="fixed z-[1000] min-w-36 rounded-lg border border-tarvo-light-border bg-tarvo-light-bg py-1 shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface"
    >
      {item(t('chat.rename'), <PencilIcon size={14} />, props.onRename)}
      {item(t('chat.export'), <DownloadIcon size={14} />, () => void exportConversation(props.menu.id, t('common.errorPrefix')))}
      <div role="separator" className="my-1 border-t border-tarvo-light-border dark:border-tarvo-dark-border" />
      {item(t('chat.delete'), <TrashIcon size={14} />, props.onDelete, true)}
    </div>
  );
}
