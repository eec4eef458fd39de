// The page of the small frameless quick-chat window: one question, one unstreamed answer, stored
// as a conversation of its own, and a button that opens that conversation in the main window.
// Closing (the close button, Esc) only hides the window, so the next toggle shows the page and its
// last answer again. In any other window, or when the window cannot be reached, closing goes to
// the chat page instead.
import { useCallback, useEffect, useRef, useState, type FormEvent, type RefObject } from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { fetchTarvoKey } from '../lib/account/account';
import { chatCompletion } from '../lib/chat/api';
import type { ChatCompletionData, ChatMessage } from '../lib/chat/completionAdapters';
import { detectProvider, getProviderBaseURL } from '../lib/providers/providers';
import { PromptShortcutMenu, ShortcutMenuList } from './attachments/PromptShortcutMenu';
import { buildTvqSystemPrompt } from '../lib/chat/systemPrompt';
import { emit } from '../shell/event';
import { Window, getCurrentWindow } from '../shell/window';
import { hydrateSecretsFromKeychain } from '../stores/accountActions';
import { useChatStore } from '../stores/chatStore';
import { useModelStore } from '../stores/modelStore';
import { useSettingsStore, type ProviderKey } from '../stores/settingsStore';
import { BarButton } from '../ui/barButtons';
import { focusRing, muted } from '../ui/barClasses';
import { dragRegion, dragRegionMouseDown } from '../ui/dragRegion';
import { CloseIcon, OpenInMainIcon, SendIcon, SpinnerIcon } from '../ui/icons';

export const QUICK_CHAT_WINDOW = 'quickchat';
export const OPEN_IN_MAIN_EVENT = 'quickchat:open-in-main';
const TITLE_CHARS = 40;

// The lightning sign marks a quick-chat conversation in the conversation list.
export function quickChatTitle(question: string): string {
  const chars = Array.from(question);
  const shown = chars.length > TITLE_CHARS ? `${chars.slice(0, TITLE_CHARS).join('')}…` : question;
  return `⚡ ${shown}`;
}

// The active key of the model's provider, else the first active key; only keys with a text count.
function providerKeyFor(keys: readonly ProviderKey[], provider: string | undefined): ProviderKey | null {
  const usable = keys.filter((k) => k.active && k.key !== '');
  return usable.find((k) => k.provider === provider) ?? usable[0] ?? null;
}

function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

type Route = { base: string; key: string } | { refusal: string };

async function chooseRoute(modelProvider: string | undefined, t: (key: string) => string): Promise<Route> {
  const settings = useSettingsStore.getState();
  const proxyMode = settings.apiMode === 'tarvo-credits' || settings.useProxy;
  const providerKey = providerKeyFor(settings.providerKeys, modelProvider);
  if (proxyMode) {
    if (settings.tarvoApiKey === '') return { refusal: t('chat.noTarvoKey') };
    const key = providerKey ? `${settings.tarvoApiKey}:${providerKey.key}` : settings.tarvoApiKey;
    return { base: settings.tarvoEndpoint, key };
  }
  const key = providerKey?.key ?? '';
  if (key === '') return { refusal: t('chat.noApiKey') };
  let base = '';
  try {
    const provider = await detectProvider(key);
    base = provider === null ? '' : ((await getProviderBaseURL(provider)) ?? '');
  } catch (error) {
    console.warn('[QuickChat] provider look-up failed:', error);
  }
  return { base, key };
}

// The answer of one reply: its text, else the provider's error; null when it carries neither.
function answerOf(data: ChatCompletionData, errorPrefix: string): string | null {
  const content = data.choices?.[0]?.message?.content;
  if (typeof content === 'string' && content !== '') return content;
  if (data.error) {
    const message = data.error.message;
    return `${errorPrefix}${typeof message === 'string' ? message : JSON.stringify(message ?? '')}`;
  }
  return null;
}

// A press in the header moves the frameless window.
const onHeaderMouseDown = dragRegionMouseDown({
  onDragFailed: (error) => console.error('[QuickChat] start dragging failed:', error),
});

function KeyHint(props: { keys: string; text: string }) {
  return (
    <p className="flex items-center gap-2">
      <kbd className="rounded border border-tarvo-light-border px-1 font-mono text-[10px] leading-4 dark:border-tarvo-dark-border">
        {props.keys}
      </kbd>
      <span>{props.text}</span>
    </p>
  );
}

// The secrets of the credential store, then the user's proxy key from the portal; failures are
// ignored (the window asks again the next time it loads).
function useQuickChatSecrets() {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      try {
        await hydrateSecretsFromKeychain();
      } catch {
        // Asked again below.
      }
      try {
        const key = await fetchTarvoKey();
        if (key) useSettingsStore.getState().setTarvoApiKey(key);
      } catch {
        // The stored key, if any, stays.
      }
    })();
  }, []);
}

function useEscapeCloses(close: () => Promise<void>) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.isComposing) return;
      event.preventDefault();
      void close();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [close]);
}

// The input has the focus when the page opens, after each answer and whenever the window is
// shown again.
function useInputFocus(busy: boolean, input: RefObject<HTMLInputElement | null>) {
  useEffect(() => {
    if (!busy) input.current?.focus();
  }, [busy, input]);
  useEffect(() => {
    const onFocus = () => input.current?.focus();
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [input]);
}

// One question in its own conversation `id`: the question and the answer stored in the chat store,
// the conversation made the active one. Answers what the window shows: the answer, or why there
// is none; null when the reply carried neither text nor error.
async function answerQuestion(id: string, text: string, t: (key: string) => string): Promise<string | null> {
  const chat = useChatStore.getState();
  const { language } = useSettingsStore.getState();
  const modelId = chat.selectedModelId;
  const models = useModelStore.getState().models;

  const now = new Date().toISOString();
  chat.addConversation({ id, title: quickChatTitle(text), createdAt: now, updatedAt: now });
  chat.addMessage({
    id: crypto.randomUUID(),
    convId: id,
    role: 'user',
    content: text,
    tokensSaved: 0,
    recallCount: 0,
    ts: now,
  });

  if (modelId === '' || models.length === 0) {
    return t('quickchat.noModels');
  }
  const route = await chooseRoute(models.find((m) => m.id === modelId)?.providerKey, t);
  if ('refusal' in route) {
    return route.refusal;
  }

  const prompt: ChatMessage[] = [
    { role: 'system', content: buildTvqSystemPrompt(language) },
    { role: 'user', content: text },
  ];
  let reply: string | null;
  try {
    const result = await chatCompletion(route.base, route.key, prompt, modelId);
    reply = answerOf(result.data, t('common.errorPrefix'));
  } catch (error) {
    reply = `${t('common.errorPrefix')}${failureText(error)}`;
  }
  if (reply !== null) {
    useChatStore.getState().addMessage({
      id: crypto.randomUUID(),
      convId: id,
      role: 'assistant',
      content: reply,
      tokensSaved: 0,
      recallCount: 0,
      ts: new Date().toISOString(),
    });
  }
  useChatStore.getState().setActiveConversation(id, { skipLoad: false });
  return reply;
}

// The quick chat's parts its first frame does without: the prompt shortcuts' open menu.
export function preloadQuickChatParts(): Promise<unknown> {
  return ShortcutMenuList.preload();
}

export function QuickChat() {
  const { t } = useT();
  const navigate = useNavigate();
  const [question, setQuestion] = useState('');
  const [answer, setAnswer] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  // The conversation of the last question, for open-in-main.
  const conversationId = useRef<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useQuickChatSecrets();

  const close = useCallback(async () => {
    const current = getCurrentWindow();
    if (current.label === QUICK_CHAT_WINDOW) {
      try {
        await current.hide();
        return;
      } catch (error) {
        console.warn('[QuickChat] hide failed:', error);
      }
    }
    void navigate('/chat');
  }, [navigate]);

  useEscapeCloses(close);
  useInputFocus(busy, input);

  const ask = async () => {
    const text = question.trim();
    if (text === '' || running.current) return;
    running.current = true;
    setBusy(true);
    setAnswer('');
    try {
      const id = crypto.randomUUID();
      conversationId.current = id;
      const shown = await answerQuestion(id, text, t);
      if (shown !== null) setAnswer(shown);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const openInMain = async () => {
    const main = new Window('main');
    try {
      await main.show();
      await main.unminimize();
      await main.setFocus();
    } catch (error) {
      console.error('[QuickChat] open main failed:', error);
    }
    try {
      await emit(OPEN_IN_MAIN_EVENT, { convId: conversationId.current });
    } catch (error) {
      console.error('[QuickChat] emit event failed:', error);
    }
    await close();
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void ask();
  };

  const blank = question.trim() === '';

  return (
    <div className="flex h-full min-h-0 flex-col overflow-hidden bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <header
        {...dragRegion}
        onMouseDown={onHeaderMouseDown}
        className="flex h-10 shrink-0 select-none items-center gap-2 border-b border-tarvo-light-border bg-tarvo-light-surface pl-3 pr-1.5 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface"
      >
        <span aria-hidden="true" className="flex h-5 w-5 shrink-0 items-center justify-center rounded-[5px] bg-tarvo-accent text-[11px] font-bold leading-none text-white shadow-sm shadow-tarvo-accent/30">
          T
        </span>
        <h1 className="text-sm font-semibold tracking-tight">{t('quickchat.title')}</h1>
        <kbd
          className={`rounded border border-tarvo-light-border px-1 font-mono text-[10px] leading-4 dark:border-tarvo-dark-border ${muted}`}
        >
          Esc
        </kbd>
        <div {...dragRegion} className="h-full min-w-4 flex-1" />
        <BarButton label={t('quickchat.openMain')} onClick={() => void openInMain()}>
          <OpenInMainIcon size={15} />
        </BarButton>
        <BarButton label={t('quickchat.close')} onClick={() => void close()}>
          <CloseIcon size={15} />
        </BarButton>
      </header>

      {answer !== '' ? (
        <div
          data-testid="quickchat-answer"
          aria-live="polite"
          className="min-h-0 flex-1 overflow-y-auto whitespace-pre-wrap break-words px-4 py-3 text-[13px] leading-relaxed select-text"
        >
          {answer}
        </div>
      ) : (
        <div className={`flex min-h-0 flex-1 flex-col items-center justify-center gap-1.5 px-4 text-[12px] ${muted}`}>
          {busy ? (
            <SpinnerIcon size={18} className="animate-spin text-tarvo-accent" />
          ) : (
            <>
              <KeyHint keys="Enter" text={t('help.shortcutEnter')} />
              <KeyHint keys="Esc" text={t('help.shortcutEsc')} />
            </>
          )}
        </div>
      )}

      <form
        onSubmit={onSubmit}
        className="flex shrink-0 items-center gap-1.5 border-t border-tarvo-light-border bg-tarvo-light-surface/60 p-2 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface/60"
      >
        <PromptShortcutMenu
          compact
          onSelect={(prefix) => {
            setQuestion((current) => prefix + current);
            input.current?.focus();
          }}
        />
        <input
          ref={input}
          type="text"
          value={question}
          onChange={(event) => setQuestion(event.target.value)}
          placeholder={t('chat.placeholder')}
          disabled={busy}
          autoFocus
          className={`h-9 min-w-0 flex-1 rounded-lg border border-tarvo-light-border bg-tarvo-light-bg px-3 text-[13px] placeholder:text-tarvo-light-muted/80 disabled:opacity-60 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg dark:placeholder:text-tarvo-dark-muted/80 ${focusRing} focus-visible:border-tarvo-accent/60`}
        />
        <button
          type="submit"
          aria-label={t('chat.send')}
          title={t('chat.send')}
          aria-busy={busy}
          disabled={blank || busy}
          className={`flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-tarvo-accent text-tarvo-dark-bg shadow-sm transition-colors hover:bg-tarvo-accent/85 disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-tarvo-accent ${focusRing} focus-visible:ring-offset-2`}
        >
          {busy ? <SpinnerIcon size={16} className="animate-spin" /> : <SendIcon size={16} />}
        </button>
      </form>
    </div>
  );
}
