// The left column of the chat page: a button for a new conversation, the user's conversations by
// the day they were created (a right click, Shift+F10 or the menu key opens rename, export and
// delete), and the account's totals from the portal at the bottom. Titles are shown isolated and, when far too long, cut;
// the stored title, the rename field and the export keep them whole.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../../i18n/useT';
import type { Conversation } from '../../lib/chatTypes';
import { useChatStore } from '../../stores/chatStore';
import { dialogFailed, useLoadWhen } from '../../ui/deferred';
import { ChatIcon, EnergyIcon, PlusIcon } from '../../ui/icons';
import { Name, shownName } from '../../ui/names';
import { ConversationMenu, RenameField } from '../chatModules';
import { useAccountTotals } from './accountTotals';
import type { OpenMenu } from './ConversationMenu';
import { DAY_GROUPS, groupByDay } from './dayGroups';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
const QUICK_CHAT_SIGN = '⚡';

const GROUP_KEYS = { today: 'sidebar.today', yesterday: 'sidebar.yesterday', older: 'sidebar.older' } as const;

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
  // The menu's module (with the rename field's) loads at once when a menu opens before it is here.
  useLoadWhen(ConversationMenu, menu !== null, useMemo(() => dialogFailed('conversation menu', closeMenu), [closeMenu]));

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
          <RenameField.Part title={conversation.title} onDone={(title) => finishRename(conversation.id, title)} />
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
        <ConversationMenu.Part
          menu={menu}
          onClose={closeMenu}
          onRename={() => setEditingId(menu.id)}
          onDelete={() => useChatStore.getState().deleteConversation(menu.id)}
        />
      )}
    </aside>
  );
}
