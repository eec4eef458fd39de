// The left column of the chat page: a button for a new conversation, the user's conversations by
// the day they were created (a right click, Shift+F10 or the menu key opens rename, export and
// delete), and the account's totals from the portal at the bottom. Titles are shown isolated and, when far too long, cut;
// the stored title, the rename field and the export keep them whole.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../../i18n/useT';
import type { Conversation } from '../../lib/chatTypes';
import { exportConversationFile } from '../../lib/reports/conversationExport';
import { loadMessages } from '../../lib/persistence/messages';
import { useChatStore } from '../../stores/chatStore';
import { ChatIcon, DownloadIcon, EnergyIcon, PencilIcon, PlusIcon, TrashIcon } from '../../ui/icons';
import { usePopupKeys } from '../../ui/menuKeys';
import { Name, shownName } from '../../ui/names';
import { useAccountTotals } from './accountTotals';
import { DAY_GROUPS, groupByDay } from './dayGroups';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
const QUICK_CHAT_SIGN = '⚡';

const GROUP_KEYS = { today: 'sidebar.today', yesterday: 'sidebar.yesterday', older: 'sidebar.older' } as const;

interface OpenMenu {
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

function EntryTitle(props: { title: string }) {
  const quick = props.title.startsWith(QUICK_CHAT_SIGN);
  const shown = quick ? props.title.slice(QUICK_CHAT_SIGN.length).trimStart() : props.title;
  return (
    <>
      {quick ? (
        <EnergyIcon size={14} className="shrink-0 text-tarvo-warning" />
      ) : (
        <ChatIcon size={14} className={`shrink-0 ${muted}`} />
      )}
      <span className="min-w-0 flex-1 truncate">
        <Name text={shown} />
      </span>
    </>
  );
}

function RenameField(props: { title: string; onDone: (title: string | null) => void }) {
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

function ContextMenu(props: {
  menu: OpenMenu;
  onClose: () => void;
  onRename: () => void;
  onExport: () => void;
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
      {item(t('chat.export'), <DownloadIcon size={14} />, props.onExport)}
      <div role="separator" className="my-1 border-t border-tarvo-light-border dark:border-tarvo-dark-border" />
      {item(t('chat.delete'), <TrashIcon size={14} />, props.onDelete, true)}
    </div>
  );
}

function Totals() {
  const { t, language } = useT();
  const totals = useAccountTotals();
  const tokens = new Intl.NumberFormat(language === 'nb' ? 'nb-NO' : 'en-US').format(totals.tokens);
  return (
    <div data-testid="sidebar-totals" className="shrink-0 border-t border-tarvo-light-border px-3 py-3 text-xs dark:border-tarvo-dark-border">
      <p className={`mb-1 font-medium ${muted}`}>{t('chat.totalSaved')}</p>
      <p className="flex flex-wrap items-baseline gap-x-1">
        <span className="font-mono font-semibold tabular-nums text-tarvo-success">+{tokens}</span>
        <span className={muted}>{t('common.tokens')}</span>
      </p>
      <p className="flex flex-wrap items-baseline gap-x-1">
        <span className="font-mono font-semibold tabular-nums text-tarvo-success">{totals.money}</span>
        <span className={muted}>{t('chat.costSaved')}</span>
      </p>
    </div>
  );
}

export function ChatSidebar() {
  const { t } = useT();
  const { conversations, activeId } = useChatStore(
    useShallow((s) => ({ conversations: s.conversations, activeId: s.activeConversationId })),
  );
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [editingId, setEditingId] = useState<string | null>(null);
  const closeMenu = useRef(() => setMenu(null)).current;

  const newConversation = () => {
    const chat = useChatStore.getState();
    const now = new Date().toISOString();
    const conversation: Conversation = { id: crypto.randomUUID(), title: t('sidebar.newChat'), createdAt: now, updatedAt: now };
    chat.addConversation(conversation);
    chat.setActiveConversation(conversation.id, { skipLoad: true });
    chat.setMessages([]);
  };

  // The entries' buttons, so that the focus can go back to one after its rename.
  const entryButtons = useRef(new Map<string, HTMLButtonElement>());
  const refocus = useRef<string | null>(null);
  useEffect(() => {
    const id = refocus.current;
    if (editingId !== null || id === null) return;
    refocus.current = null;
    entryButtons.current.get(id)?.focus();
  }, [editingId]);

  const finishRename = (id: string, title: string | null) => {
    refocus.current = id;
    setEditingId(null);
    const trimmed = title?.trim() ?? '';
    if (trimmed !== '') useChatStore.getState().renameConversation(id, trimmed);
  };

  const openMenu = (event: ReactMouseEvent, conversation: Conversation) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, id: conversation.id, title: shownName(conversation.title) });
  };
  // From the keyboard the menu opens under the entry.
  const openMenuByKey = (event: ReactKeyboardEvent<HTMLButtonElement>, conversation: Conversation) => {
    if (event.key !== 'ContextMenu' && !(event.key === 'F10' && event.shiftKey)) return;
    event.preventDefault();
    const box = event.currentTarget.getBoundingClientRect();
    setMenu({ x: box.left + 8, y: box.bottom, id: conversation.id, title: shownName(conversation.title) });
  };

  const groups = groupByDay(conversations, Date.now());

  const entry = (conversation: Conversation) => {
    const active = conversation.id === activeId;
    if (conversation.id === editingId) {
      return (
        <li key={conversation.id} className="px-1 py-0.5">
          <RenameField title={conversation.title} onDone={(title) => finishRename(conversation.id, title)} />
        </li>
      );
    }
    return (
      <li key={conversation.id}>
        <button
          ref={(element) => {
            if (element) entryButtons.current.set(conversation.id, element);
            else entryButtons.current.delete(conversation.id);
          }}
          type="button"
          aria-current={active ? 'true' : undefined}
          aria-haspopup="menu"
          title={shownName(conversation.title)}
          onClick={() => useChatStore.getState().setActiveConversation(conversation.id)}
          onContextMenu={(event) => openMenu(event, conversation)}
          onKeyDown={(event) => openMenuByKey(event, conversation)}
          className={`relative flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-[13px] ${focusRing} ${
            active
              ? 'bg-tarvo-accent/15 font-medium text-tarvo-accent before:absolute before:inset-y-1 before:left-0 before:w-[3px] before:rounded-full before:bg-tarvo-accent'
              : 'hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-surface'
          }`}
        >
          <EntryTitle title={conversation.title} />
        </button>
      </li>
    );
  };

  return (
    <aside
      aria-label={t('chat.chatSidebarTitle')}
      data-testid="chat-sidebar"
      className="flex w-56 shrink-0 flex-col border-r border-tarvo-light-border bg-tarvo-light-surface/40 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface/40"
    >
      <div className="shrink-0 space-y-2 px-3 pb-2 pt-3">
        <h2 className={`text-[11px] font-semibold uppercase tracking-wide ${muted}`}>{t('chat.chatSidebarTitle')}</h2>
        <button
          type="button"
          onClick={newConversation}
          className={`flex w-full items-center justify-center gap-1.5 rounded-md bg-tarvo-accent px-3 py-1.5 text-[13px] font-medium text-tarvo-dark-bg hover:bg-tarvo-accent/90 ${focusRing}`}
        >
          <PlusIcon size={14} />
          {t('sidebar.newChat')}
        </button>
      </div>
      <nav aria-label={t('chat.chatSidebarTitle')} className="min-h-0 flex-1 overflow-y-auto px-2 pb-2">
        {conversations.length === 0 ? (
          <p className={`px-2 py-4 text-center text-xs ${muted}`}>{t('chat.noConversations')}</p>
        ) : (
          DAY_GROUPS.filter((group) => groups[group].length > 0).map((group) => (
            <section key={group} aria-label={t(GROUP_KEYS[group])} className="mt-2">
              <h3 className={`px-2 pb-1 text-[11px] font-semibold uppercase tracking-wide ${muted}`}>{t(GROUP_KEYS[group])}</h3>
              <ul className="space-y-0.5">{groups[group].map(entry)}</ul>
            </section>
          ))
        )}
      </nav>
      <Totals />
      {menu && (
        <ContextMenu
          menu={menu}
          onClose={closeMenu}
          onRename={() => setEditingId(menu.id)}
          onExport={() => void exportConversation(menu.id, t('common.errorPrefix'))}
          onDelete={() => useChatStore.getState().deleteConversation(menu.id)}
        />
      )}
    </aside>
  );
}
