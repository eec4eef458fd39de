// A fenced code block of a message: a header with the language (when there is one) and a copy
// button, then the code, preformatted, scrolling sideways.
import { memo, useEffect, useRef, useState } from 'react';
import { useT } from '../i18n/useT';

const COPIED_FOR_MS = 1500;

function CopyIcon(props: { copied: boolean }) {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
      {props.copied ? (
        <path d="M3 8.5l3.2 3L13 4.5" strokeLinecap="round" strokeLinejoin="round" />
      ) : (
        <>
          <rect x="5.25" y="5.25" width="8" height="8" rx="1.5" />
          <path d="M10.75 3.25v-.5a1.5 1.5 0 0 0-1.5-1.5h-5a1.5 1.5 0 0 0-1.5 1.5v5a1.5 1.5 0 0 0 1.5 1.5h.5" />
        </>
      )}
    </svg>
  );
}

// A line-cut part of a long block that is still streaming: a box of its own, so that the part
// that grows is laid out again alone.
const CodePart = memo(function CodePart(props: { text: string }) {
  return <span className="block">{props.text}</span>;
});

// `parts`: the block's earlier lines, in parts cut at line breaks, while it streams; `code` is then
// what follows the last of them.
export const CodeBlock = memo(function CodeBlock(props: { code: string; parts?: readonly string[]; language?: string }) {
  const { t } = useT();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = () => {
    const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
    if (!clipboard) {
      console.warn('[MessageContent] copy failed: no clipboard');
      return;
    }
    clipboard.writeText(props.parts && props.parts.length > 0 ? [...props.parts, props.code].join('\n') : props.code).then(
      () => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_FOR_MS);
      },
      (error: unknown) => console.warn('[MessageContent] copy failed:', error),
    );
  };

  return (
    <figure className="my-3 overflow-hidden rounded-lg border border-tarvo-light-border bg-tarvo-light-bg text-tarvo-light-text dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <figcaption className="flex h-8 items-center justify-between gap-2 border-b border-tarvo-light-border bg-black/[0.03] pr-1 pl-3 dark:border-tarvo-dark-border dark:bg-white/[0.03]">
        <span className="tvq-code truncate text-[11px] text-tarvo-light-muted dark:text-tarvo-dark-muted">
          {props.language ?? ''}
        </span>
        <button
          type="button"
          onClick={copy}
          aria-label={t('menu.editCopy')}
          title={t('menu.editCopy')}
          className="flex h-6 shrink-0 items-center gap-1.5 rounded px-2 text-[11px] font-medium text-tarvo-light-muted transition-colors hover:bg-black/5 hover:text-tarvo-light-text focus-visible:outline-2 focus-visible:outline-tarvo-accent dark:text-tarvo-dark-muted dark:hover:bg-white/10 dark:hover:text-tarvo-dark-text"
        >
          <CopyIcon copied={copied} />
          <span aria-live="polite">{copied ? t('keyField.copied') : t('menu.editCopy')}</span>
        </button>
      </figcaption>
      <pre className="tvq-code tvq-scroll-x overflow-x-auto px-3.5 py-3 text-[13px] leading-[1.6]">
        <code>
          {props.parts?.map((part, index) => <CodePart key={index} text={part} />)}
          {props.code}
        </code>
      </pre>
    </figure>
  );
});
