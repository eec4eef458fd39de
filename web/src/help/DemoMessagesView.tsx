// The test prompts page: twenty ready prompts by category. Copy puts a prompt on the clipboard and
// into the chat's message box (not sent) and opens the chat.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { useChatStore } from '../stores/chatStore';
import { ChatIcon, CheckIcon, CopyIcon } from '../ui/icons';
import { PageFrame } from '../ui/PageFrame';

export const DEMO_CATEGORIES = ['short', 'business', 'long', 'reasoning', 'recall', 'norwegian'] as const;
export type DemoCategory = (typeof DEMO_CATEGORIES)[number];

export interface DemoMessage {
  id: string;
  category: DemoCategory;
}

export const DEMO_MESSAGES: readonly DemoMessage[] = [
  { id: 'm01', category: 'short' },
  { id: 'm02', category: 'short' },
  { id: 'm03', category: 'short' },
  { id: 'm04', category: 'business' },
  { id: 'm05', category: 'business' },
  { id: 'm06', category: 'business' },
  { id: 'm07', category: 'business' },
  { id: 'm08', category: 'business' },
  { id: 'm09', category: 'long' },
  { id: 'm10', category: 'long' },
  { id: 'm11', category: 'long' },
  { id: 'm12', category: 'long' },
  { id: 'm13', category: 'reasoning' },
  { id: 'm14', category: 'reasoning' },
  { id: 'm15', category: 'reasoning' },
  { id: 'm16', category: 'recall' },
  { id: 'm17', category: 'recall' },
  { id: 'm18', category: 'norwegian' },
  { id: 'm19', category: 'norwegian' },
  { id: 'm20', category: 'norwegian' },
];

export const COPIED_MS = 1800;
const PREVIEW_LINES = 3;
const PREVIEW_CHARS = 240;

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
const pill = `rounded-full border px-3 py-1 text-xs font-medium transition-colors ${focusRing}`;
const pillIdle = `${pill} border-tarvo-light-border hover:bg-tarvo-light-surface dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border ${muted}`;
const pillChosen = `${pill} border-tarvo-accent bg-tarvo-accent/5 text-tarvo-accent2 dark:bg-tarvo-accent/15 dark:text-tarvo-accent`;
const smallButton = `inline-flex h-7 shrink-0 items-center gap-1.5 rounded-md border border-tarvo-light-border px-2.5 text-xs font-medium transition-colors hover:bg-tarvo-light-surface dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border ${focusRing}`;

const BADGE: Readonly<Record<DemoCategory, string>> = {
  short: `bg-tarvo-light-surface dark:bg-tarvo-dark-border ${muted}`,
  business: 'bg-tarvo-accent/5 text-tarvo-accent2 dark:bg-tarvo-accent/15 dark:text-tarvo-accent',
  long: 'bg-tarvo-success/15 text-tarvo-success',
  reasoning: 'bg-tarvo-warning/15 text-tarvo-warning',
  recall: 'bg-tarvo-accent2/15 text-tarvo-accent2 dark:text-sky-300',
  norwegian: 'bg-tarvo-danger/15 text-tarvo-danger',
};

// The first three lines, and at most 240 characters of them, when the text is longer than that.
export function previewText(text: string): { preview: string; shortened: boolean } {
  const lines = text.split('\n');
  if (lines.length <= PREVIEW_LINES && text.length <= PREVIEW_CHARS) return { preview: text, shortened: false };
  const head = lines.slice(0, PREVIEW_LINES).join('\n');
  return { preview: `${head.length > PREVIEW_CHARS ? head.slice(0, PREVIEW_CHARS) : head}…`, shortened: true };
}

export function estimatedTokens(text: string): number {
  return Math.max(1, Math.ceil(text.length / 4));
}

function DemoCard({ message, position }: { message: DemoMessage; position: number }) {
  const { t, language } = useT();
  const navigate = useNavigate();
  const [copied, setCopied] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const text = t(`demoMessages.${message.id}.text`);
  const { preview, shortened } = previewText(text);
  const grouping = new Intl.NumberFormat(language === 'nb' ? 'nb-NO' : 'en-US');

  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), COPIED_MS);
    return () => window.clearTimeout(timer);
  }, [copied]);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      console.warn('[demoMessages] clipboard write failed:', error);
    }
    setCopied(true);
    useChatStore.getState().setPendingSeedPrompt({ text, autoSend: false });
    void navigate('/chat');
  };

  return (
    <li className="flex flex-col gap-3 rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-4 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface">
      <div className="flex items-center gap-2">
        <span className={`font-mono text-xs ${muted}`}>#{String(position).padStart(2, '0')}</span>
        <span className={`rounded-full px-2 py-0.5 text-[11px] font-medium ${BADGE[message.category]}`}>
          {t(`demoMessages.categories.${message.category}`)}
        </span>
        <h3 className="min-w-0 flex-1 truncate text-sm font-semibold">{t(`demoMessages.${message.id}.label`)}</h3>
        <button type="button" className={smallButton} onClick={() => void copy()}>
          {copied ? (
            <span className="inline-flex items-center gap-1.5 text-tarvo-success">
              <CheckIcon size={13} />
              {t('demoMessages.copiedToast')}
            </span>
          ) : (
            <>
              <CopyIcon size={13} />
              {t('demoMessages.copyAction')}
            </>
          )}
        </button>
      </div>
      <p className="whitespace-pre-line break-words text-sm leading-relaxed">{expanded ? text : preview}</p>
      {shortened && (
        <button
          type="button"
          aria-expanded={expanded}
          className={`self-start rounded text-xs font-medium text-tarvo-accent2 hover:underline dark:text-tarvo-accent ${focusRing}`}
          onClick={() => setExpanded((was) => !was)}
        >
          {expanded ? t('demoMessages.previewLess') : t('demoMessages.previewMore')}
        </button>
      )}
      <p className={`text-xs ${muted}`}>
        ~{grouping.format(estimatedTokens(text))} {t('knowledge.tokensSuffix')} · {grouping.format(text.length)} chars
      </p>
    </li>
  );
}

export function DemoMessagesView() {
  const { t } = useT();
  const navigate = useNavigate();
  const [filter, setFilter] = useState<DemoCategory | null>(null);
  const shown = filter === null ? DEMO_MESSAGES : DEMO_MESSAGES.filter((m) => m.category === filter);

  return (
    <PageFrame
      title={t('demoMessages.title')}
      subtitle={t('demoMessages.subtitle')}
      actions={
        <button
          type="button"
          onClick={() => void navigate('/chat')}
          className={`inline-flex h-9 items-center gap-1.5 rounded-lg bg-tarvo-accent px-3.5 text-sm font-semibold text-tarvo-dark-bg shadow-sm transition-colors hover:bg-tarvo-accent2 hover:text-white ${focusRing}`}
        >
          <ChatIcon size={16} />
          {t('nav.chat')}
        </button>
      }
    >
      <div role="group" aria-label={t('demoMessages.title')} className="flex flex-wrap gap-2">
        <button type="button" aria-pressed={filter === null} className={filter === null ? pillChosen : pillIdle} onClick={() => setFilter(null)}>
          {t('demoMessages.filterAll')}
        </button>
        {DEMO_CATEGORIES.map((category) => (
          <button
            key={category}
            type="button"
            aria-pressed={filter === category}
            className={filter === category ? pillChosen : pillIdle}
            onClick={() => setFilter(category)}
          >
            {t(`demoMessages.categories.${category}`)}
          </button>
        ))}
      </div>
      <ul className="grid grid-cols-1 gap-3 md:grid-cols-2">
        {shown.map((message, index) => (
          <DemoCard key={message.id} message={message} position={index + 1} />
        ))}
      </ul>
    </PageFrame>
  );
}
