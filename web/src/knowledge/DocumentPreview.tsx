// The saved text of one document over a darkened page, exactly as the AI receives it. The text is
// shown as text, never interpreted. A click on the darkened area, the close button or Escape
// closes it. Tab stays inside it while it is open.
import { useEffect, useRef } from 'react';
import { useT } from '../i18n/useT';
import { estimateTokens, isWebDocument } from '../lib/knowledge/knowledgeText';
import type { KnowledgeDoc } from '../stores/knowledgeStore';
import { LabelledButton } from '../ui/barButtons';
import { useFocusTrap } from '../ui/focusTrap';
import { CloseIcon, ExternalIcon } from '../ui/icons';
import { iconButton, muted } from './knowledgeClasses';
import { FileName } from '../ui/names';

interface DocumentPreviewProps {
  doc: KnowledgeDoc;
  onOpenInBrowser: (doc: KnowledgeDoc) => void;
  onClose: () => void;
}

export function DocumentPreview({ doc, onOpenInBrowser, onClose }: DocumentPreviewProps) {
  const { t } = useT();
  const closeRef = useRef<HTMLButtonElement>(null);
  const panel = useFocusTrap<HTMLDivElement>(true, closeRef);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div
      data-testid="knowledge-preview-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-6"
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby="knowledge-preview-title"
        className="flex max-h-[85vh] w-full max-w-3xl flex-col overflow-hidden rounded-xl border border-tarvo-light-border bg-tarvo-light-bg text-tarvo-light-text shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text"
      >
        <div className="flex items-start gap-3 border-b border-tarvo-light-border px-5 py-4 dark:border-tarvo-dark-border">
          <div className="min-w-0 flex-1">
            <h2 id="knowledge-preview-title" className="break-all text-base font-semibold">
              <FileName name={doc.filename} />
            </h2>
            <p className={`mt-1 text-xs ${muted}`}>
              ~{estimateTokens(doc.content)} {t('knowledge.tokensSuffix')} · {doc.content.length} chars ·{' '}
              {t('knowledge.previewSubtitle')}
            </p>
          </div>
          {isWebDocument(doc) && (
            <LabelledButton
              label={t('knowledge.openInBrowser')}
              onClick={() => onOpenInBrowser(doc)}
              className={iconButton}
            >
              <ExternalIcon size={16} />
            </LabelledButton>
          )}
          <button
            ref={closeRef}
            type="button"
            aria-label={t('common.close')}
            title={t('common.close')}
            onClick={onClose}
            className={iconButton}
          >
            <CloseIcon size={16} />
          </button>
        </div>
        <pre className="min-h-0 flex-1 overflow-auto whitespace-pre-wrap break-words bg-tarvo-light-surface px-5 py-4 font-mono text-xs leading-relaxed dark:bg-tarvo-dark-bg">
          {doc.content}
        </pre>
      </div>
    </div>
  );
}
