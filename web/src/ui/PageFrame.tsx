// The frame of a page in the signed-in layout: a scrolling surface holding one column, of the
// same width, padding and left edge on every page, headed by the page's title (with its icon,
// subtitle and actions) in one style. Pages that give no title bring their own headings.
import type { ReactNode } from 'react';
import { muted, pageTitle } from './controlClasses';

export type PageIconTone = 'accent' | 'success';

const ICON_TONES: Record<PageIconTone, string> = {
  accent: 'bg-tarvo-accent/15 text-tarvo-accent ring-tarvo-accent/30',
  success: 'bg-tarvo-success/15 text-tarvo-success ring-tarvo-success/30',
};

export interface PageFrameProps {
  title?: ReactNode;
  subtitle?: ReactNode;
  // Under the subtitle: a line about the page's figures.
  note?: ReactNode;
  icon?: ReactNode;
  iconTone?: PageIconTone;
  // Beside the title, at the column's right edge.
  actions?: ReactNode;
  // Above the title (a notice about the whole page).
  before?: ReactNode;
  testId?: string;
  children: ReactNode;
  // Further data attributes for the scrolling surface.
  [data: `data-${string}`]: string | undefined;
}

type PageHeaderProps = Pick<PageFrameProps, 'subtitle' | 'note' | 'icon' | 'iconTone' | 'actions'> & { title: ReactNode };

// The page's heading, for the frame and for a section that stands as a page of its own inside one.
export function PageHeader({ title, subtitle, note, icon, iconTone = 'accent', actions }: PageHeaderProps) {
  return (
    <header className="flex flex-wrap items-start justify-between gap-3">
      <div className="flex min-w-0 flex-1 items-start gap-3">
        {icon !== undefined && (
          <span
            aria-hidden="true"
            className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-xl ring-1 ${ICON_TONES[iconTone]}`}
          >
            {icon}
          </span>
        )}
        <div className="min-w-0">
          <h1 className={pageTitle}>{title}</h1>
          {subtitle !== undefined && <p className={`mt-1 text-sm ${muted}`}>{subtitle}</p>}
          {note !== undefined && <div className="mt-1">{note}</div>}
        </div>
      </div>
      {actions !== undefined && <div className="flex shrink-0 flex-wrap items-center gap-2">{actions}</div>}
    </header>
  );
}

export function PageFrame({
  title,
  subtitle,
  note,
  icon,
  iconTone = 'accent',
  actions,
  before,
  testId,
  children,
  ...data
}: PageFrameProps) {
  return (
    // The scroll bar's room is kept whether the page scrolls or not: a page that grows longer
    // than the window does not move its column sideways.
    <div
      {...data}
      data-testid={testId}
      className="h-full overflow-y-auto bg-tarvo-light-bg [scrollbar-gutter:stable] text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text"
    >
      <div className="mx-auto flex w-full max-w-5xl flex-col gap-5 px-6 py-6">
        {before}
        {title !== undefined && (
          <PageHeader title={title} subtitle={subtitle} note={note} icon={icon} iconTone={iconTone} actions={actions} />
        )}
        {children}
      </div>
    </div>
  );
}
