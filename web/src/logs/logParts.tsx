// What the logs pages share: the page frame with its export button and red box, the rows read once
// per visit, the times in the interface language's locale, and the CSV export through the save
// dialog with its audit event.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import type { Language } from '../i18n/dictionary';
import { logAuditEvent } from '../lib/reports/auditService';
import { utcDate } from '../lib/usage/dashboardSnapshot';
import { save } from '../shell/dialog';
import { writeTextFile } from '../shell/fileSystem';
import { card, muted, primaryButton } from '../ui/controlClasses';
import { DownloadIcon, Spinner } from '../ui/icons';
import { PageFrame } from '../ui/PageFrame';

export const tableHeadCell = `px-3 py-2 text-[11px] font-semibold uppercase tracking-wide ${muted}`;
export const tableRow = 'border-t border-tarvo-light-border/70 align-top dark:border-tarvo-dark-border/70';
export const cell = 'px-3 py-2';

export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

const locale = (language: Language) => (language === 'nb' ? 'nb-NO' : 'en-US');

const formats = new Map<string, Intl.DateTimeFormat>();

// A stored time as the page shows it: four-digit year, two-digit month, day, hour and minute (and
// seconds where asked). A text that is no time is shown as stored.
export function shownTime(ts: string, language: Language, withSeconds = false): string {
  const at = new Date(ts);
  if (Number.isNaN(at.getTime())) return ts;
  const key = `${language}:${withSeconds}`;
  let format = formats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale(language), {
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      ...(withSeconds ? { second: '2-digit' } : {}),
    });
    formats.set(key, format);
  }
  return format.format(at);
}

const counts = new Map<Language, Intl.NumberFormat>();

export function shownCount(value: number, language: Language): string {
  let format = counts.get(language);
  if (!format) {
    format = new Intl.NumberFormat(locale(language));
    counts.set(language, format);
  }
  return format.format(value);
}

// The rows, read once when the page opens. A failed read leaves the list empty with its text.
export function useRowsOnce<T>(read: () => Promise<T[]>): { rows: T[]; loading: boolean; error: string | null } {
  const [state, setState] = useState<{ rows: T[]; loading: boolean; error: string | null }>({
    rows: [],
    loading: true,
    error: null,
  });
  useEffect(() => {
    let live = true;
    read().then(
      (rows) => live && setState({ rows, loading: false, error: null }),
      (failure: unknown) => live && setState({ rows: [], loading: false, error: failureText(failure) }),
    );
    return () => {
      live = false;
    };
  }, [read]);
  return state;
}

export interface CsvExport {
  // The default file name's lead, before today's UTC date and ".csv".
  fileLead: string;
  action: string;
  rowCount: number;
  build: () => string;
}

// Builds the text, asks for the path, writes it and records the export without waiting for the
// record. A cancelled dialog ends quietly; a failure answers its text and records nothing.
export function useCsvExport(): { busy: boolean; error: string | null; exportCsv: (job: CsvExport) => Promise<void> } {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const exportCsv = useCallback(async (job: CsvExport) => {
    setBusy(true);
    setError(null);
    try {
      const contents = job.build();
      const path = await save({
        defaultPath: `${job.fileLead}${utcDate(new Date())}.csv`,
        filters: [{ name: 'CSV', extensions: ['csv'] }],
      });
      if (path === null) return;
      await writeTextFile(path, contents);
      void logAuditEvent('export', job.action, `rows=${job.rowCount}`);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, error, exportCsv };
}

// A log page: its title, introduction and export button, the last failure, then a spinner while
// reading, the empty text, or the table.
// What a log page's frame shows of its rows and their export.
export interface LogStatus {
  loading: boolean;
  empty: boolean;
  error: string | null;
  exporting: boolean;
  onExport: () => void;
}

// A log's rows, read once per visit, and their CSV export: the rows to list and the frame's state.
export function useLogRows<T>(
  read: () => Promise<T[]>,
  csv: { fileLead: string; action: string; build: (rows: readonly T[]) => string },
): { rows: T[]; status: LogStatus } {
  const { rows, loading, error } = useRowsOnce(read);
  const exporter = useCsvExport();
  const status: LogStatus = {
    loading,
    empty: rows.length === 0,
    error: exporter.error ?? error,
    exporting: exporter.busy,
    onExport: () =>
      void exporter.exportCsv({
        fileLead: csv.fileLead,
        action: csv.action,
        rowCount: rows.length,
        build: () => csv.build(rows),
      }),
  };
  return { rows, status };
}

export function LogPage(props: LogStatus & {
  testId: string;
  title: string;
  intro: string;
  exportLabel: string;
  emptyText: string;
  // The columns' widths: the table is laid out from them alone, not from its hundreds of rows.
  columns: readonly string[];
  children: ReactNode;
}) {
  return (
    <PageFrame
      testId={props.testId}
      title={props.title}
      subtitle={props.intro}
      actions={
        <button type="button" className={primaryButton} disabled={props.empty || props.exporting} onClick={props.onExport}>
          {props.exporting ? <Spinner size={14} /> : <DownloadIcon size={14} />}
          {props.exportLabel}
        </button>
      }
    >
        {props.error !== null && (
          <div
            role="alert"
            className="rounded-lg border border-tarvo-danger/40 bg-tarvo-danger/10 px-3 py-2 text-sm text-tarvo-danger"
          >
            {props.error}
          </div>
        )}
        {props.loading ? (
          <div className="flex justify-center py-10" data-testid="log-loading">
            <Spinner size={24} className="text-tarvo-accent" />
          </div>
        ) : props.empty ? (
          <p className={`${card} px-4 py-10 text-center text-sm ${muted}`}>{props.emptyText}</p>
        ) : (
          <div className={`${card} overflow-x-auto`}>
            <table className="w-full min-w-[640px] table-fixed border-collapse text-sm">
              <colgroup>
                {props.columns.map((width, i) => (
                  <col key={i} style={{ width }} />
                ))}
              </colgroup>
              {props.children}
            </table>
          </div>
        )}
    </PageFrame>
  );
}
