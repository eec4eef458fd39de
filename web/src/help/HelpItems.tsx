// One help article and one frequently asked question: a collapsed row that opens to show its text.
import { useId, useState, type ReactNode } from 'react';
import type { HelpArticle, HelpFaq } from '../lib/help/helpService';
import { ChevronDownIcon, HelpIcon } from '../ui/icons';
import { ArticleIcon } from './helpIcons';
import { ManualText } from './ManualText';

const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-tarvo-accent/70';

function CollapsibleRow({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const panel = useId();
  return (
    <li className="overflow-hidden rounded-lg border border-tarvo-light-border bg-tarvo-light-bg dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={panel}
        onClick={() => setOpen((was) => !was)}
        className={`flex w-full items-center gap-3 px-4 py-3 text-left text-sm font-medium transition-colors hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-border/60 ${focusRing}`}
      >
        <span className="shrink-0 text-tarvo-accent">{icon}</span>
        <span className="min-w-0 flex-1">{title}</span>
        <ChevronDownIcon
          size={16}
          className={`shrink-0 text-tarvo-light-muted transition-transform dark:text-tarvo-dark-muted ${open ? 'rotate-180' : ''}`}
        />
      </button>
      {open && (
        <div id={panel} className="border-t border-tarvo-light-border px-4 py-3 pl-11 dark:border-tarvo-dark-border">
          {children}
        </div>
      )}
    </li>
  );
}

export function HelpArticleItem({ article }: { article: HelpArticle }) {
  return (
    <CollapsibleRow icon={<ArticleIcon name={article.icon} size={16} />} title={article.title}>
      <ManualText text={article.body} />
    </CollapsibleRow>
  );
}

export function HelpFaqItem({ faq }: { faq: HelpFaq }) {
  return (
    <CollapsibleRow icon={<HelpIcon size={16} />} title={faq.question}>
      <p className="whitespace-pre-line text-sm leading-relaxed">{faq.answer}</p>
    </CollapsibleRow>
  );
}
