// What the report pages share: the snapshot with its refresh, the period choice, the PDF button,
// the red and green boxes, and writing a file through the save dialog with its audit event.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useT } from '../i18n/useT';
import { logAuditEvent } from '../lib/reports/auditService';
import { utcDate, type DashboardSnapshot } from '../lib/usage/dashboardSnapshot';
import type { Label } from '../lib/reports/reportPdf';
import { useManualRefresh } from '../lib/window/refresh';
import { save } from '../shell/dialog';
import { writeBinaryFile } from '../shell/fileSystem';
import { getDashboardSnapshot } from '../stores/dashboardActions';
import { ChevronDownIcon, Spinner } from '../ui/icons';
import { ScopeNote, type FigureScope } from '../ui/ScopeNote';
import { PageFrame } from '../ui/PageFrame';

export const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
export const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-4 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
// A table in a card: the rounded frame drawn by a wrapper-free border, its cells padded.
export const tableCard =
  'overflow-hidden rounded-xl border border-separate border-spacing-0 border-tarvo-light-border bg-tarvo-light-bg dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface [&_td]:px-3 [&_th]:px-3 [&_tr:first-child_td]:pt-2 [&_tr:last-child_td]:pb-2 [&_th]:pt-2';
export const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
export const sectionTitle = 'mb-2 mt-2 text-sm font-semibold';

export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

// The snapshot read when the page opens and on every manual refresh.
export function useSnapshot(): { snapshot: DashboardSnapshot | null; error: string | null } {
  const [snapshot, setSnapshot] = useState<DashboardSnapshot | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  const read = useCallback(async () => {
    try {
      const next = await getDashboardSnapshot();
      if (alive.current) {
        setSnapshot(next);
        setError(null);
      }
    } catch (failure) {
      if (alive.current) setError(failureText(failure));
    }
  }, []);
  useEffect(() => {
    alive.current = true;
    void read();
    return () => {
      alive.current = false;
    };
  }, [read]);
  useManualRefresh(() => void read());
  return { snapshot, error };
}

export function PageSpinner() {
  return (
    <div className="flex h-full items-center justify-center" data-testid="report-loading">
      <Spinner size={24} className="text-tarvo-accent" />
    </div>
  );
}

export function ReportPage(props: {
  title: string;
  description?: string;
  // Whose figures the report holds; the hub holds none.
  scope?: FigureScope;
  actions?: ReactNode;
  children: ReactNode;
}) {
  return (
    <PageFrame
      testId="report-page"
      title={props.title}
      subtitle={props.description}
      note={props.scope === undefined ? undefined : <ScopeNote scope={props.scope} className={`font-medium ${muted}`} />}
      actions={props.actions}
    >
      {props.children}
    </PageFrame>
  );
}

export function PeriodChoice<P extends string>(props: {
  label: string;
  value: P;
  options: readonly { value: P; label: string }[];
  onChange: (value: P) => void;
}) {
  return (
    <label className="flex items-center gap-2 text-sm">
      <span className={muted}>{props.label}</span>
      <span className="relative flex items-center">
        <select
          value={props.value}
          onChange={(event) => props.onChange(event.target.value as P)}
          className={`h-9 cursor-pointer appearance-none rounded-lg border border-tarvo-light-border bg-tarvo-light-bg py-0 pl-3 pr-8 text-sm text-tarvo-light-text dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text ${focusRing}`}
        >
          {props.options.map((option) => (
            <option
              key={option.value}
              value={option.value}
              className="bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text"
            >
              {option.label}
            </option>
          ))}
        </select>
        <ChevronDownIcon size={14} className={`pointer-events-none absolute right-2.5 ${muted}`} />
      </span>
    </label>
  );
}

export function ActionButton(props: { label: string; busyLabel: string; busy: boolean; disabled: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={props.onClick}
      disabled={props.disabled || props.busy}
      className={`inline-flex h-9 items-center gap-1.5 rounded-lg bg-tarvo-accent px-3.5 text-sm font-semibold text-tarvo-dark-bg shadow-sm transition-colors hover:bg-tarvo-accent2 hover:text-white disabled:cursor-default disabled:opacity-60 ${focusRing}`}
    >
      {props.busy && <Spinner size={14} />}
      {props.busy ? props.busyLabel : props.label}
    </button>
  );
}

// A report's period choice and its "Generate PDF" button, side by side in the page's head.
export function PeriodPdfActions<P extends string>(props: {
  label: string;
  periodKeys: Readonly<Record<P, string>>;
  period: P;
  onPeriod: (period: P) => void;
  writer: FileWriter;
  disabled: boolean;
  onGenerate: () => void;
}) {
  const { t } = useT();
  return (
    <div className="flex items-center gap-3">
      <PeriodChoice
        label={props.label}
        value={props.period}
        onChange={props.onPeriod}
        options={(Object.keys(props.periodKeys) as P[]).map((value) => ({ value, label: t(props.periodKeys[value]) }))}
      />
      <ActionButton
        label={t('reports.klima.generatePdf')}
        busyLabel={t('reports.klima.generating')}
        busy={props.writer.busy}
        disabled={props.disabled}
        onClick={props.onGenerate}
      />
    </div>
  );
}

// What a report reads from the local database once it opens: loading, failed with the failure's
// text, or read.
export type Loaded<T> = { kind: 'loading' } | { kind: 'failed'; error: string } | { kind: 'read'; value: T };

export function useLoaded<T>(load: () => Promise<T>): Loaded<T> {
  const [loaded, setLoaded] = useState<Loaded<T>>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    load().then(
      (value) => live && setLoaded({ kind: 'read', value }),
      (failure: unknown) => live && setLoaded({ kind: 'failed', error: failureText(failure) }),
    );
    return () => {
      live = false;
    };
  }, [load]);
  return loaded;
}

export function StatusBoxes(props: { error: string | null; savedPath: string | null; savedLabel: string }) {
  return (
    <>
      {props.error !== null && (
        <div role="alert" data-testid="report-error" className="rounded-lg border border-tarvo-danger/40 bg-tarvo-danger/10 px-3 py-2 text-sm text-tarvo-danger">
          {props.error}
        </div>
      )}
      {props.savedPath !== null && (
        <div role="status" data-testid="report-saved" className="rounded-lg border border-tarvo-success/40 bg-tarvo-success/10 px-3 py-2 text-sm text-tarvo-success">
          {`${props.savedLabel}: ${props.savedPath}`}
        </div>
      )}
    </>
  );
}

export function FigureCard(props: { label: string; value: string; tone?: 'success'; testId?: string }) {
  return (
    <div className={card} data-testid={props.testId}>
      <div className={`text-xs ${muted}`}>{props.label}</div>
      <div className={`mt-1 font-mono text-lg font-semibold tabular-nums ${props.tone === 'success' ? 'text-tarvo-success' : ''}`}>
        {props.value}
      </div>
    </div>
  );
}

export function todayUtc(): string {
  return utcDate(new Date());
}

export interface PdfExport {
  // The default file name's lead, before the date and ".pdf".
  fileLead: string;
  action: string;
  details?: string;
  build: () => Promise<Uint8Array>;
}

export interface FileWriter {
  busy: boolean;
  error: string | null;
  savedPath: string | null;
  writePdf: (job: PdfExport) => Promise<void>;
}

// Builds the bytes, asks for the path, writes, shows the path and records the export. A cancelled
// dialog ends quietly; a failure shows its text and records nothing.
export function useFileWriter(): FileWriter {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const writePdf = useCallback(async (job: PdfExport) => {
    setBusy(true);
    setError(null);
    try {
      const bytes = await job.build();
      const path = await save({
        defaultPath: `${job.fileLead}${todayUtc()}.pdf`,
        filters: [{ name: 'PDF', extensions: ['pdf'] }],
      });
      if (path === null) return;
      await writeBinaryFile(path, bytes);
      setSavedPath(path);
      void logAuditEvent('export', job.action, job.details ?? null);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, error, savedPath, writePdf };
}

// The builders and the embedded font load only when a report is written.
export async function pdfKit() {
  const [builders, fonts] = await Promise.all([import('../lib/reports/reportPdf'), import('../lib/reports/pdfFonts')]);
  return { builders, fonts: fonts.REPORT_FONT_FILES };
}

export function useLabel(): Label {
  return useT().t;
}
