// The page-help drawer: a modal panel on the right that shows the page manual's entry for the
// window's current route. Escape, the backdrop, the close button and every link close it; F1 and
// the title bar's help button toggle it (the layout owns those). While open it follows the route
// and the language. The keyboard focus goes to the close button, Tab stays inside the panel, and
// the focus goes back where it was on closing.
import { useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { usePageHelpStore } from '../stores/pageHelpStore';
import { useFocusTrap } from '../ui/focusTrap';
import { CloseIcon, HelpIcon } from '../ui/icons';
import { ManualIcon } from './helpIcons';
import { ManualText } from './ManualText';
import { findPageManual, PAGE_MANUAL, pickLanguage, type ManualContent } from './pageManual';
import './help.css';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
const link = `rounded text-sm font-medium text-tarvo-accent2 hover:underline dark:text-tarvo-accent ${focusRing}`;
const smallCaps = 'text-sm font-semibold tracking-wide [font-variant-caps:all-small-caps]';

function relatedTitle(route: string, language: string): string {
  const entry = PAGE_MANUAL.find((candidate) => candidate.route === route);
  return entry ? pickLanguage(entry, language).title : route;
}

function EntryBody({ content, onOpen }: { content: ManualContent; onOpen: (route: string) => void }) {
  const { t, language } = useT();
  return (
    <>
      <p className={`text-sm leading-relaxed ${muted}`}>{content.intro}</p>
      {content.sections.map((section) => (
        <section key={section.heading} className="flex flex-col gap-1.5">
          <h3 className={smallCaps}>{section.heading}</h3>
          <ManualText text={section.body} />
        </section>
      ))}
      {content.tips && content.tips.length > 0 && (
        <section className="rounded-lg border border-tarvo-accent/30 bg-tarvo-accent/10 px-4 py-3">
          <h3 className={`${smallCaps} text-tarvo-accent2 dark:text-tarvo-accent`}>{t('pageHelp.tipsHeading')}</h3>
          <ul className="mt-1 ml-4 list-disc space-y-1 text-sm marker:text-tarvo-accent">
            {content.tips.map((tip) => (
              <li key={tip}>{tip}</li>
            ))}
          </ul>
        </section>
      )}
      {content.shortcuts && content.shortcuts.length > 0 && (
        <section className="flex flex-col gap-1.5">
          <h3 className={smallCaps}>{t('pageHelp.shortcutsHeading')}</h3>
          <dl className="flex flex-col gap-1.5 text-sm">
            {content.shortcuts.map((shortcut) => (
              <div key={shortcut.keys} className="flex items-center gap-3">
                <dt className="min-w-24">
                  <kbd className="rounded-md border border-tarvo-light-border bg-tarvo-light-surface px-1.5 py-0.5 font-mono text-xs shadow-sm dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg">
                    {shortcut.keys}
                  </kbd>
                </dt>
                <dd>{shortcut.description}</dd>
              </div>
            ))}
          </dl>
        </section>
      )}
      {content.related && content.related.length > 0 && (
        <section className="flex flex-col gap-1.5">
          <h3 className={smallCaps}>{t('pageHelp.relatedHeading')}</h3>
          <ul className="flex flex-col items-start gap-1">
            {content.related.map((route) => (
              <li key={route}>
                <button type="button" className={link} onClick={() => onOpen(route)}>
                  {relatedTitle(route, language)}
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}

function OpenDrawer() {
  const { t, language } = useT();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const closeHelp = usePageHelpStore((s) => s.closeHelp);
  const closeButton = useRef<HTMLButtonElement>(null);
  const panel = useFocusTrap<HTMLDivElement>(true, closeButton);
  const entry = findPageManual(pathname);
  const content = entry ? pickLanguage(entry, language) : null;

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      closeHelp();
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [closeHelp]);

  const open = (route: string) => {
    closeHelp();
    void navigate(route);
  };

  return (
    <div className="fixed inset-0 z-50">
      <div
        data-testid="page-help-backdrop"
        aria-hidden="true"
        className="tvq-help-fade absolute inset-0 bg-black/40"
        onClick={closeHelp}
      />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={t('pageHelp.drawerLabel')}
        className="tvq-help-slide absolute inset-y-0 right-0 flex w-[420px] max-w-[90%] flex-col border-l border-tarvo-light-border bg-tarvo-light-bg text-tarvo-light-text shadow-2xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text"
      >
        <header className="flex items-start gap-3 border-b border-tarvo-light-border px-5 py-4 dark:border-tarvo-dark-border">
          <span className="mt-0.5 flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-tarvo-accent/15 text-tarvo-accent">
            <ManualIcon name={entry?.icon ?? 'help-circle'} size={18} />
          </span>
          <div className="min-w-0 flex-1">
            <h2 className="text-base font-semibold leading-snug">{content?.title ?? t('pageHelp.noHelpTitle')}</h2>
            <p className={`mt-0.5 truncate font-mono text-xs ${muted}`}>{entry?.route ?? pathname}</p>
          </div>
          <button
            ref={closeButton}
            type="button"
            aria-label={t('pageHelp.close')}
            title={t('pageHelp.close')}
            onClick={closeHelp}
            className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-md transition-colors hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-border ${muted} ${focusRing}`}
          >
            <CloseIcon size={16} />
          </button>
        </header>
        <div className="flex min-h-0 flex-1 flex-col gap-5 overflow-y-auto px-5 py-4">
          {content ? (
            <EntryBody content={content} onOpen={open} />
          ) : (
            <div className="flex flex-col items-center gap-3 py-10 text-center">
              <HelpIcon size={48} className="text-tarvo-accent" />
              <p className={`max-w-xs text-sm ${muted}`}>{t('pageHelp.noHelpBody')}</p>
              <button type="button" className={link} onClick={() => open('/help')}>
                {t('pageHelp.openFullHelp')}
              </button>
            </div>
          )}
        </div>
        <footer className={`flex items-center justify-between gap-3 border-t border-tarvo-light-border px-5 py-3 text-xs dark:border-tarvo-dark-border ${muted}`}>
          <span>{t('pageHelp.footerHint')}</span>
          <button type="button" className={link} onClick={() => open('/help')}>
            {t('pageHelp.openFullHelp')}
          </button>
        </footer>
      </div>
    </div>
  );
}

export function PageHelpDrawer() {
  const isOpen = usePageHelpStore((s) => s.isOpen);
  return isOpen ? <OpenDrawer /> : null;
}
