// The knowledge base page: import files and web pages, see what is stored, preview the text the
// AI receives, pin documents into every conversation and delete them. Every document's name and
// content is shown as text only.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { isWebDocument } from '../lib/knowledge/knowledgeText';
import { readBrowserBookmarks } from '../shell/bookmarks';
import { openExternalUrl } from '../shell/externalUrl';
import {
  errorText,
  useKnowledgeStore,
  type FileImportReport,
  type KnowledgeDoc,
  type UrlImportReport,
} from '../stores/knowledgeStore';
import { LabelledButton } from '../ui/barButtons';
import { BookmarksPicker, type BookmarksList } from './BookmarksPicker';
import { DocumentPreview } from './DocumentPreview';
import { fillTotals, importDate, sizeLine } from './documentFacts';
import {
  BookmarkIcon,
  BookOpenIcon,
  ExternalIcon,
  EyeIcon,
  FileTextIcon,
  GlobeIcon,
  LinkIcon,
  PinIcon,
  SpinnerIcon,
  TrashIcon,
  UploadIcon,
} from '../ui/icons';
import {
  card,
  dangerIconButton,
  field,
  iconButton,
  muted,
  pinnedIconButton,
  primaryButton,
  secondaryButton,
} from './knowledgeClasses';
import { FileName, isolatedFileName } from '../ui/names';
import { PageFrame } from '../ui/PageFrame';

type Translate = (key: string) => string;

// The error area's lines after a file import; empty when every file was added.
export function fileImportMessage(report: FileImportReport, t: Translate): string {
  if (report.failures.length === 0) return '';
  const lines = report.failures.map(
    (failure) =>
      `${isolatedFileName(failure.name)}: ${'reason' in failure ? t(failure.reason) : `${t('common.errorPrefix')}${failure.saveError}`}`,
  );
  if (report.added > 0) {
    lines.unshift(
      t('knowledge.uploadPartial')
        .replaceAll('{ok}', String(report.added))
        .replaceAll('{fail}', String(report.failures.length)),
    );
  }
  return lines.join('\n');
}

// The error area's text after a URL import.
export function urlImportMessage(report: UrlImportReport, t: Translate): string {
  switch (report.status) {
    case 'empty':
      return '';
    case 'added':
      return report.truncated ? t('knowledge.contentTruncated') : '';
    case 'failed':
      return report.detail === undefined ? t(report.reason) : `${t(report.reason)}: ${report.detail}`;
    case 'saveFailed':
      return `${t('common.errorPrefix')}${report.error}`;
  }
}

function openInBrowser(doc: KnowledgeDoc): void {
  openExternalUrl(doc.filename).catch((error: unknown) =>
    console.warn('Failed to open URL in browser:', error),
  );
}

function useKnowledgeDocuments() {
  return useKnowledgeStore(useShallow((s) => ({ documents: s.documents, isLoading: s.isLoading })));
}

interface DocumentRowProps {
  doc: KnowledgeDoc;
  onPreview: (doc: KnowledgeDoc) => void;
  onTogglePinned: (doc: KnowledgeDoc) => void;
  onDelete: (doc: KnowledgeDoc) => void;
}

function DocumentRow({ doc, onPreview, onTogglePinned, onDelete }: DocumentRowProps) {
  const { t } = useT();
  const web = isWebDocument(doc);
  const pinLabel = doc.pinned ? t('knowledge.unpin') : t('knowledge.pinTooltip');
  return (
    <li
      data-pinned={doc.pinned ? 'true' : 'false'}
      className={`flex items-center gap-3 rounded-xl border px-4 py-3 transition-colors ${
        doc.pinned
          ? 'border-tarvo-accent/60 bg-tarvo-accent/5 dark:border-tarvo-accent/50 dark:bg-tarvo-accent/10'
          : 'border-tarvo-light-border bg-tarvo-light-bg dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface'
      }`}
    >
      <span
        aria-hidden="true"
        className={`flex h-9 w-9 shrink-0 items-center justify-center rounded-lg ${
          doc.pinned ? 'bg-tarvo-accent/15 text-tarvo-accent' : `bg-tarvo-light-surface dark:bg-tarvo-dark-border ${muted}`
        }`}
      >
        {web ? <GlobeIcon size={16} /> : <FileTextIcon size={16} />}
      </span>
      <div className="min-w-0 flex-1">
        <button
          type="button"
          title={web ? t('knowledge.openInBrowser') : t('knowledge.previewContent')}
          onClick={() => (web ? openInBrowser(doc) : onPreview(doc))}
          className="block max-w-full truncate rounded text-left text-sm font-medium hover:text-tarvo-accent2 hover:underline focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:hover:text-tarvo-accent"
        >
          <FileName name={doc.filename} />
        </button>
        <p className={`mt-0.5 text-xs ${muted}`}>
          {sizeLine(doc, t('knowledge.tokensSuffix'))} · {importDate(doc.createdAt)}
        </p>
      </div>
      <div className="flex shrink-0 items-center gap-0.5">
        <LabelledButton label={t('knowledge.previewContent')} onClick={() => onPreview(doc)} className={iconButton}>
          <EyeIcon size={16} />
        </LabelledButton>
        {web && (
          <LabelledButton label={t('knowledge.openInBrowser')} onClick={() => openInBrowser(doc)} className={iconButton}>
            <ExternalIcon size={16} />
          </LabelledButton>
        )}
        <button
          type="button"
          aria-label={pinLabel}
          title={pinLabel}
          aria-pressed={doc.pinned}
          onClick={() => onTogglePinned(doc)}
          className={doc.pinned ? pinnedIconButton : iconButton}
        >
          <PinIcon size={16} className={doc.pinned ? 'fill-current' : undefined} />
        </button>
        <LabelledButton
          label={t('chat.delete')}
          onClick={() => onDelete(doc)}
          className={dangerIconButton}
        >
          <TrashIcon size={16} />
        </LabelledButton>
      </div>
    </li>
  );
}

// The tokens of the pinned documents and of all of them.
function TokenTotals({ documents }: { documents: KnowledgeDoc[] }) {
  const { t } = useT();
  const pinned = documents.filter((doc) => doc.pinned);
  return (
    <p className="flex flex-wrap items-center gap-2 text-xs font-medium">
      <span className="rounded-full bg-tarvo-accent/5 px-2.5 py-1 text-tarvo-accent2 dark:bg-tarvo-accent/10 dark:text-tarvo-accent">
        {fillTotals(t('knowledge.tokensPinnedTotal'), pinned)}
      </span>
      <span aria-hidden="true" className={muted}>
        ·
      </span>
      <span className={`rounded-full bg-tarvo-light-surface px-2.5 py-1 dark:bg-tarvo-dark-border ${muted}`}>
        {fillTotals(t('knowledge.tokensAllTotal'), documents)}
      </span>
    </p>
  );
}

// The stored documents, or what stands in their place while they load or when there are none.
function DocumentList({
  documents,
  isLoading,
  onPreview,
  onTogglePinned,
  onDelete,
}: { documents: KnowledgeDoc[]; isLoading: boolean } & Omit<DocumentRowProps, 'doc'>) {
  const { t } = useT();
  return isLoading ? (
    <p className={`flex items-center gap-2 py-6 text-sm ${muted}`}>
      <SpinnerIcon size={14} className="animate-spin" />
      {t('common.loading')}
    </p>
  ) : documents.length === 0 ? (
    <div className="flex flex-col items-center rounded-xl border border-dashed border-tarvo-light-border px-6 py-12 text-center dark:border-tarvo-dark-border">
      <span
        aria-hidden="true"
        className={`flex h-12 w-12 items-center justify-center rounded-2xl bg-tarvo-light-surface dark:bg-tarvo-dark-surface ${muted}`}
      >
        <FileTextIcon size={22} />
      </span>
      <p className="mt-3 text-sm font-semibold">{t('knowledge.empty')}</p>
      <p className={`mt-1 max-w-sm text-sm ${muted}`}>{t('knowledge.emptyDesc')}</p>
    </div>
  ) : (
    <ul aria-label={t('knowledge.title')} className="flex flex-col gap-2">
      {documents.map((doc) => (
        <DocumentRow key={doc.id} doc={doc} onPreview={onPreview} onTogglePinned={onTogglePinned} onDelete={onDelete} />
      ))}
    </ul>
  );
}

// The browser bookmarks picker under the URL row: open or closed, and the list it shows.
function useBookmarksPicker(mounted: RefObject<boolean>) {
  const [pickerOpen, setPickerOpen] = useState(false);
  const [bookmarks, setBookmarks] = useState<BookmarksList | null>(null);
  const urlRowRef = useRef<HTMLDivElement>(null);

  // A press anywhere outside the URL row (its picker included) closes the picker.
  useEffect(() => {
    if (!pickerOpen) return;
    const onPress = (event: MouseEvent) => {
      if (!urlRowRef.current?.contains(event.target as Node)) setPickerOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [pickerOpen]);

  // The list is read once per visit, at the first opening; after a failure the next opening
  // reads it again.
  const onToggleBookmarks = () => {
    if (pickerOpen) {
      setPickerOpen(false);
      return;
    }
    setPickerOpen(true);
    if (bookmarks && bookmarks.state !== 'failed') return;
    setBookmarks({ state: 'loading' });
    readBrowserBookmarks().then(
      (entries) => mounted.current && setBookmarks({ state: 'loaded', entries }),
      (failure: unknown) => mounted.current && setBookmarks({ state: 'failed', error: errorText(failure) }),
    );
  };

  const close = useCallback(() => setPickerOpen(false), []);
  return { open: pickerOpen, bookmarks, rowRef: urlRowRef, toggle: onToggleBookmarks, close };
}

export function KnowledgeView() {
  const { t } = useT();
  const { documents, isLoading } = useKnowledgeDocuments();
  const [url, setUrl] = useState('');
  const [fetching, setFetching] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState('');
  const [preview, setPreview] = useState<KnowledgeDoc | null>(null);
  const mounted = useRef(true);
  const picker = useBookmarksPicker(mounted);

  useEffect(() => {
    mounted.current = true;
    void useKnowledgeStore.getState().loadDocuments();
    return () => {
      mounted.current = false;
    };
  }, []);

  const showStoreFailure = (error: unknown) => {
    console.warn('[knowledge] Failed to store the change:', error);
    if (mounted.current) setError(`${t('common.errorPrefix')}${errorText(error)}`);
  };

  const onUpload = async () => {
    if (uploading || fetching) return;
    setUploading(true);
    try {
      const report = await useKnowledgeStore.getState().importFiles();
      if (report && mounted.current) setError(fileImportMessage(report, t));
    } finally {
      if (mounted.current) setUploading(false);
    }
  };

  const onAddUrl = async () => {
    if (fetching || uploading || url.trim() === '') return;
    setFetching(true);
    setError('');
    try {
      const report = await useKnowledgeStore.getState().importUrl(url);
      if (!mounted.current) return;
      if (report.status === 'added' || report.status === 'saveFailed') setUrl('');
      setError(urlImportMessage(report, t));
    } finally {
      if (mounted.current) setFetching(false);
    }
  };

  const closePreview = useCallback(() => setPreview(null), []);
  const store = useKnowledgeStore.getState;
  // While either import runs, neither can start again.
  const importing = fetching || uploading;

  return (
    <PageFrame
      title={t('knowledge.title')}
      subtitle={t('knowledge.supportedTypes')}
      icon={<BookOpenIcon size={20} />}
      actions={
        <button type="button" disabled={importing} onClick={() => void onUpload()} className={primaryButton}>
          {uploading ? <SpinnerIcon size={16} className="animate-spin" /> : <UploadIcon size={16} />}
          {t('knowledge.upload')}
        </button>
      }
    >

      <p className={`text-sm leading-relaxed ${muted}`}>{t('knowledge.intro')}</p>

      {documents.length > 0 && <TokenTotals documents={documents} />}

      <section className={`${card} p-4`}>
        <div ref={picker.rowRef}>
          <div className="flex flex-wrap items-center gap-2 sm:flex-nowrap">
            <div className="relative min-w-0 flex-1">
              <LinkIcon size={14} className={`pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 ${muted}`} />
              <input
                type="url"
                value={url}
                disabled={importing}
                onChange={(event) => setUrl(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') {
                    event.preventDefault();
                    void onAddUrl();
                  }
                }}
                placeholder={t('knowledge.urlPlaceholder')}
                aria-labelledby="knowledge-url-help"
                className={`${field} pl-9`}
              />
            </div>
            <button
              type="button"
              disabled={importing}
              title={t('knowledge.bookmarksTooltip')}
              aria-expanded={picker.open}
              onClick={picker.toggle}
              className={secondaryButton}
            >
              <BookmarkIcon size={15} />
              {t('knowledge.fromBookmarks')}
            </button>
            <button
              type="button"
              disabled={importing || url.trim() === ''}
              onClick={() => void onAddUrl()}
              className={primaryButton}
            >
              {fetching && <SpinnerIcon size={15} className="animate-spin" />}
              {fetching ? t('knowledge.fetching') : t('knowledge.addUrl')}
            </button>
          </div>
          {picker.open && picker.bookmarks && (
            <BookmarksPicker
              list={picker.bookmarks}
              onPick={(picked) => {
                setUrl(picked);
                picker.close();
              }}
              onClose={picker.close}
            />
          )}
        </div>
        <p id="knowledge-url-help" className={`mt-2 text-xs ${muted}`}>
          {t('knowledge.urlHelp')}
        </p>
        {error !== '' && (
          <p
            role="alert"
            className="mt-3 whitespace-pre-line rounded-lg border border-tarvo-danger/30 bg-tarvo-danger/10 px-3 py-2 text-sm text-tarvo-danger"
          >
            {error}
          </p>
        )}
      </section>

      <DocumentList
        documents={documents}
        isLoading={isLoading}
        onPreview={setPreview}
        onTogglePinned={(d) => void store().togglePinned(d.id).catch(showStoreFailure)}
        onDelete={(d) => void store().removeDocument(d.id).catch(showStoreFailure)}
      />

      {preview && <DocumentPreview doc={preview} onOpenInBrowser={openInBrowser} onClose={closePreview} />}
    </PageFrame>
  );
}
