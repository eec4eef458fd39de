// The prompt shortcuts' open menu: the nine instruction prefixes, each with what it asks for. It
// takes the focus on its first entry when it opens and gives it back when it closes; Up and Down
// move in it, Escape and Tab close it.
import { useRef } from 'react';
import { useT } from '../../i18n/useT';
import { usePopupKeys } from '../../ui/menuKeys';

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

export function PromptShortcutList(props: { compact: boolean; onSelect: (prefix: string) => void; onClose: () => void }) {
  const { t } = useT();
  const popup = useRef<HTMLDivElement>(null);
  const onMenuKeyDown = usePopupKeys(true, popup, props.onClose);
  return (
    <div
      ref={popup}
      role="menu"
      aria-label={t('chat.commands')}
      onKeyDown={onMenuKeyDown}
      className={`absolute bottom-full left-0 z-30 mb-2 ${props.compact ? 'w-56' : 'w-72'} overflow-hidden rounded-xl border border-tarvo-light-border bg-tarvo-light-bg shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface`}
    >
      <p className="border-b border-tarvo-light-border px-3 py-2 text-[11px] font-semibold uppercase tracking-wide text-tarvo-light-muted dark:border-tarvo-dark-border dark:text-tarvo-dark-muted">
        {t('chat.commands')}
      </p>
      <ul className={`${props.compact ? 'max-h-40' : 'max-h-72'} overflow-y-auto py-1`}>
        {PROMPT_SHORTCUTS.map((shortcut) => (
          <li key={shortcut.id}>
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                props.onSelect(shortcut.prefix);
                props.onClose();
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
  );
}
