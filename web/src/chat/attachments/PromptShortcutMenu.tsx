// The nine instruction prefixes behind a small button above the input: choosing one hands its
// prefix to `onSelect` (which puts it in front of the question) and closes the menu, as does a
// press anywhere outside it. Up and Down open it and move in it, Escape closes it. `compact` is the
// smaller button of quick chat.
import { useEffect, useRef, useState } from 'react';
import { useT } from '../../i18n/useT';
import { SparkIcon } from '../../ui/icons';
import { opensWithArrows, usePopupKeys } from '../../ui/menuKeys';

export interface PromptShortcut {
  id: string;
  label: string;
  description?: string;
  prefix: string;
}

// The prefixes read the same in both languages.
export const PROMPT_SHORTCUTS: readonly PromptShortcut[] = [
  { id: 'brief', label: 'chat.cmdBrief', description: 'chat.cmdBriefDesc', prefix: 'Answer briefly in 1-2 sentences: ' },
  { id: 'detailed', label: 'chat.cmdDetailed', description: 'chat.cmdDetailedDesc', prefix: 'Give a thorough, detailed explanation: ' },
  { id: 'bullets', label: 'chat.cmdBullets', description: 'chat.cmdBulletsDesc', prefix: 'Answer in bullet points: ' },
  { id: 'code', label: 'chat.cmdCode', description: 'chat.cmdCodeDesc', prefix: 'Give only the code, no explanation: ' },
  { id: 'explain', label: 'chat.cmdExplain', description: 'chat.cmdExplainDesc', prefix: 'Explain this simply for a beginner: ' },
  { id: 'translate-en', label: 'chat.cmdTranslateEn', prefix: 'Translate the following to English: ' },
  { id: 'translate-nb', label: 'chat.cmdTranslateNb', prefix: 'Translate the following to Norwegian: ' },
  { id: 'summarize', label: 'chat.cmdSummarize', description: 'chat.cmdSummarizeDesc', prefix: 'Summarize the key points: ' },
  {
    id: 'fix-grammar',
    label: 'chat.cmdFixGrammar',
    description: 'chat.cmdFixGrammarDesc',
    prefix: 'Fix the grammar and spelling in this text, return only the corrected version: ',
  },
];

export interface PromptShortcutMenuProps {
  onSelect: (prefix: string) => void;
  compact?: boolean;
}

export function PromptShortcutMenu({ onSelect, compact = false }: PromptShortcutMenuProps) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  const onMenuKeyDown = usePopupKeys(open, popup, () => setOpen(false));

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const size = compact ? 'h-7 w-7' : 'h-10 w-10';
  return (
    <div ref={root} className="relative shrink-0">
      <button
        type="button"
        title={t('chat.commands')}
        aria-label={t('chat.commands')}
        aria-expanded={open}
        aria-haspopup="menu"
        onClick={() => setOpen((shown) => !shown)}
        onKeyDown={(event) => opensWithArrows(event, () => setOpen(true))}
        className={`flex ${size} items-center justify-center rounded-xl text-tarvo-light-muted transition-colors hover:bg-tarvo-accent/10 hover:text-tarvo-accent focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-tarvo-accent dark:text-tarvo-dark-muted`}
      >
        <SparkIcon size={compact ? 14 : 18} />
      </button>
      {open && (
        <div
          ref={popup}
          role="menu"
          aria-label={t('chat.commands')}
          onKeyDown={onMenuKeyDown}
          className={`absolute bottom-full left-0 z-30 mb-2 ${compact ? 'w-56' : 'w-72'} overflow-hidden rounded-xl border border-tarvo-light-border bg-tarvo-light-bg shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface`}
        >
          <p className="border-b border-tarvo-light-border px-3 py-2 text-[11px] font-semibold uppercase tracking-wide text-tarvo-light-muted dark:border-tarvo-dark-border dark:text-tarvo-dark-muted">
            {t('chat.commands')}
          </p>
          <ul className={`${compact ? 'max-h-40' : 'max-h-72'} overflow-y-auto py-1`}>
            {PROMPT_SHORTCUTS.map((shortcut) => (
              <li key={shortcut.id}>
                <button
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    onSelect(shortcut.prefix);
                    setOpen(false);
                  }}
                  className="flex w-full flex-col items-start px-3 py-1.5 text-left hover:bg-tarvo-accent/10 focus-visible:bg-tarvo-accent/10 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-tarvo-accent/70"
                >
                  <span className="text-[13px] font-medium text-tarvo-light-text dark:text-tarvo-dark-text">
                    {t(shortcut.label)}
                  </span>
                  {shortcut.description !== undefined && (
                    <span className="text-[11px] text-tarvo-light-muted dark:text-tarvo-dark-muted">
                      {t(shortcut.description)}
                    </span>
                  )}
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
